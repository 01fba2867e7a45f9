/*
 * Writes language files into temporary folders, has LoadLocalization read them back and compares
 * the returned table as dumped JSON text. A table of cases drives one loop for the plain rules,
 * while two separate tests cover letter case, which depends on the file system, and folder names
 * beyond ASCII. The loader is called statically with the plugin folder and the language, so no
 * test needs Initialize first or leaves state for the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Common/ESDLocalizer.h"
#include "devkit/TemporaryFolder.h"

namespace {

constexpr const char* kEnglish = R"({"Localization":{"Count":3,"Hello":"Hi"},"Version":1})";
// Compared as text, so spacing and key order count. "Version" is absent because only the content
// of "Localization" is returned.
constexpr const char* kEnglishTable = R"({"Count":3,"Hello":"Hi"})";

struct LoadCase {
    const char* name;
    // A std::string, since a C string would end at the NUL: the seven bytes of "en\0.txt" must
    // reach the loader whole.
    std::string language;
    std::vector<std::pair<std::string, std::string>> files;  ///< relative to the temporary root
    // "null" stands for no table at all, which differs from an empty one, "{}".
    const char* expected;                                    ///< the table, dumped
};

// The plugin folder is "Name.sdPlugin" in a temporary root. Every unsafe language has a file
// waiting where it would point, so a missing check would load it.
const LoadCase kLoadCases[] = {
    {"language file", "en", {{"Name.sdPlugin/en.json", kEnglish}}, kEnglishTable},
    {"language without a file", "de", {{"Name.sdPlugin/en.json", kEnglish}}, "null"},
    {"Localization is not an object",
     "en",
     {{"Name.sdPlugin/en.json", R"({"Localization":["Hi"]})"}},
     "null"},
    {"no Localization member", "en", {{"Name.sdPlugin/en.json", R"({"Other":{}})"}}, "null"},
    {"top level is not an object",
     "en",
     {{"Name.sdPlugin/en.json", R"([{"Localization":{"Hello":"Hi"}}])"}},
     "null"},
    {"syntax error", "en", {{"Name.sdPlugin/en.json", R"({"Localization":{"Hello":"Hi")"}}, "null"},
    {"text after the JSON value",
     "en",
     {{"Name.sdPlugin/en.json", R"({"Localization":{}} x)"}},
     "null"},
    {"empty file", "en", {{"Name.sdPlugin/en.json", ""}}, "null"},
    {"language file is a folder", "en", {{"Name.sdPlugin/en.json/file", kEnglish}}, "null"},
    {"empty language", "", {{"Name.sdPlugin/.json", kEnglish}}, "null"},
    {"parent folder", "../en", {{"en.json", kEnglish}}, "null"},
    {"absolute path", "/en", {{"Name.sdPlugin/en.json", kEnglish}}, "null"},
    {"subfolder", "sub/en", {{"Name.sdPlugin/sub/en.json", kEnglish}}, "null"},
    {"backslash", "sub\\en", {{"Name.sdPlugin/sub\\en.json", kEnglish}}, "null"},
    {"dot", ".", {{"Name.sdPlugin/..json", kEnglish}}, "null"},
    {"dot dot", "..", {{"Name.sdPlugin/...json", kEnglish}}, "null"},
    {"NUL cuts the name", std::string("en\0.txt", 7), {{"Name.sdPlugin/en", kEnglish}}, "null"},
    {"nested too deeply to copy",
     "en",
     {{"Name.sdPlugin/en.json", R"({"Localization":{"Hello":)" + std::string(100000, '[') +
                                    std::string(100000, ']') + "}}"}},
     "null"},
};

TEST(ESDLocalizer, LoadLocalization) {
    for (const LoadCase& load : kLoadCases) {
        SCOPED_TRACE(load.name);
        // A new root for each row, so that a file from an earlier row cannot satisfy a later one.
        TemporaryFolder root;
        for (const auto& [file, text] : load.files) {
            root.Write(file, text);
        }
        // One level below the root, so "../en" leads to the root's own en.json and stays inside
        // the temporary folder.
        const std::string pluginPath = root.Path() + "/Name.sdPlugin";
        EXPECT_EQ(ESDLocalizer::LoadLocalization(pluginPath, load.language).dump(), load.expected);
    }
}

TEST(ESDLocalizer, LetterCaseOfTheLanguageCountsWhereTheFileSystemTellsItApart) {
    TemporaryFolder root;
    root.Write("Name.sdPlugin/en.json", kEnglish);
    // Asks the file system itself: where case is ignored, "EN" would open en.json and rightly give
    // the table.
    if (std::filesystem::exists(std::filesystem::u8path(root.Path() + "/Name.sdPlugin/EN.json"))) {
        GTEST_SKIP() << "file names here ignore letter case (as on Windows)";
    }
    EXPECT_EQ(ESDLocalizer::LoadLocalization(root.Path() + "/Name.sdPlugin", "EN").dump(), "null");
}

TEST(ESDLocalizer, LanguageFileInAFolderWithNonAsciiLetters) {
    TemporaryFolder root;
    const std::string folder = "Z\u00fcrich \u00c5ngstr\u00f6m \u65e5\u672c/Name.sdPlugin";
    root.Write(folder + "/en.json", kEnglish);
    EXPECT_EQ(ESDLocalizer::LoadLocalization(root.Path() + "/" + folder, "en").dump(),
              kEnglishTable);
}

}  // namespace
