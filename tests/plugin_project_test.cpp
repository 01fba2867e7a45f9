#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/FileContent.h"
#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"
#include "support/CMakeMessage.h"
#include "support/FolderFiles.h"

// A plugin's own project outside this tree (tests/support/plugin_project), copied into an empty
// folder and built on the plumbing as its author would: added as a subfolder, and installed and
// found. Each build compiles what it needs afresh (the compiler cache makes it quick).

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kPlugin = "org.sample.hello.sdPlugin";
const std::string kExecutable = "hello-plugin";
constexpr std::chrono::minutes kBuildLimit{5};

std::string ReadBytes(const fs::path& path) {
    return FileContent::Read(path.string()).value_or("");
}

/// The PNG image's width from its header (it is square when the build has checked it), or 0
/// when it is no PNG.
unsigned PngWidth(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return 0;
    }
    unsigned width = 0;
    for (std::size_t i = 16; i < 20; ++i) {
        width = width << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return width;
}

class PluginProjectTest : public ::testing::Test {
protected:
    /// Runs `program` with `arguments` in the scratch folder; its exit status, and its output in
    /// mOutput.
    std::optional<int> Run(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcess::Options options;
        options.workingDirectory = mRoot.string();
        ChildProcess run(program, arguments, options);
        const auto status = run.WaitForExit(kBuildLimit);
        mOutput = run.Stdout() + run.Stderr();
        return status;
    }

    void SetUp() override {
        fs::copy(CORVANE_SOURCE_DIR "/tests/support/plugin_project", mProject,
                 fs::copy_options::recursive);
    }

    /// Configures the project with `definitions` into `build`; its exit status.
    std::optional<int> Configure(const fs::path& build,
                                 const std::vector<std::string>& definitions) {
        std::vector<std::string> configure = {"-S", mProject.string(), "-B", build.string()};
        configure.insert(configure.end(), definitions.begin(), definitions.end());
        return Run(CORVANE_CMAKE_COMMAND, configure);
    }

    /// Configures the project with `definitions` into `build` and builds it; false with the
    /// output when a step fails.
    ::testing::AssertionResult Build(const fs::path& build,
                                     const std::vector<std::string>& definitions) {
        if (Configure(build, definitions) != 0) {
            return ::testing::AssertionFailure() << "configuring failed:\n" << mOutput;
        }
        if (Run(CORVANE_CMAKE_COMMAND, {"--build", build.string(), "-j", "4"}) != 0) {
            return ::testing::AssertionFailure() << "building failed:\n" << mOutput;
        }
        return ::testing::AssertionSuccess();
    }

    /// Expects the plugin folder built in `build` to hold what the project's table and drawings
    /// describe, and the plugin to answer a press in the host simulator.
    void ExpectPluginFolder(const fs::path& build) {
        const fs::path folder = build / kPlugin;
        const json manifest = json::parse(ReadBytes(folder / "manifest.json"));
        EXPECT_EQ(manifest["Name"], "Hello");
        EXPECT_EQ(manifest["Author"], "A plugin author");
        EXPECT_EQ(manifest["Category"], "Hello");
        EXPECT_EQ(manifest["Version"], "0.3.0");
        EXPECT_EQ(manifest["CodePathLin"], kExecutable);
        EXPECT_EQ(manifest["Actions"],
                  json::parse(R"([{"Controllers": ["Keypad"], "Icon": "images/actions/wave",
                                  "Name": "Wave", "States": [{"Image": "images/keys/wave"}],
                                  "Tooltip": "Shows a check mark",
                                  "UUID": "org.sample.hello.wave"}])"));
        const json french = json::parse(ReadBytes(folder / "fr.json"));
        EXPECT_EQ(french["Description"], "R\xc3\xa9pond \xc3\xa0 chaque appui");
        EXPECT_EQ(french["Localization"]["Wave"], "Salut");
        const struct {
            const char* image;
            unsigned width;
        } images[] = {{"images/plugin.png", 256},
                      {"images/plugin@2x.png", 512},
                      {"images/keys/wave.png", 72},
                      {"images/keys/wave@2x.png", 144}};
        for (const auto& image : images) {
            EXPECT_EQ(PngWidth(ReadBytes(folder / image.image)), image.width) << image.image;
        }
        EXPECT_EQ(ReadBytes(folder / "images/actions/wave.svg"),
                  ReadBytes(mProject / "images/actions/wave.svg"));
        EXPECT_TRUE(IsExecutableFile(folder / kExecutable));

