/*
 * Holds one asio timer and the time it is set for: a new time replaces the old wait, and Stop
 * forgets both.
 */
#include "remote/WakeTimer.h"

#include <utility>

WakeTimer::WakeTimer(std::function<void()> wake) : mWake(std::move(wake)) {}

WakeTimer::~WakeTimer() {
    Stop();
}

void WakeTimer::Start(asio::io_context& loop) {
    if (!mTimer) {
        mTimer = std::make_unique<asio::steady_timer>(loop);
    }
}

void WakeTimer::Stop() {
    if (mTimer) {
        mTimer->cancel();
        mTimer.reset();
    }
    mWakeAt.reset();
}

void WakeTimer::WakeAt(std::chrono::steady_clock::time_point when) {
    // The same time again keeps the pending wait instead of cancelling and rearming it.
    if (!mTimer || mWakeAt == when) {
        return;
    }
    mWakeAt = when;
    mTimer->expires_at(when);
    mTimer->async_wait([this](const asio::error_code& error) {
        if (error) {
            return;  // replaced by a later WakeAt, or stopped
        }
        // Cleared first, so that wake can ask for another time, even the same one.
        mWakeAt.reset();
        if (mWake) {
            mWake();
        }
    });
}
