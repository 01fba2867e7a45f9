#include "connection/HeldCommands.h"

#include <iterator>
#include <utility>

void HeldCommands::Hold(std::string key, std::string text) {
    if (!key.empty()) {
        const auto held = mByKey.find(key);
        if (held != mByKey.end()) {
            mBytes += text.size();
            mBytes -= held->second->text.size();
            held->second->text = std::move(text);
            return;
        }
    }
    mBytes += text.size();
    mOrder.push_back(Held{std::move(key), std::move(text)});
    const auto held = std::prev(mOrder.end());
    if (!held->key.empty()) {
        mByKey.emplace(held->key, held);
    }
}

std::list<HeldCommands::Held> HeldCommands::TakeAll() {
    mByKey.clear();  // before the keys it views go
    mBytes = 0;
    return std::exchange(mOrder, {});
}
