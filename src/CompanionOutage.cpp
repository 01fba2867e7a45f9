/*
 * Turns send reports into outage changes and alerts. Sent records each event as the last one
 * before judging it, so RefusedLater can run a late refusal through the same Refused rules.
 */
#include "CompanionOutage.h"

CompanionOutage::Decision CompanionOutage::Sent(const std::string& context, bool keyDown,
                                                Report report) {
    if (keyDown) {
        mAlertedPresses.erase(context);  // a new press may have its own alert
    }
    // Read before the release erases the entry, so a press alerted on its way down gets no second
    // alert on release.
    const bool alreadyAlerted = mAlertedPresses.count(context) != 0;
    if (!keyDown) {
        mAlertedPresses.erase(context);  // the press is over
    }
    mLastContext = context;
    mLastWasDown = keyDown;
    mLastAlerted = alreadyAlerted;
    if (report == Report::Refused) {
        return Refused(context, keyDown, alreadyAlerted);
    }
    Decision decision;
    if (mActive) {
        mActive = false;
        decision.change = Change::Ended;
    }
    return decision;
}

CompanionOutage::Decision CompanionOutage::RefusedLater() {
    if (!mLastContext) {
        return {};  // nothing sent yet: the refusal is not about one of ours
    }
    return Refused(*mLastContext, mLastWasDown, mLastAlerted);
}

CompanionOutage::Decision CompanionOutage::Refused(const std::string& context, bool keyDown,
                                                   bool alreadyAlerted) {
    Decision decision;
    if (!mActive) {
        mActive = true;
        decision.change = Change::Began;
    }
    if (!alreadyAlerted) {
        decision.alert = context;
        // A further late refusal of the same event then raises no second alert.
        mLastAlerted = true;
        if (keyDown) {
            mAlertedPresses.insert(context);
        }
    }
    return decision;
}
