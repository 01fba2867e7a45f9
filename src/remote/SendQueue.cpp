#include "remote/SendQueue.h"

#include <utility>

SendQueue::SendQueue(std::size_t limit, std::size_t cost) : mLimit(limit), mCost(cost) {}

bool SendQueue::Push(Datagram datagram) {
    const std::size_t cost = CostOf(datagram);
    // A datagram that fills the limit exactly still fits; one larger than the whole limit enters
    // only an empty queue.
    if (!mDatagrams.empty() && mBytes + cost > mLimit) {
        ++mDropped;
        return false;
    }
    mBytes += cost;
    mDatagrams.push_back(std::move(datagram));
    return true;
}

void SendQueue::Pop() {
    // Takes off the same cost that Push added; the queue must not be empty.
    mBytes -= CostOf(mDatagrams.front());
    mDatagrams.pop_front();
    mFrontWaited = false;
}

void SendQueue::Clear() {
    mDropped += mDatagrams.size();
    mDatagrams.clear();
    mBytes = 0;
    mFrontWaited = false;
}

bool SendQueue::NoteFrontWaited() {
    return std::exchange(mFrontWaited, true);
}

std::size_t SendQueue::TakeDropped() {
    return mDatagrams.empty() ? std::exchange(mDropped, 0) : 0;
}

std::size_t SendQueue::CostOf(const Datagram& datagram) const {
    return datagram.text.size() + datagram.context.size() + mCost;
}
