#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "DatagramReceiver.h"
#include "TextQueue.h"

/// Stands in for the companion application: takes the datagrams arriving on 127.0.0.1 at a
/// port, shows each to an observer as it arrives and keeps it for expectations.
class CompanionMonitor {
public:
    using Observer = std::function<void(const std::string& datagram)>;

    /// Binds 127.0.0.1:`port` and starts watching; raises std::system_error when the port is
    /// taken.
    CompanionMonitor(std::uint16_t port, Observer observer);
    ~CompanionMonitor();

    CompanionMonitor(const CompanionMonitor&) = delete;
    CompanionMonitor& operator=(const CompanionMonitor&) = delete;

    /// The oldest datagram not taken yet, waiting at most `limit`.
    std::optional<std::string> Next(std::chrono::milliseconds limit);

    /// Stops watching after passing on every datagram that has already arrived.
    void Stop();

private:
    DatagramReceiver mReceiver;
    Observer mObserver;
    TextQueue mDatagrams;
    std::atomic<bool> mStopping{false};
    std::thread mThread;

    void Watch();
    void Take(const std::string& datagram);
};
