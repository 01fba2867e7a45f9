/*
 * Splits the measured backlog into bytes queued since the loop could last write and older ones,
 * and holds each part to the limit separately.
 */
#include "connection/HostBacklog.h"

#include <algorithm>
#include <utility>

bool HostBacklog::Admit(std::size_t backlog, std::size_t limit) {
    if (NotTaken(backlog) <= limit && mFresh <= limit) {
        return true;
    }
    ++mDropped;
    return false;
}

bool HostBacklog::Queued(std::size_t bytes) {
    const bool first = mFresh == 0;
    mFresh += bytes;
    return first;
}

std::size_t HostBacklog::TakeDroppedOnceCaughtUp(std::size_t backlog, std::size_t caughtUp) {
    return NotTaken(backlog) <= caughtUp && mFresh <= caughtUp ? TakeDropped() : 0;
}

std::size_t HostBacklog::TakeDropped() {
    return std::exchange(mDropped, 0);
}

std::size_t HostBacklog::NotTaken(std::size_t backlog) const {
    // Of 100 bytes with 30 fresh, 70 count; a backlog below mFresh gives 0 instead of wrapping
    // around.
    return backlog - std::min(backlog, mFresh);
}
