#include "Common/ShownKeys.h"

#include "logging/Logger.h"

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

bool ShownKeys::Admit(const std::string& context) {
    if (Show(context)) {
        Logger::Log("Keys shown beyond %llu or %llu KiB of contexts: not remembered\n",
                    static_cast<unsigned long long>(kKept),
                    static_cast<unsigned long long>(kContextBytes / 1024));
    }
    return mContexts.count(context) != 0;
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
