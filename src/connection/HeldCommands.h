#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

/// The commands held back while the host has not taken what was written to it, in order. A
/// command with a key (the key's title, its settings, ...) only replaces what an earlier one
/// of that key set: it takes the place of the one still held, so that what is held is bounded
/// by the keys, not by how often they changed. Has no sockets.
class HeldCommands {
public:
    /// Emptied places kept for the commands held next: enough for a key's alert after alert,
    /// few enough that a burst's places go when it has been taken.
    static constexpr std::size_t kSpareKept = 16;

    /// A command held: its key ("" for none) and its text.
    struct Held {
        std::string key;
        std::string text;
    };

    /// Holds `text` behind the others, or in the place of the held one of the same non-empty
    /// `key`.
    void Hold(std::string key, std::string text);

    /// Whether nothing is held.
    bool Empty() const { return mOrder.empty(); }

    /// How many commands are held.
    std::size_t Count() const { return mOrder.size(); }

    /// The bytes of the texts held.
    std::size_t Bytes() const { return mBytes; }

    /// Hands every command held, in order, to `take`, which may move its text away; nothing is
    /// held afterwards. Up to kSpareKept of their places are kept, emptied, for the commands
    /// held next.
    template <typename Take>
    void TakeEach(Take&& take) {
        std::list<Held> taken;
        taken.splice(taken.end(), TakeAll());
        for (Held& held : taken) {
            take(held);
            held = Held{};  // its memory goes now, as a held command's always went when taken
        }
        mSpare.splice(mSpare.end(), taken);
        while (mSpare.size() > kSpareKept) {
            mSpare.pop_back();
        }
    }

    /// Drops every command held.
    void Clear() { TakeAll(); }

private:
    std::list<Held> mOrder;
    /// Emptied places of commands taken, kSpareKept at most: a command held takes one before a
    /// new one.
    std::list<Held> mSpare;
    /// The held commands by key, each viewing the key its command in mOrder holds; empty while
    /// at most one command is held.
    std::unordered_map<std::string_view, std::list<Held>::iterator> mByKey;
    std::size_t mBytes = 0;

    /// Adds `held` to mByKey when it has a key.
    void Index(std::list<Held>::iterator held);
    /// Every command held, in order, out of the order; nothing is held afterwards.
    std::list<Held> TakeAll();
};
