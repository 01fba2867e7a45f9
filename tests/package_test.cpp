/*
 * Runs the packaging script as a child process on build folders made up in a temporary folder,
 * then inspects what it leaves there. The fixture's builders copy the real Linux plugin folder, or
 * parts of it, and put a few header bytes in place of each executable. Package and Run start the
 * script, keep its two output streams in the fixture and return its exit status. The tests then
 * read the package folder, the zip and the debug folder, or compare snapshots from Tree to show
 * that a refused run changed nothing. The Linux plugin has to be built beforehand, since each test
 * starts by reading its manifest.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/FileContent.h"
#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"
#include "support/CMakeMessage.h"
#include "support/FolderFiles.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The real build serves as a source to read and copy from; the tests write their own folders below
// mRoot.
const fs::path kLinuxBuild = CORVANE_BINARY_DIR;
const std::string kPlugin = "com.corvane.remote.sdPlugin";
/// The first bytes of the executables made up for each platform.
const std::string kElf(
    "\x7f"
    "ELF\x02\x01\x01",
    7);
// The length is given because the last byte is a zero: built from the literal alone, the string
// would stop before it and hold 3 bytes instead of 4. kElf is split after "\x7f" since the E of
// "ELF" would otherwise be read as another hexadecimal digit.
const std::string kPe("MZ\x90\0", 4);

// A file that cannot be read gives "", so a comparison with expected bytes fails in the ordinary
// way, while json::parse throws on it.
std::string ReadBytes(const fs::path& path) {
    return FileContent::Read(path.string()).value_or("");
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so a child process started next sees the bytes. The parent folder must exist already.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A file's size and a hash of its bytes, read a block at a time: a tree snapshot then stays small
/// and quick to take with the build's executables in it (tens of megabytes under the sanitizers).
std::string Digest(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string block(std::size_t{1} << 16, '\0');
    std::size_t size = 0;
    std::size_t hash = 0;
    // A last block that is not full makes read() fail although bytes arrived, so gcount() decides
    // whether there is something left to add. A file of 70000 bytes gives 65536, then 4464, then
    // 0, which ends the loop; an empty file never enters it.
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) ||
           file.gcount() > 0) {
        const auto count = static_cast<std::size_t>(file.gcount());
        // The product is taken before the exclusive or, so each block's hash is mixed into the
        // scaled hash of those before it and the order of blocks matters. std::hash need only be
        // stable within one run of the program, which is enough here as digests are not stored.
        hash =
            hash * 1000003 ^ std::hash<std::string_view>{}(std::string_view(block.data(), count));
        size += count;
    }
    return std::to_string(size) + " bytes, hash " + std::to_string(hash);
}

/// Everything below `root` (and whether it is there at all): each entry's path, type, permissions
/// and, for a file, the digest of its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) {
        return tree;
    }
    // An entry for the root itself tells an empty folder (one entry) from a missing one (an empty
    // map). Without it, a run that created an empty output folder would go unnoticed.
    tree[""] = "there";
    // The iterator does not descend through links to folders by default, so what lies behind a
    // link is not listed a second time.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // symlink_status looks at the entry itself and does not follow a link, so a link with a
        // missing target can be listed too.
        const std::string permissions =
            std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
        std::string& shown = tree[fs::relative(entry.path(), root).string()];
        // Links are asked for first because is_directory follows them: a link to a folder would
        // otherwise be shown as a folder and its target lost.
        if (entry.is_symlink()) {
            shown = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            shown = "folder " + permissions;
        } else {
            shown = "file " + permissions + " " + Digest(entry.path());
        }
    }
    return tree;
}

// The platforms named in the manifest, without regard to their order. The manifest must have "OS",
// with a text under "Platform" in each entry.
std::set<std::string> Platforms(const json& manifest) {
    std::set<std::string> platforms;
    for (const json& system : manifest["OS"]) {
        platforms.insert(system["Platform"].get<std::string>());
    }
    return platforms;
}

/// Build folders made up around the real Linux build, and a place for the package.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Parsed anew for each test, as each gets its own fixture. Tests copy this value before
        // changing it, because Zip() and DebugFolder() take the version from it.
        mLinuxManifest = json::parse(ReadBytes(kLinuxBuild / kPlugin / "manifest.json"));
    }

    /// A release build folder for another platform: the Linux build's folder with `manifest`
    /// and an executable `name` starting with `bytes`, and its debug information beside the
    /// folder unless `release` is false.
    fs::path FakeBuild(const std::string& build, const json& manifest, const std::string& name,
                       const std::string& bytes, bool release = true) {
        // The plugin folder lies one level below the build folder. The script is given the build
        // folder, so that is what is returned.
        const fs::path folder = mRoot / build / kPlugin;
        fs::create_directories(folder);
        fs::copy(kLinuxBuild / kPlugin / "images", folder / "images", fs::copy_options::recursive);
        WriteBytes(folder / "manifest.json", manifest.dump(4));
        WriteBytes(folder / name, bytes);
        // Adds the owner's run bit to the permissions the new file has; WriteBytes alone gives a
        // file that cannot be run.
        fs::permissions(folder / name, fs::perms::owner_exec, fs::perm_options::add);
        if (release) {
            // The whole file name is kept in front of the ending: corvane-remote.exe has
            // corvane-remote.exe.debug. A build without this file is what the script refuses as no
            // release build.
            WriteBytes(mRoot / build / (name + ".debug"), "debug information of " + name);
        }
        return mRoot / build;
    }

    /// A Linux release build in the build folder `build`: the real build's plugin folder with a
    /// small made-up executable, and its debug information beside.
    fs::path LinuxCopy(const std::string& build) { return LinuxCopyAt(mRoot / build); }

    static fs::path LinuxCopyAt(const fs::path& build) {
        return ReleaseCopyAt(kLinuxBuild / kPlugin, "corvane-remote", build);
    }

    /// A Linux release build in `build` of the built plugin folder `folder`, whose executable
    /// `executable` is made up, with its debug information beside.
    static fs::path ReleaseCopyAt(const fs::path& folder, const std::string& executable,
                                  const fs::path& build) {
        // The copy keeps the name of the plugin folder, so this works for the counter plugin as
        // well as for the remote.
        const fs::path copy = build / folder.filename();
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(folder)) {
            // The real executable is left out, since a few bytes take its place below; this spares
            // copying a large file for each test.
            if (entry.path().filename() != executable) {
                fs::copy(entry.path(), copy / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            }
        }
        WriteBytes(copy / executable, kElf);
        // Replaces the permissions outright: the owner may read, write and run the file, others
        // have no access.
        fs::permissions(copy / executable, fs::perms::owner_all);
        WriteBytes(build / (executable + ".debug"), "debug information of " + executable);
        return build;
    }

    /// A build folder whose plugin folder has its manifest but no executable yet.
    fs::path NotBuilt() {
        // The copied manifest still names an executable, so the folder differs from a finished
        // build just by the file that is not there.
        fs::create_directories(mRoot / "not-built" / kPlugin);
        fs::copy(kLinuxBuild / kPlugin / "manifest.json", mRoot / "not-built" / kPlugin);
        return mRoot / "not-built";
    }

    /// A project folder with copies of the script and what it reads, and a Linux release build
    /// as its build/release: for the lines that name the default build folders.
    fs::path ProjectCopy() {
        // Running this copy of the script with the project as working folder keeps names such as
        // build/release inside the temporary folder, away from the real project's builds.
        fs::path project = mRoot / "project";
        fs::create_directories(project / "scripts");
        fs::create_directories(project / "cmake");
        fs::copy(CORVANE_PACKAGE_SCRIPT, project / "scripts");
        fs::copy(CORVANE_PRESETS, project);
        for (const char* part : {CORVANE_PACKAGE_CMAKE, CORVANE_SIGN_CMAKE}) {
            fs::copy(part, project / "cmake");
        }
        LinuxCopyAt(project / "build" / "release");
        return project;
    }

    /// Runs `script` with `arguments` as they stand, in `folder`; its exit status.
    int Run(const fs::path& script, const std::vector<std::string>& arguments,
            const fs::path& folder) {
        ChildProcess::Options inFolder;
        // Relative names in `arguments` are taken from this folder, which lets the tests pass
        // short ones such as "a" or "build/release".
        inFolder.workingDirectory = folder.string();
        ChildProcess run(script.string(), arguments, inFolder);
        const auto status = run.WaitForExit(std::chrono::seconds(60));
        mStdout = run.Stdout();
        mStderr = run.Stderr();
        // -1 stands for a run that gave no exit status in the 60 seconds. It differs from the 0
        // and 2 the tests ask for but would satisfy a check for "not 0", so tests that expect a
        // failure also look for its message.
        return status.value_or(-1);
    }

    fs::path WindowsBuild() {
        // The manifest goes on naming Linux and its executable, although this folder holds just
        // the Windows one. What is packaged must therefore depend on the files found, not on the
        // names listed.
        json manifest = mLinuxManifest;
        manifest["CodePathWin"] = "corvane-remote.exe";
        manifest["OS"].push_back({{"Platform", "windows"}, {"MinimumVersion", "10"}});
        return FakeBuild("windows", manifest, "corvane-remote.exe", kPe);
    }

    /// A build folder for macOS alone, its executable a Mach-O header.
    fs::path MacBuild() {
        // Linux is taken out entirely, as its executable has the same name as the one for macOS.
        // The header below is given with its length because it contains zero bytes.
        json manifest = mLinuxManifest;
        manifest.erase("CodePathLin");
        manifest["CodePathMac"] = "corvane-remote";
        manifest["OS"] = json::array({{{"Platform", "mac"}, {"MinimumVersion", "10.15"}}});
        return FakeBuild("mac", manifest, "corvane-remote",
                         std::string("\xcf\xfa\xed\xfe\x0c\0\0\x01", 8));
    }

    /// Runs the script on `builds`; its exit status.
    int Package(const std::vector<fs::path>& builds, const ChildProcess::Options& options = {}) {
        // The output is the same folder for each call in a test, so a second call packages over
        // the first one's result.
        std::vector<std::string> arguments = {"--output", (mRoot / "package").string()};
        for (const fs::path& build : builds) {
            arguments.push_back(build.string());
        }
        ChildProcess script(CORVANE_PACKAGE_SCRIPT, arguments, options);
        const auto status = script.WaitForExit(std::chrono::seconds(60));
        mStdout = script.Stdout();
        mStderr = script.Stderr();
        return status.value_or(-1);
    }

    fs::path Packaged() const { return mRoot / "package" / kPlugin; }
    // Both names carry the manifest's version: "1.2.0" would give corvane-remote-1.2.0.zip and,
    // for the folder below, corvane-remote-1.2.0-debug.
    fs::path Zip() const {
        return mRoot / "package" /
               ("corvane-remote-" + mLinuxManifest["Version"].get<std::string>() + ".zip");
    }
    fs::path DebugFolder() const {
        return mRoot / "package" /
               ("corvane-remote-" + mLinuxManifest["Version"].get<std::string>() + "-debug");
    }

    // Must stay declared before mRoot: members are initialised in the order of their declaration,
    // and mRoot takes its path from this one.
    TemporaryFolder mFolder;
    fs::path mRoot = mFolder.Path();
    json mLinuxManifest;
    std::string mStdout;
    std::string mStderr;
};

TEST_F(PackageTest, HoldsEveryPlatformBuiltAndNamesEach) {
    ASSERT_EQ(Package({LinuxCopy("linux"), WindowsBuild()}), 0) << mStderr;

    // LinuxCopy keeps the file names of the real build, its executable's included, so that
    // folder's list plus the Windows executable is what the package should hold.
    std::set<std::string> expected = FilesBelow(kLinuxBuild / kPlugin);
    expected.insert("corvane-remote.exe");
    EXPECT_EQ(FilesBelow(Packaged()), expected);
    // The bytes show that each name got its own platform's executable, which a list of names
    // cannot.
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote"), kElf);
    EXPECT_TRUE(IsExecutableFile(Packaged() / "corvane-remote"));
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote.exe"), kPe);

    const json manifest = json::parse(ReadBytes(Packaged() / "manifest.json"));
    EXPECT_EQ(manifest["CodePathLin"], "corvane-remote");
    EXPECT_EQ(manifest["CodePathWin"], "corvane-remote.exe");
    EXPECT_FALSE(manifest.contains("CodePathMac"));  // no macOS executable here
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"windows", "linux"}));
    // The minimum version stands only in the manifest of the Windows build, so finding it here
    // shows that entries from both manifests were brought together.
    for (const json& system : manifest["OS"]) {
        if (system["Platform"] == "windows") {
            EXPECT_EQ(system["MinimumVersion"], "10");
        }
    }
    // Members that do not depend on a platform have to come through the merging unchanged.
    for (const char* member : {"Actions", "Name", "Version", "SDKVersion", "Icon", "Software"}) {
        EXPECT_EQ(manifest[member], mLinuxManifest[member]) << member;
    }

    // The zip holds the folder as it is, run bits included.
    const fs::path unpacked = mRoot / "unpacked";
    fs::create_directories(unpacked);
    ChildProcess::Options inUnpacked;
    // tar unpacks into its working folder. An empty one of its own makes sure that the files found
    // below come from the zip.
    inUnpacked.workingDirectory = unpacked.string();
    ChildProcess unzip(CORVANE_CMAKE_COMMAND, {"-E", "tar", "xf", Zip().string()}, inUnpacked);
    ASSERT_EQ(unzip.WaitForExit(std::chrono::seconds(60)), 0) << unzip.Stderr();
    EXPECT_EQ(FilesBelow(unpacked / kPlugin), expected);
    EXPECT_EQ(ReadBytes(unpacked / kPlugin / "manifest.json"),
              ReadBytes(Packaged() / "manifest.json"));
    EXPECT_TRUE(IsExecutableFile(unpacked / kPlugin / "corvane-remote"));
}

TEST_F(PackageTest, KeepsTheDebugInformationBesideThePackageOnly) {
    ASSERT_EQ(Package({LinuxCopy("linux"), WindowsBuild()}), 0) << mStderr;
    EXPECT_EQ(FilesBelow(DebugFolder()),
              (std::set<std::string>{"corvane-remote.debug", "corvane-remote.exe.debug"}));
    EXPECT_EQ(ReadBytes(DebugFolder() / "corvane-remote.exe.debug"),
              "debug information of corvane-remote.exe");
    EXPECT_EQ(ReadBytes(DebugFolder() / "corvane-remote.debug"),
              "debug information of corvane-remote");

    // A package without Windows replaces the debug folder with its own.
    ASSERT_EQ(Package({LinuxCopy("linux")}), 0) << mStderr;
    // The whole set is compared, so corvane-remote.exe.debug left over from the first run would
    // fail here.
    EXPECT_EQ(FilesBelow(DebugFolder()), (std::set<std::string>{"corvane-remote.debug"}));
    EXPECT_EQ(FilesBelow(Packaged()).count("corvane-remote.debug"), 0u);

    // Nothing of it is in the zip.
    ChildProcess list(CORVANE_CMAKE_COMMAND, {"-E", "tar", "tf", Zip().string()});
    ASSERT_EQ(list.WaitForExit(std::chrono::seconds(60)), 0) << list.Stderr();
    EXPECT_EQ(list.Stdout().find(".debug"), std::string::npos) << list.Stdout();
    // Guards the check above it: a listing that came out empty would hold no ".debug" either.
    EXPECT_NE(list.Stdout().find(kPlugin + "/corvane-remote"), std::string::npos) << list.Stdout();
}

TEST_F(PackageTest, AnyCharacterInThePathsWorks) {
    // Characters with a meaning to a shell or to CMake: the semicolon separates CMake's list
    // items, brackets and * ? form patterns, $ starts a variable, and the spaces, quotes and
    // backslash upset careless quoting. Build folders and output folder all carry them.
    const std::string odd = "a;b [c]*?$x 'q' \"d\" \\e";
    const fs::path linux = LinuxCopy("linux " + odd);
    const fs::path windows = WindowsBuild();
    // WindowsBuild always uses the folder name "windows", so the odd name is given afterwards. The
    // old path in `windows` is not valid from here on.
    fs::rename(windows, mRoot / ("windows " + odd));
    const fs::path output = mRoot / ("out " + odd);
    ASSERT_EQ(
        Run(CORVANE_PACKAGE_SCRIPT,
            {"--output", output.string(), linux.string(), (mRoot / ("windows " + odd)).string()},
            mRoot),
        0)
        << mStderr;
    EXPECT_TRUE(IsExecutableFile(output / kPlugin / "corvane-remote"));
    EXPECT_TRUE(IsExecutableFile(output / kPlugin / "corvane-remote.exe"));
    const json manifest = json::parse(ReadBytes(output / kPlugin / "manifest.json"));
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"windows", "linux"}));
}

TEST_F(PackageTest, PackagesAnyPluginByItsIdentifier) {
    const fs::path counter = CORVANE_COUNTER_FOLDER;
    // The counter's folder and executable names both differ from the remote's, so a name fixed in
    // the script would show up here.
    const fs::path build = ReleaseCopyAt(counter, "corvane-counter", mRoot / "counter");
    const fs::path output = mRoot / "package";
    ASSERT_EQ(Run(CORVANE_PACKAGE_SCRIPT,
                  {"--plugin", "com.corvane.counter", "--output", output.string(), build.string()},
                  mRoot),
              0)
        << mStderr;
    const fs::path packaged = output / "com.corvane.counter.sdPlugin";
    EXPECT_EQ(FilesBelow(packaged), FilesBelow(counter));
    EXPECT_EQ(ReadBytes(packaged / "corvane-counter"), kElf);
    const json manifest = json::parse(ReadBytes(packaged / "manifest.json"));
    EXPECT_EQ(manifest["CodePathLin"], "corvane-counter");
    EXPECT_EQ(manifest["Actions"][0]["UUID"], "com.corvane.counter.count");
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"linux"}));
    // Named after the plugin's executable, as the remote's are.
    const std::string package = "corvane-counter-" + mLinuxManifest["Version"].get<std::string>();
    // The version in the name comes from the remote's manifest, so this holds as long as both
    // plugins carry the same version.
    EXPECT_TRUE(fs::exists(output / (package + ".zip")));
    EXPECT_EQ(FilesBelow(output / (package + "-debug")),
              (std::set<std::string>{"corvane-counter.debug"}));
    // The counter's package must not bring a folder for the remote along.
    EXPECT_FALSE(fs::exists(output / kPlugin));

    // Without --plugin, the remote's folder is the one looked for.
    EXPECT_EQ(Run(CORVANE_PACKAGE_SCRIPT, {"--output", output.string(), build.string()}, mRoot), 2);
    EXPECT_NE(Unwrapped(mStderr).find("holds no " + kPlugin + " folder"), std::string::npos)
        << mStderr;
}

TEST_F(PackageTest, ListsOnlyThePlatformsThatAreThere) {
    // A build folder without its executable is passed over and the run still succeeds, as long as
    // another one has something to package.
    ASSERT_EQ(Package({LinuxCopy("linux"), NotBuilt()}), 0) << mStderr;
    const json manifest = json::parse(ReadBytes(Packaged() / "manifest.json"));
    EXPECT_EQ(manifest["CodePathLin"], "corvane-remote");
    EXPECT_FALSE(manifest.contains("CodePathMac"));
    EXPECT_FALSE(manifest.contains("CodePathWin"));
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"linux"}));
    EXPECT_TRUE(fs::exists(Zip()));
}

TEST_F(PackageTest, RefusesWhatCannotBeOnePlugin) {
    // Complete for Windows apart from its version, so that the version is the one thing that can
    // clash with the Linux build.
    json older = mLinuxManifest;
    older["Version"] = "0.9.0";
    older["CodePathWin"] = "corvane-remote.exe";
    older["OS"].push_back({{"Platform", "windows"}});
    const fs::path linux = LinuxCopy("linux");
    const fs::path other = LinuxCopy("other");
    // Used for the build without debug information. Its version matches the Linux one, so the
    // missing .debug file is what gets it refused.
    json windows = mLinuxManifest;
    windows["CodePathWin"] = "corvane-remote.exe";
    const std::string notRelease =
        (mRoot / "debug").string() + " is no release build: it has no corvane-remote.exe.debug";
    // The two folders are named in the order in which they were given.
    const std::string twice =
        "Two builds for linux: " + linux.string() + " and " + other.string() + ".";
    // "one name for two platforms" puts a Mach-O header under the name that the Linux executable
    // has: the platforms differ, but both files would need the same place in the package.
    const struct {
        const char* name;
        std::vector<fs::path> builds;
        std::string message;
    } cases[] = {
        {"nothing built", {NotBuilt()}, "No built plugin executable"},
        {"two versions",
         {linux, FakeBuild("old", older, "corvane-remote.exe", "MZ")},
         "build them from the same sources"},
        {"one name for two platforms",
         {linux,
          FakeBuild("mac", mLinuxManifest, "corvane-remote", std::string("\xcf\xfa\xed\xfe", 4))},
         "both named corvane-remote"},
        {"two builds of one platform", {linux, other}, twice},
        {"a build that is not for release",
         {linux, FakeBuild("debug", windows, "corvane-remote.exe", kPe, false)},
         notRelease},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NE(Package(test.builds), 0);
        EXPECT_NE(Unwrapped(mStderr).find(test.message), std::string::npos) << mStderr;
        // Holds for each row in turn, since no earlier row may leave the folder behind either.
        EXPECT_FALSE(fs::exists(mRoot / "package")) << "a failed run leaves no output folder";
    }
}

TEST_F(PackageTest, ArgumentsAreCheckedBeforeAnythingIsTouched) {
    LinuxCopy("a");
    // A build folder that is itself named like the plugin folder. With "nested" as output, the
    // package would go to nested/com.corvane.remote.sdPlugin, which is this build.
    LinuxCopy("nested/" + kPlugin);
    fs::create_directories(mRoot / "empty");
    WriteBytes(mRoot / "file", "not a folder");
    // The target is relative to the link's own folder, so link/out means a/out and lies inside the
    // build folder.
    fs::create_directory_symlink("a", mRoot / "link");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"output is the build folder", {"--output", "a", "a"}, "a is, or is inside, the build"},
        {"output inside the build folder",
         {"--output", "a/" + kPlugin, "a"},
         "is, or is inside, the build folder"},
        {"output inside it through a link", {"a", "--output", "link/out"}, "is, or is inside"},
        {"output already the package's place of a build",
         {"--output", "nested", "nested/" + kPlugin},
         "package would replace the build folder"},
        {"build folder missing", {"a", "missing"}, "missing is not a build folder"},
        {"folder without a plugin folder", {"a", "empty"}, "empty is not a build folder"},
        {"file for a build folder", {"file"}, "file is not a build folder"},
        {"output is a file", {"--output", "file", "a"}, "file is not a folder"},
        {"output without its folder", {"a", "--output"}, "--output needs a folder"},
        {"output twice", {"--output", "p", "--output", "q", "a"}, "--output is given twice"},
        {"unknown option", {"--frobnicate", "a"}, "unknown option --frobnicate"},
        {"another plugin's folder missing",
         {"--plugin", "com.corvane.counter", "a"},
         "a is not a build folder: it holds no com.corvane.counter.sdPlugin folder"},
        {"identifier without its value",
         {"a", "--plugin"},
         "--plugin needs the plugin's identifier"},
        {"identifier twice",
         {"--plugin", "com.corvane.remote", "--plugin=com.corvane.remote", "a"},
         "--plugin is given twice"},
        {"a path for an identifier",
         {"--plugin", "../com.corvane.remote", "a"},
         "\"../com.corvane.remote\" is no plugin identifier"},
        {"an identifier of one part",
         {"--plugin=remote", "a"},
         "\"remote\" is no plugin identifier"},
    };
    // One snapshot serves all rows, so whatever they need has to be made before this line.
    const auto before = Tree(mRoot);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Wrong arguments end with status 2 and the usage text, which keeps them apart from other
        // failures.
        EXPECT_EQ(Run(CORVANE_PACKAGE_SCRIPT, test.arguments, mRoot), 2) << mStderr;
        EXPECT_NE(Unwrapped(mStderr).find(test.message), std::string::npos) << mStderr;
        EXPECT_NE(mStderr.find("usage: "), std::string::npos) << mStderr;
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
        // complete trees.
        EXPECT_TRUE(Tree(mRoot) == before) << "something changed";
    }
}

TEST_F(PackageTest, TheDefaultBuildFoldersAreNeverTheOutput) {
    const fs::path project = ProjectCopy();
    const fs::path script = project / "scripts" / "package.sh";
    const auto before = Tree(project);
    // A second snapshot of the build alone. The last run below adds build/package to the project,
    // after which `before` can no longer match.
    const auto build = Tree(project / "build" / "release");
    // The refused folders need not exist: build/windows-release and build/asan are not there, yet
    // they are turned down as build folders of presets. "build/x/.." has to be recognised as build
    // although there is no build/x.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {"defaults", {"--output", "build/release"}, "is, or is inside, the build folder"},
        {"named", {"--output", "build/release", "build/release"}, "is, or is inside, the build"},
        {"inside", {"--output", "build/release/" + kPlugin}, "is, or is inside, the build"},
        {"build/ itself", {"--output", "build"}, "is build/, where a later run would take"},
        {"build/ itself, written otherwise", {"--output", "build/x/.."}, "is build/"},
        {"a preset's folder not built yet",
         {"--output", "build/windows-release"},
         "is, or is inside, the build folder of a preset"},
        {"inside a preset's folder", {"--output", "build/asan/p"}, "the build folder of a preset"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Run(script, test.arguments, project), 2) << mStderr;
        EXPECT_NE(Unwrapped(mStderr).find(test.message), std::string::npos) << mStderr;
        EXPECT_TRUE(Tree(project) == before) << "something changed";
    }

    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        EXPECT_EQ(Run(script, {"build/release", help}, project), 0) << mStderr;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the output begins with "usage: ".
        EXPECT_EQ(mStdout.rfind("usage: ", 0), 0u) << mStdout;
        EXPECT_TRUE(Tree(project) == before) << "something changed";
    }

    // The defaults that are there are packaged (build/windows-release is not).
    ASSERT_EQ(Run(script, {}, project), 0) << mStderr;
    // Without arguments the package goes to build/package, beside the build folders and not inside
    // one.
    EXPECT_EQ(FilesBelow(project / "build" / "package" / kPlugin),
              FilesBelow(kLinuxBuild / kPlugin));
    EXPECT_TRUE(Tree(project / "build" / "release") == build) << "the build changed";
}

TEST_F(PackageTest, OptionsGoAnywhere) {
    LinuxCopy("a");
    // The option stands between two build folders, one relative and one absolute, and both must be
    // taken.
    ASSERT_EQ(Run(CORVANE_PACKAGE_SCRIPT, {"a", "--output", "out", WindowsBuild().string()}, mRoot),
              0)
        << mStderr;
    EXPECT_TRUE(IsExecutableFile(mRoot / "out" / kPlugin / "corvane-remote.exe"));
    EXPECT_TRUE(IsExecutableFile(mRoot / "out" / kPlugin / "corvane-remote"));
    // What follows "--" is a build folder, whatever it looks like.
    ASSERT_EQ(Run(CORVANE_PACKAGE_SCRIPT, {"--output", "other", "--", "a"}, mRoot), 0) << mStderr;
    EXPECT_TRUE(IsExecutableFile(mRoot / "other" / kPlugin / "corvane-remote"));
}

TEST_F(PackageTest, AFailedRunLeavesTheOutputAsItWas) {
    LinuxCopy("a");
    ASSERT_EQ(Package({mRoot / "a", WindowsBuild()}), 0) << mStderr;
    // A file the script did not make. It is part of the snapshot, so a failed run that cleared the
    // folder would be noticed.
    WriteBytes(mRoot / "package" / "notes.txt", "kept");
    const auto before = Tree(mRoot / "package");

    json unlisted = mLinuxManifest;  // names a Windows executable, lists no Windows
    unlisted["CodePathWin"] = "corvane-remote.exe";
    unlisted["OS"] = json::array({{{"Platform", "linux"}}});
    // Copied from `unlisted`, so it fails to list Windows as well. The message expected for it is
    // about the version, which shows that versions are compared first.
    json older = unlisted;
    older["Version"] = "0.9.0";
    const struct {
        const char* name;
        fs::path build;
        const char* message;
    } cases[] = {
        {"found while checking", FakeBuild("old", older, "corvane-remote.exe", "MZ"),
         "build them from the same sources"},
        {"found while assembling", FakeBuild("unlisted", unlisted, "corvane-remote.exe", "MZ"),
         "does not list windows"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The good Linux build comes along each time, so the failure is due to the second folder.
        EXPECT_NE(Package({mRoot / "a", test.build}), 0);
        EXPECT_NE(Unwrapped(mStderr).find(test.message), std::string::npos) << mStderr;
        EXPECT_TRUE(Tree(mRoot / "package") == before) << "the output changed";
    }
}

/// A stand-in for Apple's codesign, first on the search path: it writes each call's arguments,
/// one a line, and a "==" line to `log`, and fails the verification when told to.
ChildProcess::Options FakeCodesign(const fs::path& folder, const fs::path& log, bool verifies,
                                   const std::string& identity) {
    fs::create_directories(folder);
    // printf repeats its format for each argument, "==" being the last, and appending keeps
    // successive calls in one log. Without `verifies`, the closing test becomes the exit status: 1
    // when the first argument is --verify, 0 for a signing call, which starts with --force.
    WriteBytes(folder / "codesign", "#!/bin/sh\nprintf '%s\\n' \"$@\" == >> '" + log.string() +
                                        "'\n" + (verifies ? "" : "[ \"$1\" != --verify ]\n"));
    fs::permissions(folder / "codesign", fs::perms::owner_all);
    ChildProcess::Options options;
    // The folder goes in front, so this codesign is found before a real one, while the rest of the
    // path still supplies the tools the script needs. An empty identity asks for the default
    // signature.
    options.environment = {{"PATH", folder.string() + ":" + std::getenv("PATH")},
                           {"CORVANE_SIGN_IDENTITY", identity}};
    return options;
}

TEST_F(PackageTest, SignsTheMacExecutableAndVerifiesTheSignature) {
    const struct {
        const char* name;
        std::string identity;
        const char* signing;  // codesign's arguments before the file
    } cases[] = {
        {"ad hoc by default", "", "--force\n--sign\n-\n"},
        {"a Developer ID with the hardened runtime",
         "Developer ID Application: Corvane (AB12CD34EF)",
         "--force\n--sign\nDeveloper ID Application: Corvane (AB12CD34EF)\n--options\nruntime\n"
         "--timestamp\n"},
    };
    // Made once for both rows; the second run replaces the first one's package.
    const fs::path build = MacBuild();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path log = mRoot / (std::string(test.name) + ".log");
        ASSERT_EQ(Package({build}, FakeCodesign(mRoot / "bin", log, true, test.identity)), 0)
            << mStderr;
        const std::string executable = (Packaged() / "corvane-remote").string();
        // Two calls are expected, signing and then verifying, each ended by "==". For the ad hoc
        // row the log reads --force, --sign, -, the file, ==, then --verify, --strict,
        // --verbose=2, the file, ==.
        std::string calls = test.signing;
        calls += executable + "\n==\n";
        calls += "--verify\n--strict\n--verbose=2\n" + executable + "\n==\n";
        // Signed where it is assembled (through a link of a plain name, for CMake), before it
        // takes the place of an earlier package.
        EXPECT_EQ(std::regex_replace(ReadBytes(log),
                                     std::regex("/[^\n]*/corvane-package\\.[^/]+/staging"),
                                     (mRoot / "package").string()),
                  calls);
        EXPECT_NE(Unwrapped(mStdout).find("signature verified"), std::string::npos) << mStdout;
        EXPECT_TRUE(fs::exists(Zip()));
    }
}

