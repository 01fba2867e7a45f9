#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "connection/LoopWork.h"

/// Wakes its owner in the event loop at the one time the owner last asked for: the outage's
/// decisions that wait for a refusal that may still come.
class WakeTimer : public LoopWork {
public:
    explicit WakeTimer(std::function<void()> wake);
    ~WakeTimer() override;

    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    void Start(asio::io_context& loop) override;
    void Stop() override;

    /// Has `wake` run at `when`, instead of at any time asked for before; nothing while the
    /// timer is not running.
    void WakeAt(std::chrono::steady_clock::time_point when);

private:
    std::function<void()> mWake;
    std::unique_ptr<asio::steady_timer> mTimer;
    std::optional<std::chrono::steady_clock::time_point> mWakeAt;
};
