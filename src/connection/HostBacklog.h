#pragma once

#include <cstddef>

/// Judges the frames waiting for the host by what the host has not taken: the event loop writes
/// only between handlers, so what it queued since it last could write is not yet the host's to
/// take, however fast the host reads. Has no sockets: the caller gives the backlog it measured.
class HostBacklog {
public:
    /// Whether a message may join a backlog of `backlog` bytes (everything queued, fresh frames
    /// included): at most `limit` of them were there when the loop last could write, and at
    /// most `limit` came since. Counts the message as dropped when not.
    bool Admit(std::size_t backlog, std::size_t limit);

    /// A frame of `bytes` was queued. True for the first one since the loop last could write:
    /// the caller then has LoopCouldWrite called on the loop's next turn.
    bool Queued(std::size_t bytes);

    /// The loop has had its turn to write: everything queued so far waits for the host now.
    void LoopCouldWrite() { mFresh = 0; }

    /// The messages dropped since the host fell behind, once what it has not taken of
    /// `backlog` is at most `caughtUp` bytes, and so is what came since the loop could write
    /// (drops in one read are one episode); 0 otherwise. The count starts again.
    std::size_t TakeDroppedOnceCaughtUp(std::size_t backlog, std::size_t caughtUp);

    /// The messages dropped and not yet reported; the count starts again.
    std::size_t TakeDropped();

private:
    std::size_t mFresh = 0;
    std::size_t mDropped = 0;

    std::size_t NotTaken(std::size_t backlog) const;
};
