#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "devkit/DatagramReceiver.h"
#include "devkit/TextQueue.h"

/// Stands in for the companion application: takes the datagrams arriving on 127.0.0.1 at a
/// port, shows each to an observer as it arrives and keeps it for expectations, up to
/// kKeptBytes of them.
class CompanionMonitor {
public:
    /// The most the datagrams not yet taken by Next hold (TextQueue's count).
    static constexpr std::size_t kKeptBytes = 4 << 20;

    using Observer = std::function<void(const std::string& datagram)>;

    /// Binds 127.0.0.1:`port` and starts watching; raises std::system_error when the port is
    /// taken.
    CompanionMonitor(std::uint16_t port, Observer observer);
    ~CompanionMonitor();

    CompanionMonitor(const CompanionMonitor&) = delete;
    CompanionMonitor& operator=(const CompanionMonitor&) = delete;

    /// The oldest datagram not taken yet, waiting at most `limit`.
    std::optional<std::string> Next(std::chrono::milliseconds limit);

    /// How many datagrams arrived but were not kept just before the one Next gave last.
    std::size_t NotKeptBeforeLast() const { return mNotKeptBeforeLast; }

    /// Stops watching after passing on the datagrams that have arrived, for at most `limit`
    /// while more keep coming; false when they were still coming then.
    bool Stop(std::chrono::milliseconds limit);

private:
    DatagramReceiver mReceiver;
    Observer mObserver;
    TextQueue mDatagrams{kKeptBytes};
    std::size_t mNotKeptBeforeLast = 0;
    std::atomic<bool> mStopping{false};
    std::thread mThread;

    void Watch();
    void Take(const std::string& datagram);
};
