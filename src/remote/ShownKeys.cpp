#include "remote/ShownKeys.h"

bool ShownKeys::Show(const std::string& context) {
    if (mContexts.count(context) != 0) {
        return false;
    }
    if (mContexts.size() >= kKept || context.size() > kContextBytes - mBytes) {
        const bool begins = !mInEpisode;
        mInEpisode = true;
        return begins;
    }
    mContexts.insert(context);
    mBytes += context.size();
    return false;
}

void ShownKeys::Hide(const std::string& context) {
    if (mContexts.erase(context) == 0) {
        return;
    }
    mBytes -= context.size();
    // Down to half the bound: a host that shows and hides at the edge of it is not told again
    // for every key.
    if (mContexts.size() <= kKept / 2 && mBytes <= kContextBytes / 2) {
        mInEpisode = false;
    }
}
