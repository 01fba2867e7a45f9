#include <gtest/gtest.h>

#include <string>

#include "Common/ESDLocalizer.h"
#include "support/PluginTree.h"

namespace {

constexpr const char* kEnglish = R"({"Localization":{"Count":3,"Hello":"Hi"},"Version":1})";

// The localizer of a running executable, in a fresh process each time.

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
