/*
 * Runs one thread that polls the receiver and hands each datagram first to the observer, then to
 * the queue that Next reads. Stop joins that thread before it drains the receiver itself, so Take
 * never runs on two threads at once.
 */
#include "CompanionMonitor.h"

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
    Stop();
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
    return mDatagrams.Pop(limit);
}

void CompanionMonitor::Stop() {
    // Lets the destructor call Stop again after an explicit Stop.
    if (!mThread.joinable()) {
        return;
    }
    mStopping = true;
    mThread.join();
    // A zero wait takes only what has already arrived.
    while (const auto datagram = mReceiver.Receive(std::chrono::milliseconds(0))) {
        Take(*datagram);
    }
}
