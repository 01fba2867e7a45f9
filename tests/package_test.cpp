#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "support/FolderFiles.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

/// `text` with every run of white space as one space: CMake wraps its messages wherever the
/// paths in them put the line ends.
std::string Unwrapped(const std::string& text) {
    std::string result;
    for (const char character : text) {
        const bool space = std::isspace(static_cast<unsigned char>(character)) != 0;
        if (!space) {
            result.push_back(character);
        } else if (result.empty() || result.back() != ' ') {
            result.push_back(' ');
        }
    }
    return result;
}

const fs::path kLinuxBuild = CORVANE_BINARY_DIR;
const std::string kPlugin = "com.corvane.remote.sdPlugin";

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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
        char pattern[] = "/tmp/corvane-package-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        mLinuxManifest = json::parse(ReadBytes(kLinuxBuild / kPlugin / "manifest.json"));
    }
    void TearDown() override { fs::remove_all(mRoot); }

    /// A build folder for another platform: the Linux build's folder with `manifest` and an
    /// executable `name` starting with `bytes`.
    fs::path FakeBuild(const std::string& build, const json& manifest, const std::string& name,
                       const std::string& bytes) {
        const fs::path folder = mRoot / build / kPlugin;
        fs::create_directories(folder);
        fs::copy(kLinuxBuild / kPlugin / "images", folder / "images", fs::copy_options::recursive);
        WriteBytes(folder / "manifest.json", manifest.dump(4));
        WriteBytes(folder / name, bytes);
        fs::permissions(folder / name, fs::perms::owner_exec, fs::perm_options::add);
        return mRoot / build;
    }

    fs::path WindowsBuild() {
        json manifest = mLinuxManifest;
        manifest["CodePathWin"] = "corvane-remote.exe";
        manifest["OS"].push_back({{"Platform", "windows"}, {"MinimumVersion", "10"}});
        return FakeBuild("windows", manifest, "corvane-remote.exe", std::string("MZ\x90\0", 4));
    }

    /// A build folder for macOS alone, its executable a Mach-O header.
    fs::path MacBuild() {
        json manifest = mLinuxManifest;
        manifest.erase("CodePathLin");
        manifest["CodePathMac"] = "corvane-remote";
        manifest["OS"] = json::array({{{"Platform", "mac"}, {"MinimumVersion", "10.15"}}});
        return FakeBuild("mac", manifest, "corvane-remote",
                         std::string("\xcf\xfa\xed\xfe\x0c\0\0\x01", 8));
    }

    /// Runs the script on `builds`; its exit status.
    int Package(const std::vector<fs::path>& builds, const ChildProcess::Options& options = {}) {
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
    fs::path Zip() const {
        return mRoot / "package" /
               ("corvane-remote-" + mLinuxManifest["Version"].get<std::string>() + ".zip");
    }

    fs::path mRoot;
    json mLinuxManifest;
    std::string mStdout;
    std::string mStderr;
};

TEST_F(PackageTest, HoldsEveryPlatformBuiltAndNamesEach) {
    ASSERT_EQ(Package({kLinuxBuild, WindowsBuild()}), 0) << mStderr;

    std::set<std::string> expected = FilesBelow(kLinuxBuild / kPlugin);
    expected.insert("corvane-remote.exe");
    EXPECT_EQ(FilesBelow(Packaged()), expected);
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote"),
              ReadBytes(kLinuxBuild / kPlugin / "corvane-remote"));
    EXPECT_TRUE(IsExecutableFile(Packaged() / "corvane-remote"));
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote.exe"), std::string("MZ\x90\0", 4));

    const json manifest = json::parse(ReadBytes(Packaged() / "manifest.json"));
    EXPECT_EQ(manifest["CodePathLin"], "corvane-remote");
    EXPECT_EQ(manifest["CodePathWin"], "corvane-remote.exe");
    EXPECT_FALSE(manifest.contains("CodePathMac"));  // no macOS executable here
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"windows", "linux"}));
    for (const json& system : manifest["OS"]) {
        if (system["Platform"] == "windows") {
            EXPECT_EQ(system["MinimumVersion"], "10");
        }
    }
    for (const char* member : {"Actions", "Name", "Version", "SDKVersion", "Icon", "Software"}) {
        EXPECT_EQ(manifest[member], mLinuxManifest[member]) << member;
    }

    // The zip holds the folder as it is, run bits included.
    const fs::path unpacked = mRoot / "unpacked";
    fs::create_directories(unpacked);
    ChildProcess::Options inUnpacked;
    inUnpacked.workingDirectory = unpacked.string();
    ChildProcess unzip(CORVANE_CMAKE_COMMAND, {"-E", "tar", "xf", Zip().string()}, inUnpacked);
    ASSERT_EQ(unzip.WaitForExit(std::chrono::seconds(60)), 0) << unzip.Stderr();
    EXPECT_EQ(FilesBelow(unpacked / kPlugin), expected);
    EXPECT_EQ(ReadBytes(unpacked / kPlugin / "manifest.json"),
              ReadBytes(Packaged() / "manifest.json"));
    EXPECT_TRUE(IsExecutableFile(unpacked / kPlugin / "corvane-remote"));
}

