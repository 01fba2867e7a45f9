/*
 * Checks that LongPathName::Of turns a path written with 8.3 short names into the names the
 * folders and files were given, and leaves other paths alone. The first test makes a plugin
 * folder, asks Windows for its short path and follows it through the expansion into
 * ESDUtilities::FindPluginFolder. The second feeds in paths with nothing to expand, including
 * missing and empty ones.
 */
#include "platform/windows/LongPathName.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Common/ESDUtilities.h"
#include "devkit/TemporaryFolder.h"
#include "platform/windows/WideText.h"

namespace {

/// `path` with 8.3 short names where the volume has them; "" when it does not exist.
std::string ShortPath(const std::string& path) {
    const std::wstring longPath = WideText::FromUtf8(path);
    std::wstring buffer(longPath.size() + 1, L'\0');
    // On success the result leaves out the terminating zero, but when the buffer is too small it
    // is the size needed with that zero. A result of buffer.size() or more therefore means that
    // nothing usable was written.
    const DWORD length =
        GetShortPathNameW(longPath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return "";
    }
    buffer.resize(length);
    return WideText::ToUtf8(buffer);
}

// An executable started through 8.3 short names, as the loader may report its path.
TEST(LongPathName, ShortNamesBecomeTheNamesTheFolderWasGiven) {
    TemporaryFolder root;
    const std::string folder = root.Path() + "\\Corvane Remote Folder.SDPLUGIN";
    const std::string executable =
        root.Write("Corvane Remote Folder.SDPLUGIN\\bin f\xc3\xbcr x86\\corvane-remote.exe", "MZ");
    ASSERT_EQ(executable, folder + "\\bin f\xc3\xbcr x86\\corvane-remote.exe");
    const std::string shortPath = ShortPath(executable);
    ASSERT_FALSE(shortPath.empty());
    // A long folder name that survives in the short path means the volume made no alias, so there
    // would be nothing to expand.
    if (shortPath.find("Corvane Remote Folder") != std::string::npos) {
        GTEST_SKIP() << "this volume keeps no 8.3 short names: " << shortPath;
    }
    SCOPED_TRACE(shortPath);

    // The short name cuts the extension to three letters: the walk alone finds nothing.
    EXPECT_EQ(ESDUtilities::FindPluginFolder(shortPath), "");
    EXPECT_EQ(LongPathName::Of(shortPath), executable);
    EXPECT_EQ(ESDUtilities::FindPluginFolder(LongPathName::Of(shortPath)), folder);
}

TEST(LongPathName, PathsWithoutShortNamesStayAsTheyAre) {
    TemporaryFolder root;
    const std::string executable = root.Write("Name.sdPlugin\\corvane-remote.exe", "MZ");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"already long", executable},
        {"missing file", root.Path() + "\\Name.sdPlugin\\missing.exe"},
        {"missing folder with a short-looking name", root.Path() + "\\CORVAN~9.SDP\\x.exe"},
        {"empty", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LongPathName::Of(test.path), test.path);
    }
}

}  // namespace
