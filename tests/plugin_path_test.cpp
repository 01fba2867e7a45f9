/*
 * Runs an executable placed inside temporary folder trees and compares what it prints with the
 * plugin folder it should find. Probe carries out its commands in order within one process; each
 * "path" prints one line, empty when nothing is found.
 */
#include <gtest/gtest.h>

#include "support/PluginTree.h"

namespace {

// The plugin folder as a running executable finds it, in a fresh process each time.

TEST(ESDUtilities, GetPluginPathOfAnExecutableInsideAPluginFolder) {
    PluginTree tree;
    EXPECT_EQ(tree.Probe({"path"}), tree.Path("Name.sdPlugin") + "\n");
}

TEST(ESDUtilities, GetPluginPathMatchesTheExtensionByThePlatformsRule) {
    const struct {
        const char* folder;
        bool foundOnLinux;  // letter for letter
        bool foundOnMac;    // ignoring letter case
    } cases[] = {
        {"X.sdPlugin", true, true},
        {"X.SDPLUGIN", false, true},
        {"X.SdPlugin", false, true},
        {"X.sdPlugins", false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        PluginTree tree(std::string(test.folder) + "/Contents/MacOS");
#ifdef __APPLE__
        const bool found = test.foundOnMac;
#else
        const bool found = test.foundOnLinux;
#endif
        EXPECT_EQ(tree.Probe({"path"}), (found ? tree.Path(test.folder) : "") + "\n");
    }
}

TEST(ESDUtilities, FailedSearchIsRepeatedOnTheNextCall) {
    PluginTree tree("Name.folder/Contents/MacOS");
    // Both lookups happen in one process, with the rename between them: the first prints an empty
    // line, and the second finds the folder under its new name.
    EXPECT_EQ(tree.Probe(
                  {"path", "rename", tree.Path("Name.folder"), tree.Path("Name.sdPlugin"), "path"}),
              "\n" + tree.Path("Name.sdPlugin") + "\n");
}

TEST(ESDUtilities, FoundPluginFolderIsKept) {
    PluginTree tree;
    const std::string found = tree.Path("Name.sdPlugin");
    // The second line is still the old path, although the folder has been renamed by then.
    EXPECT_EQ(tree.Probe({"path", "rename", found, tree.Path("Other.sdPlugin"), "path"}),
              found + "\n" + found + "\n");
}

}  // namespace
