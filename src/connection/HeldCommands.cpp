#include "connection/HeldCommands.h"

#include <iterator>
#include <utility>

void HeldCommands::Hold(const std::string& key, std::string text) {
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
    mOrder.push_back(Held{key, std::move(text)});
    if (!key.empty()) {
        mByKey.emplace(key, std::prev(mOrder.end()));
    }
}

std::vector<std::string> HeldCommands::TakeAll() {
    std::vector<std::string> texts;
    texts.reserve(mOrder.size());
    for (Held& held : mOrder) {
        texts.push_back(std::move(held.text));
    }
    mOrder.clear();
    mByKey.clear();
    mBytes = 0;
    return texts;
}
