#pragma once

#include <optional>
#include <set>
#include <string>

/// Decides, from what became of each key event's datagram, when the companion stops and starts
/// listening again and which key gets an alert: at most one per press (its down and up
/// together), and one change of state per outage. Knows nothing of sockets.
class CompanionOutage {
public:
    /// What became of one datagram, as far as the sender can tell.
    enum class Report { Delivered, Refused };

    /// Where the outage stands after a report.
    enum class Change { None, Began, Ended };

    struct Decision {
        Change change = Change::None;
        std::optional<std::string> alert;  ///< the key to show the alert on, if any
    };

    /// The datagram of a press (`keyDown`) or release of the key `context` was sent; `report`
    /// says whether the companion refused it (or an earlier one still unreported).
    Decision Sent(const std::string& context, bool keyDown, Report report);

    /// A refusal that arrived after its send had returned: it belongs to the last event sent.
    Decision RefusedLater();

    /// True from the first refusal until a datagram goes through again.
    bool Active() const { return mActive; }

private:
    bool mActive = false;
    /// Keys held down whose press has had its alert.
    std::set<std::string> mAlertedPresses;
    /// The last event sent, for a refusal that comes late.
    std::optional<std::string> mLastContext;
    bool mLastWasDown = false;
    bool mLastAlerted = false;

    Decision Refused(const std::string& context, bool keyDown, bool alreadyAlerted);
};
