#include "host-sim/CompanionMonitor.h"

#include <utility>

namespace {

/// Room for bursts of key events while the transcript is being written.
constexpr int kReceiveBuffer = 4 << 20;
/// How soon the watching thread notices Stop.
constexpr std::chrono::milliseconds kStopLatency(50);

}  // namespace

CompanionMonitor::CompanionMonitor(std::uint16_t port, Observer observer)
    : mReceiver(port, kReceiveBuffer), mObserver(std::move(observer)) {
    mThread = std::thread(&CompanionMonitor::Watch, this);
}

CompanionMonitor::~CompanionMonitor() {
    Stop(std::chrono::milliseconds(0));
}

void CompanionMonitor::Watch() {
    while (!mStopping) {
        if (const auto datagram = mReceiver.Receive(kStopLatency)) {
            Take(*datagram);
        }
    }
}

void CompanionMonitor::Take(const std::string& datagram) {
    mObserver(datagram);
    mDatagrams.Push(datagram);
}

std::optional<std::string> CompanionMonitor::Next(std::chrono::milliseconds limit) {
    auto taken = mDatagrams.Take(limit);
    if (!taken) {
        return std::nullopt;
    }
    mNotKeptBeforeLast = taken->droppedBefore;
    return std::move(taken->text);
}

bool CompanionMonitor::Stop(std::chrono::milliseconds limit) {
    if (!mThread.joinable()) {
        return true;
    }
    mStopping = true;
    mThread.join();
    // Another program may keep sending: what it sends after the deadline is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto datagram = mReceiver.Receive(std::chrono::milliseconds(0));
        if (!datagram) {
            return true;
        }
        Take(*datagram);
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}