TEST_F(PackageTest, SignatureThatDoesNotVerifyStopsThePackage) {
    const fs::path build = MacBuild();
    EXPECT_NE(Package({build}, FakeCodesign(mRoot / "bin", mRoot / "log", false, "")), 0);
    EXPECT_NE(Unwrapped(mStderr).find("does not verify"), std::string::npos) << mStderr;
    EXPECT_FALSE(fs::exists(Zip()));
}

TEST_F(PackageTest, WithoutCodesignSaysInOneLineThatItSkippedSigning) {
    ChildProcess which("/bin/sh", {"-c", "command -v codesign"});
    // "command -v" ends with 0 when the shell finds the program. The lines expected below appear
    // just where it is absent.
    if (which.WaitForExit(std::chrono::seconds(10)) == 0) {
        GTEST_SKIP() << "codesign is here: " << which.Stdout();
    }
    ASSERT_EQ(Package({LinuxCopy("linux")}), 0) << mStderr;
    EXPECT_EQ(mStdout.find("codesign"), std::string::npos) << mStdout;  // nothing to sign

    ASSERT_EQ(Package({MacBuild()}), 0) << mStderr;
    const std::string line = "-- codesign not found: skipped signing " + kPlugin +
                             "/corvane-remote (sign it on a Mac)\n";
    const std::size_t found = mStdout.find(line);
    EXPECT_NE(found, std::string::npos) << mStdout;
    // "codesign" starts 3 characters into the line, after "-- ". Its last occurrence being there
    // means that nothing later in the output names it again.
    EXPECT_EQ(mStdout.rfind("codesign"), found + 3) << mStdout;  // that line alone
    // Without signing, the executable must reach the package byte for byte.
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote"),
              std::string("\xcf\xfa\xed\xfe\x0c\0\0\x01", 8));
}

}  // namespace
