#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDLocalizer.h"
#include "devkit/TemporaryFolder.h"
#include "fuzz/FuzzCheck.h"

// A language file through the localizer. The input is a language name, a line feed, and the
// file's text; the file is written as "xx.json" in a plugin folder, and a valid table waits as
// "outside.json" next to the folder. Checks: only "xx" ever loads a table (no language reaches
// a file elsewhere), and its table is the file's "Localization" object when there is one (and
// it is not nested too deeply), null otherwise.

namespace {

namespace fs = std::filesystem;

struct Folders {
    TemporaryFolder root;
    fs::path plugin;

    Folders() {
        root.Write("outside.json", R"({"Localization":{"Hello":"Outside"}})");
        plugin = fs::u8path(root.Path()) / "Name.sdPlugin";
        fs::create_directory(plugin);
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// The "Localization" object the file holds, or null; nothing is copied (a deep value would
// recurse), only compared.
const json* LocalizationIn(const json& file) {
    if (!file.is_object()) {
        return nullptr;
    }
    const auto member = file.find("Localization");
    return member != file.end() && member->is_object() ? &*member : nullptr;
}

bool NestedTooDeeply(const std::string& text) {
    try {
        EPLJSONUtils::Parse(text);
    } catch (const std::length_error&) {
        return true;
    } catch (const json::exception&) {
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string language = input.substr(0, lineEnd);
    const std::string text = lineEnd == std::string::npos ? "" : input.substr(lineEnd + 1);
    const Folders& folders = TheFolders();
    std::ofstream(folders.plugin / "xx.json", std::ios::binary | std::ios::trunc) << text;

    const json table = ESDLocalizer::LoadLocalization(folders.plugin.u8string(), language);
    FuzzCheck(table.is_null() || table.is_object(), "the table is an object or nothing");
    if (language != "xx") {
        FuzzCheck(table.is_null(), "no language but xx reaches a file");
        return 0;
    }
    const json file = json::parse(text, nullptr, false);
    const json* localization = LocalizationIn(file);
    if (localization == nullptr || NestedTooDeeply(text)) {
        FuzzCheck(table.is_null(), "a file without a usable table gives none");
    } else {
        FuzzCheck(table == *localization, "the table is the file's Localization object");
    }
    return 0;
}
