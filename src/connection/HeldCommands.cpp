#include "connection/HeldCommands.h"

#include <iterator>
#include <utility>

void HeldCommands::Hold(std::string key, std::string text) {
    if (!key.empty()) {
        // A command held alone is found without the index, which a lone command (an alert,
        // usually) then never needs.
        Held* known = nullptr;
        if (mOrder.size() == 1) {
            known = mOrder.front().key == key ? &mOrder.front() : nullptr;
        } else if (const auto held = mByKey.find(key); held != mByKey.end()) {
            known = &*held->second;
        }
        if (known != nullptr) {
            mBytes += text.size();
            mBytes -= known->text.size();
            known->text = std::move(text);
            return;
        }
    }
    mBytes += text.size();
    if (mSpare.empty()) {
        mOrder.push_back(Held{std::move(key), std::move(text)});
    } else {
        // The place of one taken: a key's alert after alert takes no node from the heap.
        mOrder.splice(mOrder.end(), mSpare, mSpare.begin());
        mOrder.back().key = std::move(key);
        mOrder.back().text = std::move(text);
    }
    if (mOrder.size() == 2) {
        Index(mOrder.begin());
    }
    if (mOrder.size() >= 2) {
        Index(std::prev(mOrder.end()));
    }
}

void HeldCommands::Index(std::list<Held>::iterator held) {
    if (!held->key.empty()) {
        mByKey.emplace(held->key, held);
    }
}

std::list<HeldCommands::Held> HeldCommands::TakeAll() {
    mByKey.clear();  // before the keys it views go
    mBytes = 0;
    return std::exchange(mOrder, {});
}
