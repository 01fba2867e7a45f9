#pragma once

#include <functional>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

/// Turns the signals that ask the plugin to end into one call on the event loop: nothing of
/// ours runs inside a signal handler. A signal that came before the watch began, while main
/// held them (ProcessPlatform::HoldTerminationSignals), counts as well.
class TerminationWatch {
public:
    /// Watches on `loop`; `onSignal` runs there once, for the first signal.
    TerminationWatch(asio::io_context& loop, std::function<void()> onSignal);

    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    /// Ends the wait, which would keep the loop running; later signals are let pass unheard.
    void Stop();

private:
    asio::signal_set mSignals;
    std::function<void()> mOnSignal;
    bool mStopped = false;

    void Fire();
};
