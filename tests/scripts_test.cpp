#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/TemporaryFolder.h"
#include "remote/RemoteConfig.h"
#include "support/FolderFiles.h"

namespace {

namespace fs = std::filesystem;

/// Every script a user runs: the .sh files in scripts/ and its folders, the shared library
/// (sourced, never run) left out.
std::vector<fs::path> Scripts(const fs::path& scripts) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(scripts)) {
        if (entry.path().extension() == ".sh" && entry.path().parent_path().filename() != "lib") {
            found.push_back(fs::relative(entry.path(), scripts.parent_path()));
        }
    }
    return found;
}

/// A project folder holding a copy of scripts/ only: a script that went on to build would find
/// nothing to build, and whatever it made would show in the folder.
class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(CORVANE_SOURCE_DIR) / "scripts", mProject / "scripts",
                 fs::copy_options::recursive);
        mFiles = FilesBelow(mProject);
    }

    /// Runs `script` with `arguments`, bounded by a second; its exit status, -1 when it ran longer.
    int Run(const fs::path& script, const std::vector<std::string>& arguments) {
        ChildProcess::Options inProject;
        inProject.workingDirectory = mProject.string();
        ChildProcess run((mProject / script).string(), arguments, inProject);
        const auto status = run.WaitForExit(std::chrono::seconds(1));
        mStdout = run.Stdout();
        mStderr = run.Stderr();
        return status.value_or(-1);
    }

    TemporaryFolder mFolder;
    fs::path mProject = mFolder.Path();
    std::set<std::string> mFiles;
    std::string mStdout;
    std::string mStderr;
};

TEST_F(ScriptsTest, EveryScriptAnswersHelpAtOnceAndRefusesAnUnknownOption) {
    const std::vector<fs::path> scripts = Scripts(mProject / "scripts");
    ASSERT_GE(scripts.size(), 2u) << "no scripts found in " << mProject;
    for (const fs::path& script : scripts) {
        for (const char* help : {"-h", "--help"}) {
            SCOPED_TRACE(script.string() + " " + help);
            EXPECT_EQ(Run(script, {help}), 0) << mStderr;
            EXPECT_EQ(mStdout.rfind("usage: ", 0), 0u) << mStdout;
            EXPECT_EQ(FilesBelow(mProject), mFiles) << "it made something";
            EXPECT_FALSE(fs::exists(mProject / "build")) << "it began a build";
        }
        SCOPED_TRACE(script.string() + " --no-such-option");
        EXPECT_EQ(Run(script, {"--no-such-option"}), 2) << mStdout << mStderr;
        EXPECT_NE(mStderr.find("--no-such-option"), std::string::npos) << mStderr;
        EXPECT_FALSE(fs::exists(mProject / "build")) << "it began a build";
    }
}

/// The exit status and output of `commands` run by bash with scripts/lib/setup.sh sourced
/// (its path in $0), within a second; `path` goes in front of the search path.
struct SetupRun {
    int status;
    std::string output;
};
SetupRun RunSetup(const std::string& commands, const std::string& path = "") {
    ChildProcess::Options options;
    if (!path.empty()) {
        options.environment.emplace_back("PATH", path + ":" + std::getenv("PATH"));
    }
    ChildProcess run("/bin/bash",
                     {"-c", "source \"$0\"; " + commands,
                      std::string(CORVANE_SOURCE_DIR) + "/scripts/lib/setup.sh"},
                     options);
    const auto status = run.WaitForExit(std::chrono::seconds(1));
    return {status.value_or(-1), run.Stdout() + run.Stderr()};
}

/// A command that says whether it finds the companion's port taken.
constexpr const char* kPortCheck =
    "bash -c 'source \"$0\"; companion_port_taken && echo taken || echo free' \"$0\"";

// The demo and the suites need the companion's port: a Corvane application holding it, on a
// machine that lets no program make a namespace of its own, is named at once with what to do,
// before anything is built (require_companion_port) and where the work would start
// (with_own_companion_port, through an own_network that cannot make one).
TEST(CompanionPortScripts, WithoutANamespaceATakenPortStopsAtOnceAndAFreeOneIsUsed) {
    TemporaryFolder noNamespace;  // an unshare that cannot make one either
    fs::permissions(noNamespace.Write("unshare", "#!/bin/sh\nexit 1\n"), fs::perms::owner_all);
    const struct {
        const char* name;
        std::string commands;
    } checks[] = {
        {"before the build", std::string("require_companion_port; ") + kPortCheck},
        {"where the work starts", std::string("with_own_companion_port false ") + kPortCheck},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        {
            DatagramReceiver application(corvane::kCompanionPort);
            const SetupRun taken = RunSetup(check.commands, noNamespace.Path());
            EXPECT_EQ(taken.status, 1) << taken.output;
            for (const char* part : {"UDP port 32132 is taken by another program",
                                     "Quit that program, or run this as root"}) {
                EXPECT_NE(taken.output.find(part), std::string::npos) << part << " in\n"
                                                                      << taken.output;
            }
            EXPECT_EQ(taken.output.find("taken\n"), std::string::npos) << "the command ran";
        }
        const SetupRun free = RunSetup(check.commands, noNamespace.Path());
        EXPECT_EQ(free.status, 0) << free.output;
        EXPECT_EQ(free.output, "free\n");
    }
}

TEST(CompanionPortScripts, WithANamespaceTheCommandHasAPortOfItsOwn) {
    if (std::string(CORVANE_OWN_NETWORK_PATH).empty()) {
        GTEST_SKIP() << "this machine lets no program make a network namespace";
    }
    DatagramReceiver application(corvane::kCompanionPort);
    const SetupRun run = RunSetup(std::string("with_own_companion_port ") +
                                  CORVANE_OWN_NETWORK_PATH + " " + kPortCheck);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "free\n");
}

// Make builds one target at a time unless told otherwise: the build commands the README gives
// (and every other build preset) must use several processors without a -j of their own.
TEST(BuildPresets, EveryBuildPresetTheReadmeNamesBuildsInParallel) {
    const fs::path source = CORVANE_SOURCE_DIR;
    std::ifstream presetsFile(source / "CMakePresets.json");
    const auto presets = nlohmann::json::parse(presetsFile);
    std::ifstream readmeFile(source / "README.md");
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)),
                             std::istreambuf_iterator<char>());

    std::set<std::string> named;
    const std::regex build(R"(cmake --build --preset ([a-z0-9_-]+))");
    for (auto match = std::sregex_iterator(readme.begin(), readme.end(), build);
         match != std::sregex_iterator(); ++match) {
        named.insert((*match)[1]);
    }
    for (const char* preset : {"default", "windows", "release-plugin", "windows-release"}) {
        EXPECT_EQ(named.count(preset), 1u) << "the README names no build of " << preset;
    }
    std::set<std::string> parallel;
    for (const auto& preset : presets.at("buildPresets")) {
        SCOPED_TRACE(preset.dump());
        EXPECT_GE(preset.value("jobs", 1), 4);
        parallel.insert(preset.at("name").get<std::string>());
    }
    for (const std::string& preset : named) {
        EXPECT_EQ(parallel.count(preset), 1u) << preset << " is not a build preset";
    }
}

}  // namespace