TEST_F(PackageTest, ListsOnlyThePlatformsThatAreThere) {
    ASSERT_EQ(Package({kLinuxBuild, mRoot / "not-built"}), 0) << mStderr;
    const json manifest = json::parse(ReadBytes(Packaged() / "manifest.json"));
    EXPECT_EQ(manifest["CodePathLin"], "corvane-remote");
    EXPECT_FALSE(manifest.contains("CodePathMac"));
    EXPECT_FALSE(manifest.contains("CodePathWin"));
    EXPECT_EQ(Platforms(manifest), (std::set<std::string>{"linux"}));
    EXPECT_TRUE(fs::exists(Zip()));
}

TEST_F(PackageTest, RefusesWhatCannotBeOnePlugin) {
    json older = mLinuxManifest;
    older["Version"] = "0.9.0";
    older["CodePathWin"] = "corvane-remote.exe";
    older["OS"].push_back({{"Platform", "windows"}});
    const struct {
        const char* name;
        std::vector<fs::path> builds;
        const char* message;
    } cases[] = {
        {"nothing built", {mRoot / "not-built"}, "No built plugin executable"},
        {"two versions",
         {kLinuxBuild, FakeBuild("old", older, "corvane-remote.exe", "MZ")},
         "build them from the same sources"},
        {"one name for two platforms",
         {kLinuxBuild,
          FakeBuild("mac", mLinuxManifest, "corvane-remote", std::string("\xcf\xfa\xed\xfe", 4))},
         "both named corvane-remote"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NE(Package(test.builds), 0);
        EXPECT_NE(Unwrapped(mStderr).find(test.message), std::string::npos) << mStderr;
    }
}

/// A stand-in for Apple's codesign, first on the search path: it writes each call's arguments,
/// one a line, and a "==" line to `log`, and fails the verification when told to.
ChildProcess::Options FakeCodesign(const fs::path& folder, const fs::path& log, bool verifies,
                                   const std::string& identity) {
    fs::create_directories(folder);
    WriteBytes(folder / "codesign", "#!/bin/sh\nprintf '%s\\n' \"$@\" == >> '" + log.string() +
                                        "'\n" + (verifies ? "" : "[ \"$1\" != --verify ]\n"));
    fs::permissions(folder / "codesign", fs::perms::owner_all);
    ChildProcess::Options options;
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
    const fs::path build = MacBuild();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path log = mRoot / (std::string(test.name) + ".log");
        ASSERT_EQ(Package({build}, FakeCodesign(mRoot / "bin", log, true, test.identity)), 0)
            << mStderr;
        const std::string executable = (Packaged() / "corvane-remote").string();
        std::string calls = test.signing;
        calls += executable + "\n==\n";
        calls += "--verify\n--strict\n--verbose=2\n" + executable + "\n==\n";
        EXPECT_EQ(ReadBytes(log), calls);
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
    if (which.WaitForExit(std::chrono::seconds(10)) == 0) {
        GTEST_SKIP() << "codesign is here: " << which.Stdout();
    }
    ASSERT_EQ(Package({kLinuxBuild}), 0) << mStderr;
    EXPECT_EQ(mStdout.find("codesign"), std::string::npos) << mStdout;  // nothing to sign

    ASSERT_EQ(Package({MacBuild()}), 0) << mStderr;
    const std::string line = "-- codesign not found: skipped signing " +
                             (Packaged() / "corvane-remote").string() + " (sign it on a Mac)\n";
    const std::size_t found = mStdout.find(line);
    EXPECT_NE(found, std::string::npos) << mStdout;
    EXPECT_EQ(mStdout.rfind("codesign"), found + 3) << mStdout;  // that line alone
    EXPECT_EQ(ReadBytes(Packaged() / "corvane-remote"),
              std::string("\xcf\xfa\xed\xfe\x0c\0\0\x01", 8));
}

}  // namespace
