#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "remote/RemoteConfig.h"

/// Key datagrams that wait, in order, behind one that the socket could not take yet. Bounded in
/// bytes: a datagram beyond the bound is dropped and counted, and the count of one episode
/// (from the queue's first datagram until it is empty again) is taken once. Knows no socket.
class SendQueue {
public:
    /// One key event's datagram and the key it belongs to.
    struct Datagram {
        std::string text;
        std::string context;
        bool keyDown = false;
    };

    /// `limit` bytes, each datagram counting its text, its context and `cost`.
    explicit SendQueue(std::size_t limit = corvane::kSendQueueLimit,
                       std::size_t cost = corvane::kQueuedDatagramCost);

    /// True when nothing waits: a new datagram may go out at once.
    bool Empty() const { return mDatagrams.empty(); }

    /// Queues `datagram` behind the others; false when it does not fit the bound, and it is
    /// counted as dropped. An empty queue takes any one datagram.
    bool Push(SendQueue::Datagram datagram);

    /// The datagram to send next; only while not Empty.
    const Datagram& Front() const { return mDatagrams.front(); }

    /// Removes the front datagram once it went out or failed for good.
    void Pop();

    /// Drops every datagram still waiting, counting each as dropped: the episode ends.
    void Clear();

    /// Notes that the socket could not take the front datagram yet; true when that happened
    /// to it before, so that the next try should not follow at once.
    bool NoteFrontWaited();

    /// How many datagrams the episode just ended dropped: once the queue is empty, the count
    /// since it last was; 0 while datagrams still wait.
    std::size_t TakeDropped();

private:
    std::deque<Datagram> mDatagrams;
    std::size_t mLimit;
    std::size_t mCost;
    std::size_t mBytes = 0;
    std::size_t mDropped = 0;
    bool mFrontWaited = false;

    std::size_t CostOf(const Datagram& datagram) const;
};
