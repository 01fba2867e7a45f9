#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

/// The commands held back while the host has not taken what was written to it, in order. A
/// command with a key (the key's title, its settings, ...) only replaces what an earlier one
/// of that key set: it takes the place of the one still held, so that what is held is bounded
/// by the keys, not by how often they changed. Has no sockets.
class HeldCommands {
public:
    /// Holds `text` behind the others, or in the place of the held one of the same non-empty
    /// `key`.
    void Hold(const std::string& key, std::string text);

    /// Whether nothing is held.
    bool Empty() const { return mOrder.empty(); }

    /// How many commands are held.
    std::size_t Count() const { return mOrder.size(); }

    /// The bytes of the texts held.
    std::size_t Bytes() const { return mBytes; }

    /// Every text held, in order; nothing is held afterwards.
    std::vector<std::string> TakeAll();

private:
    struct Held {
        std::string key;
        std::string text;
    };

    std::list<Held> mOrder;
    std::unordered_map<std::string, std::list<Held>::iterator> mByKey;
    std::size_t mBytes = 0;
};
