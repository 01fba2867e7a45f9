#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/ESDLocalizer.h"
#include "support/PluginTree.h"

namespace {

constexpr const char* kEnglish = R"({"Localization":{"Count":3,"Hello":"Hi"},"Version":1})";
constexpr const char* kEnglishTable = R"({"Count":3,"Hello":"Hi"})";

struct LoadCase {
    const char* name;
    std::string language;
    std::vector<std::pair<std::string, std::string>> files;  ///< relative to the temporary root
    const char* expected;                                    ///< the table, dumped
};

// The plugin folder is "Name.sdPlugin" in a temporary root. Every unsafe language has a file
// waiting where it would point, so a missing check would load it.
const LoadCase kLoadCases[] = {
    {"language file", "en", {{"Name.sdPlugin/en.json", kEnglish}}, kEnglishTable},
    {"language without a file", "de", {{"Name.sdPlugin/en.json", kEnglish}}, "null"},
    {"letter case of the file name", "EN", {{"Name.sdPlugin/en.json", kEnglish}}, "null"},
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
};

TEST(ESDLocalizer, LoadLocalization) {
    for (const LoadCase& load : kLoadCases) {
        SCOPED_TRACE(load.name);
        TemporaryFolder root;
        for (const auto& [file, text] : load.files) {
            root.Write(file, text);
        }
        const std::string pluginPath = root.Path() + "/Name.sdPlugin";
        EXPECT_EQ(ESDLocalizer::LoadLocalization(pluginPath, load.language).dump(), load.expected);
    }
}

TEST(ESDLocalizer, LookupsInThePluginFolderOfTheRunningExecutable) {
    PluginTree tree;
    tree.Root().Write("Name.sdPlugin/en.json", kEnglish);
    tree.Root().Write("Name.sdPlugin/de.json", R"({"Localization":{"Hello":"Hallo"}})");
    const std::string printed = tree.Probe({"lookup", "Hello",  // before Initialize
                                            "init", "en", "lookup", "Hello", "lookup", "Count",
                                            "lookup", "Missing", "lookup", "",
                                            // a second Initialize changes nothing
                                            "init", "de", "lookup", "Hello"});
    EXPECT_EQ(printed, "Hello\nHi\nCount\nMissing\n\nHi\n");
}

TEST(ESDLocalizer, LookupsWithoutTableReturnTheirKeys) {
    struct Case {
        const char* name;
        const char* folder;
        const char* language;
    };
    const Case cases[] = {
        // The working directory holds an en.json, which must not be taken for the plugin's.
        {"no plugin folder", "Name.folder/Contents/MacOS", "en"},
        {"empty language", "Name.sdPlugin/Contents/MacOS", ""},
    };
    for (const Case& lookup : cases) {
        SCOPED_TRACE(lookup.name);
        PluginTree tree(lookup.folder);
        tree.Root().Write("en.json", kEnglish);
        tree.Root().Write("Name.sdPlugin/.json", kEnglish);
        ChildProcess::Options options;
        options.workingDirectory = tree.Root().Path();
        EXPECT_EQ(tree.Probe({"init", lookup.language, "lookup", "Hello"}, options), "Hello\n");
    }
}

}  // namespace