        const fs::path script = mRoot / "press.sim";
        std::ofstream(script) << "press org.sample.hello.wave k1\nexpect showOk k1\n";
        EXPECT_EQ(Run(CORVANE_HOST_SIM_PATH,
                      {"--script", script.string(), (folder / kExecutable).string()}),
                  0)
            << mOutput;
    }

    /// Expects `cmake --install` of `build` to install the plugin folder as it is, and nothing
    /// else.
    void ExpectInstallOfThePluginAlone(const fs::path& build) {
        const fs::path prefix = mRoot / ("installed-" + build.filename().string());
        ASSERT_EQ(
            Run(CORVANE_CMAKE_COMMAND, {"--install", build.string(), "--prefix", prefix.string()}),
            0)
            << mOutput;
        std::set<std::string> top;
        for (const auto& entry : fs::directory_iterator(prefix)) {
            top.insert(entry.path().filename().string());
        }
        EXPECT_EQ(top, std::set<std::string>{kPlugin});
        EXPECT_EQ(FilesBelow(prefix / kPlugin), FilesBelow(build / kPlugin));
    }

    TemporaryFolder mScratch;
    fs::path mRoot = fs::u8path(mScratch.Path());
    fs::path mProject = mRoot / "project";
    std::string mOutput;
};

TEST_F(PluginProjectTest, BuildsOnThePlumbingAddedAsASubfolder) {
    const fs::path build = mRoot / "build";
    ASSERT_TRUE(Build(build, {"-DCORVANE_REMOTE_SOURCE=" CORVANE_SOURCE_DIR}));
    ExpectPluginFolder(build);
    // The plumbing's project builds nothing of the remote's beside it.
    EXPECT_FALSE(fs::exists(build / "corvane-remote" / "com.corvane.remote.sdPlugin"));
    ExpectInstallOfThePluginAlone(build);
}

TEST_F(PluginProjectTest, AMissingDrawingStopsTheConfigurationWithItsName) {
    fs::remove(mProject / "images" / "category.svg");
    EXPECT_NE(Configure(mRoot / "build", {"-DCORVANE_REMOTE_SOURCE=" CORVANE_SOURCE_DIR}), 0);
    EXPECT_NE(Unwrapped(mOutput).find("images/category.svg: is missing"), std::string::npos)
        << mOutput;
}

TEST_F(PluginProjectTest, BuildsOnTheInstalledPlumbingAndPackagesItsReleaseBuild) {
    const fs::path plumbing = mRoot / "plumbing";
    ASSERT_EQ(Run(CORVANE_CMAKE_COMMAND, {"--install", CORVANE_BINARY_DIR, "--component",
                                          "plumbing", "--prefix", plumbing.string()}),
              0)
        << mOutput;
    EXPECT_FALSE(fs::exists(plumbing / "com.corvane.remote.sdPlugin"));

    const fs::path build = mRoot / "release";
    ASSERT_TRUE(Build(build, {"-DCMAKE_PREFIX_PATH=" + plumbing.string(),
                              "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g"}));
    ExpectPluginFolder(build);
    // What ships is stripped, linked to its debug information beside the folder.
    const std::string shipped = ReadBytes(build / kPlugin / kExecutable);
    EXPECT_EQ(shipped.find(".debug_info"), std::string::npos);
    EXPECT_NE(shipped.find(".gnu_debuglink"), std::string::npos);
    EXPECT_NE(ReadBytes(build / (kExecutable + ".debug")).find(".debug_info"), std::string::npos);
    ExpectInstallOfThePluginAlone(build);

    const fs::path output = mRoot / "package";
    ASSERT_EQ(Run(CORVANE_SOURCE_DIR "/scripts/package.sh",
                  {"--plugin", "org.sample.hello", "--output", output.string(), build.string()}),
              0)
        << mOutput;
    EXPECT_EQ(FilesBelow(output / kPlugin), FilesBelow(build / kPlugin));
    EXPECT_TRUE(fs::exists(output / "hello-plugin-0.3.0.zip"));
    EXPECT_EQ(FilesBelow(output / "hello-plugin-0.3.0-debug"),
              std::set<std::string>{"hello-plugin.debug"});
}

}  // namespace
