#include <gtest/gtest.h>

#include "support/PluginTree.h"

namespace {

// The plugin folder as a running executable finds it, in a fresh process each time.

TEST(ESDUtilities, GetPluginPathOfAnExecutableInsideAPluginFolder) {
    PluginTree tree;
    EXPECT_EQ(tree.Probe({"path"}), tree.Path("Name.sdPlugin") + "\n");
}

TEST(ESDUtilities, FailedSearchIsRepeatedOnTheNextCall) {
    PluginTree tree("Name.folder/Contents/MacOS");
    EXPECT_EQ(tree.Probe(
                  {"path", "rename", tree.Path("Name.folder"), tree.Path("Name.sdPlugin"), "path"}),
              "\n" + tree.Path("Name.sdPlugin") + "\n");
}

TEST(ESDUtilities, FoundPluginFolderIsKept) {
    PluginTree tree;
    const std::string found = tree.Path("Name.sdPlugin");
    EXPECT_EQ(tree.Probe({"path", "rename", found, tree.Path("Other.sdPlugin"), "path"}),
              found + "\n" + found + "\n");
}

}  // namespace
