/*
 * Routes a signal caught on the loop and one held from before into Fire, which calls back at most
 * once.
 */
#include "connection/TerminationWatch.h"

#include <asio/post.hpp>

#include "platform/ProcessPlatform.h"

TerminationWatch::TerminationWatch(asio::io_context& loop, std::function<void()> onSignal)
    : mSignals(loop), mOnSignal(std::move(onSignal)) {
    for (const int signal : ProcessPlatform::TerminationSignals()) {
        mSignals.add(signal);
    }
    mSignals.async_wait([this](const asio::error_code& error, int) {
        if (!error) {
            Fire();
        }
    });
    // From here on the loop's own handlers take the signals; one that came before was held.
    if (ProcessPlatform::ReleaseTerminationSignals()) {
        // Posted, so the callback never runs inside the constructor.
        asio::post(loop, [this] { Fire(); });
    }
}

void TerminationWatch::Stop() {
    mStopped = true;
    asio::error_code ignored;
    mSignals.cancel(ignored);
}

void TerminationWatch::Fire() {
    // Cancelling does not recall the posted call or a completion already queued; the flag turns
    // them away.
    if (mStopped) {
        return;
    }
    Stop();
    mOnSignal();
}
