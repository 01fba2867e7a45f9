/*
 * Checks the path helpers and the sleep of ESDUtilities against tables of inputs and exact
 * results. Path calls that name their delimiters and letter-case rule test Windows, macOS and
 * Linux behaviour on whatever platform runs them; calls that leave these out take the platform's
 * defaults. Each table is walked by a loop whose trace names the failing row. Sleeps that might
 * hang go through a helper that runs them on a detached thread and waits with a time limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Common/ESDUtilities.h"

namespace {

struct JoinCase {
    const char* path;
    const char* component;
    const char* expected;
};

// If both sides bring a delimiter at the joint, one is dropped: "/a/" and "//b" give "/a//b".
// Further ones are kept. An empty path adds none, so "b" stays relative, while an empty component
// still gets one: "/a" becomes "/a/".
TEST(ESDUtilities, AddPathComponent) {
    const JoinCase cases[] = {
        {"/a/", "/b", "/a/b"},   {"/a", "b", "/a/b"},    {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"},
        {"", "b", "b"},          {"", "", ""},           {"/", "b", "/b"},     {"/a", "", "/a/"},
        {"/a/", "//b", "/a//b"}, {"/a//", "b", "/a//b"}, {"", "/b", "/b"},
    };
    // Slash-delimited paths; the delimiter written is the platform's (a backslash on Windows).
    for (const JoinCase& join : cases) {
        // These rows have no name, so the trace is built from the inputs. The std::string must
        // come first, since a literal and a char pointer cannot be added.
        SCOPED_TRACE(std::string("'") + join.path + "' + '" + join.component + "'");
        EXPECT_EQ(ESDUtilities::AddPathComponent(join.path, join.component, "/"), join.expected);
    }
}

struct PathCase {
    const char* name;
    const char* path;
    const char* expected;
};

// A trailing delimiter belongs to the last name, so "/a/b/" gives "/a", not "/a/b". The result
// ends in a delimiter only when it is the root. An empty result means a relative name with nothing
// above it, which keeps it distinct from the root.
TEST(ESDUtilities, GetFolderPath) {
    const PathCase cases[] = {
        {"trailing delimiter", "/a/b/", "/a"},
        {"top-level entry", "/a", "/"},
        {"root", "/", "/"},
        {"doubled root", "//", "/"},
        {"top-level folder", "/a/", "/"},
        {"top-level entry under a doubled root", "//a", "/"},
        {"bare name", "a", ""},
        {"bare folder", "a/", ""},
        {"empty", "", ""},
        {"relative folder", "a/b/", "a"},
        {"relative doubled delimiter", "a//b", "a"},
        {"doubled delimiter", "/a//b", "/a"},
        {"bundle executable", "/x/Name.sdPlugin/Contents/MacOS/exe",
         "/x/Name.sdPlugin/Contents/MacOS"},
    };
    for (const PathCase& folder : cases) {
        SCOPED_TRACE(folder.name);
        EXPECT_EQ(ESDUtilities::GetFolderPath(folder.path), folder.expected);
    }
}

// The walk starts at the folder holding the last component, so a plugin extension on the
// executable itself does not count. Climbing "/x/Name.sdPlugin/../y/exe" as text would reach
// Name.sdPlugin although the file is really in /x/y, hence the empty result at a "..".
TEST(ESDUtilities, FindPluginFolderWalksUpToTheNearestPluginFolder) {
    const PathCase cases[] = {
        {"bundle executable", "/x/Name.sdPlugin/Contents/MacOS/exe", "/x/Name.sdPlugin"},
        {"executable directly inside", "/x/Name.sdPlugin/exe", "/x/Name.sdPlugin"},
        {"top-level plugin folder", "/Name.sdPlugin/bin/exe", "/Name.sdPlugin"},
        {"nearest of two", "/a.sdPlugin/b.sdPlugin/exe", "/a.sdPlugin/b.sdPlugin"},
        {"several dots", "/x/com.corvane.remote.sdPlugin/exe", "/x/com.corvane.remote.sdPlugin"},
        {"doubled delimiters", "/x/Name.sdPlugin//Contents//exe", "/x/Name.sdPlugin"},
        {"no plugin folder up to the root", "/usr/local/bin/exe", ""},
        {"executable in the root", "/exe", ""},
        {"letter case differs", "/x/Name.SDPlugin/Contents/MacOS/exe", ""},
        {"upper case extension", "/x/X.SDPLUGIN/exe", ""},
        {"extension only starts alike", "/x/Name.sdPlugins/exe", ""},
        {"name without a dot", "/x/sdPlugin/exe", ""},
        {"the executable itself is not a folder", "/x/exe.sdPlugin", ""},
        {"a '..' component stops the walk", "/x/Name.sdPlugin/../y/exe", ""},
        {"no folder at all", "exe", ""},
        {"empty path", "", ""},
    };
    // Linux's rule: letter for letter.
    for (const PathCase& walk : cases) {
        SCOPED_TRACE(walk.name);
        EXPECT_EQ(ESDUtilities::FindPluginFolder(walk.path, "/", ESDUtilities::NameCase::Exact),
                  walk.expected);
    }
}

// The bytes c4 b1 are the UTF-8 form of the dotless i, which some locales pair with a capital I.
// The empty result for that row limits the case folding to ASCII letters.
TEST(ESDUtilities, MacFoldersMatchTheExtensionInAnyLetterCase) {
    const PathCase cases[] = {
        {"as the host spells it", "/x/Name.sdPlugin/Contents/MacOS/exe", "/x/Name.sdPlugin"},
        {"mixed case", "/x/X.SdPlugin/Contents/MacOS/exe", "/x/X.SdPlugin"},
        {"upper case", "/x/X.SDPLUGIN/exe", "/x/X.SDPLUGIN"},
        {"lower case", "/x/x.sdplugin/exe", "/x/x.sdplugin"},
        {"nearest of two spellings", "/a.sdPlugin/b.SDPLUGIN/exe", "/a.sdPlugin/b.SDPLUGIN"},
        {"extension only starts alike", "/x/Name.SDPLUGINS/exe", ""},
        {"a letter outside ASCII", "/x/Name.sdPlug\xc4\xb1n/exe", ""},
        {"no plugin folder up to the root", "/usr/local/bin/exe", ""},
        {"a '..' component stops the walk", "/x/Name.SDPLUGIN/../y/exe", ""},
    };
    for (const PathCase& walk : cases) {
        SCOPED_TRACE(walk.name);
        EXPECT_EQ(ESDUtilities::FindPluginFolder(walk.path, "/", ESDUtilities::NameCase::Ignored),
                  walk.expected);
    }
}

TEST(ESDUtilities, PlatformRuleDecidesTheLetterCaseByDefault) {
#if defined(_WIN32) || defined(__APPLE__)
    const char* expected = "/x/X.SDPLUGIN";
#else
    const char* expected = "";
#endif
    EXPECT_EQ(ESDUtilities::FindPluginFolder("/x/X.SDPLUGIN/exe"), expected);
    // The folder search and the extension check must follow the same platform rule, so the
    // expected flag is derived from the expected path: non-empty means that the upper case name
    // matches.
    EXPECT_EQ(ESDUtilities::HasPluginFolderExtension("X.SDPLUGIN"), *expected != '\0');
    EXPECT_TRUE(ESDUtilities::HasPluginFolderExtension("X.sdPlugin"));
}

// Windows paths: either delimiter is accepted, the backslash is written.
constexpr const char* kWindowsDelimiters = "\\/";

// A delimiter already at the joint is kept as spelled, even a forward slash; the backslash is
// written only where neither side has one.
TEST(ESDUtilities, WindowsPathsJoinWithABackslash) {
    const JoinCase cases[] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"C:\\a", "\\b", "C:\\a\\b"},
        {"C:\\a\\", "\\b", "C:\\a\\b"},
        {"C:\\a/", "b", "C:\\a/b"},
        {"C:\\a", "/b", "C:\\a/b"},
        {"", "b", "b"},
    };
    for (const JoinCase& join : cases) {
        SCOPED_TRACE(std::string("'") + join.path + "' + '" + join.component + "'");
        EXPECT_EQ(ESDUtilities::AddPathComponent(join.path, join.component, kWindowsDelimiters),
                  join.expected);
    }
}

// Only a leading delimiter is a root here. A drive is treated as an ordinary first name: "C:\a"
// gives "C:" without a backslash, and "C:" alone gives an empty string.
TEST(ESDUtilities, WindowsFolderPaths) {
    const PathCase cases[] = {
        {"file in a folder", "C:\\a\\b.exe", "C:\\a"},
        {"trailing delimiter", "C:\\a\\b\\", "C:\\a"},
        {"mixed delimiters", "C:\\a/b\\c", "C:\\a/b"},
        {"top-level entry of a drive", "C:\\a", "C:"},
        {"top-level entry", "\\a", "\\"},
        {"doubled delimiter", "C:\\a\\\\b", "C:\\a"},
        {"drive only", "C:", ""},
    };
    for (const PathCase& folder : cases) {
        SCOPED_TRACE(folder.name);
        EXPECT_EQ(ESDUtilities::GetFolderPath(folder.path, kWindowsDelimiters), folder.expected);
    }
}

TEST(ESDUtilities, WindowsExecutablesFindTheirPluginFolder) {
    const PathCase cases[] = {
        {"executable directly inside",
         "C:\\Users\\u\\AppData\\Roaming\\Host\\Plugins\\com.corvane.remote.sdPlugin\\corvane-"
         "remote.exe",
         "C:\\Users\\u\\AppData\\Roaming\\Host\\Plugins\\com.corvane.remote.sdPlugin"},
        {"in a subfolder", "C:\\x\\Name.sdPlugin\\bin\\exe.exe", "C:\\x\\Name.sdPlugin"},
        {"forward slashes", "C:/x/Name.sdPlugin/exe.exe", "C:/x/Name.sdPlugin"},
        {"network share", "\\\\server\\share\\Name.sdPlugin\\exe.exe",
         "\\\\server\\share\\Name.sdPlugin"},
        {"no plugin folder up to the drive", "C:\\Program Files\\exe.exe", ""},
        {"a '..' component stops the walk", "C:\\x\\Name.sdPlugin\\..\\y\\exe.exe", ""},
        {"the executable itself is not a folder", "C:\\x\\exe.sdPlugin", ""},
        {"upper case extension", "C:\\x\\X.SDPLUGIN\\exe.exe", "C:\\x\\X.SDPLUGIN"},
        {"mixed case extension", "C:\\x\\X.SdPlugin\\bin\\exe.exe", "C:\\x\\X.SdPlugin"},
        {"8.3 short name: the extension is cut", "C:\\x\\CORVAN~1.SDP\\exe.exe", ""},
    };
    // Windows' rule: letter case ignored.
    for (const PathCase& walk : cases) {
        SCOPED_TRACE(walk.name);
        EXPECT_EQ(ESDUtilities::FindPluginFolder(walk.path, kWindowsDelimiters,
                                                 ESDUtilities::NameCase::Ignored),
                  walk.expected);
    }
}

// With "/" as the only delimiter, "Name.sdPlugin\exe" is one file name inside /x, so no plugin
// folder is found, and a path ending in a backslash still gets a slash when joined.
TEST(ESDUtilities, BackslashIsAnOrdinaryCharacterWithSlashDelimiters) {
    EXPECT_EQ(ESDUtilities::GetFolderPath("/x/a\\b", "/"), "/x");
    EXPECT_EQ(ESDUtilities::FindPluginFolder("/x/Name.sdPlugin\\exe", "/"), "");
    EXPECT_EQ(ESDUtilities::AddPathComponent("/x\\", "b", "/"), "/x\\/b");
}

/// Runs DoSleep(milliseconds) on a thread of its own and tells whether it returned in `limit`.
/// A sleep that does not return is left behind; it ends with the test process.
bool SleepReturnsWithin(int milliseconds, std::chrono::milliseconds limit) {
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
    };
    // Shared ownership is needed because the detached thread may outlive this call: after a
    // timeout it still locks the mutex and sets the flag, which would be gone if they lived on
    // this stack.
    auto done = std::make_shared<Done>();
    std::thread([done, milliseconds] {
        ESDUtilities::DoSleep(milliseconds);
        std::lock_guard<std::mutex> lock(done->mutex);
        done->returned = true;
        done->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(done->mutex);
    // The predicate covers a sleep that returned before the wait began, whose notification nobody
    // heard, and spurious wakeups. At the limit the flag's current value is the result.
    return done->changed.wait_for(lock, limit, [&] { return done->returned; });
}

TEST(ESDUtilities, DoSleepWaitsTheGivenTime) {
    const auto start = std::chrono::steady_clock::now();
    ESDUtilities::DoSleep(30);
    // Only the lower bound is checked, since a busy machine may wake the thread late by any
    // amount.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(ESDUtilities, DoSleepOfZeroOrLessReturnsAtOnce) {
    // A negative time taken as unsigned would be huge: -1 becomes 4294967295 ms, about 49 days.
    // INT_MIN is included because it cannot be negated in an int.
    for (int milliseconds : {0, -1, -1000, INT_MIN}) {
        SCOPED_TRACE(milliseconds);
        EXPECT_TRUE(SleepReturnsWithin(milliseconds, std::chrono::seconds(5)));
    }
}

TEST(ESDUtilities, DoSleepOfLongTimesDoesNotWrapAround) {
    // Counted in 32-bit microseconds, 4294968 ms would wrap to 704 microseconds.
    for (int milliseconds : {4294968, INT_MAX}) {
        SCOPED_TRACE(milliseconds);
        EXPECT_FALSE(SleepReturnsWithin(milliseconds, std::chrono::milliseconds(200)));
    }
}

}  // namespace
