#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"
#include "support/FolderFiles.h"

namespace {

namespace fs = std::filesystem;

/// What `tool` prints on its standard output; a run that fails fails the test.
std::string Output(const std::string& tool, const std::vector<std::string>& arguments) {
    ChildProcess run(tool, arguments);
    EXPECT_EQ(run.WaitForExit(std::chrono::seconds(60)), 0) << run.Stderr();
    return run.Stdout();
}

/// The section headers of an ELF file, as readelf lists them.
std::string Sections(const fs::path& file) {
    return Output(CORVANE_READELF, {"--section-headers", "--wide", file.string()});
}

/// A release build's split: the executable it ships and its debug information beside, made here
/// from an executable built with debug information (corvane-listen of this build).
class SplitDebugInfoTest : public ::testing::Test {
protected:
    int Split(const std::string& executable) {
        ChildProcess split(CORVANE_CMAKE_COMMAND,
                           {std::string("-DOBJCOPY=") + CORVANE_OBJCOPY,
                            "-DEXECUTABLE=" + executable, "-DSTRIPPED=" + Shipped().string(),
                            "-DDEBUG_FILE=" + Debug().string(), "-P", CORVANE_SPLIT_SCRIPT});
        const auto status = split.WaitForExit(std::chrono::seconds(60));
        mStderr = split.Stderr();
        return status.value_or(-1);
    }
    fs::path Shipped() const { return mFolder / "plugin" / "corvane-listen"; }
    fs::path Debug() const { return mFolder / "corvane-listen.debug"; }

    TemporaryFolder mScratch;
    fs::path mFolder = mScratch.Path();
    std::string mStderr;
};

TEST_F(SplitDebugInfoTest, ShipsWithoutDebugInformationAndLinksTheFileThatHasIt) {
    fs::create_directories(Shipped().parent_path());
    ASSERT_NE(Sections(CORVANE_LISTEN_PATH).find(" .debug_info "), std::string::npos)
        << "the input has no debug information to split off";
    ASSERT_EQ(Split(CORVANE_LISTEN_PATH), 0) << mStderr;

    const std::string shipped = Sections(Shipped());
    for (const char* section : {" .debug_info ", " .debug_line ", " .symtab "}) {
        EXPECT_EQ(shipped.find(section), std::string::npos) << section << " in\n" << shipped;
    }
    EXPECT_NE(shipped.find(" .gnu_debuglink "), std::string::npos) << shipped;
    EXPECT_NE(Output(CORVANE_READELF, {"--string-dump=.gnu_debuglink", Shipped().string()})
                  .find("corvane-listen.debug"),
              std::string::npos);
    EXPECT_TRUE(IsExecutableFile(Shipped()));
    // How much smaller depends on how much debug information the build carries (line tables
    // only under the sanitizers): the sections above say what went.
    EXPECT_LT(fs::file_size(Shipped()), fs::file_size(CORVANE_LISTEN_PATH));

    const std::string debug = Sections(Debug());
    for (const char* section : {" .debug_info ", " .symtab "}) {
        EXPECT_NE(debug.find(section), std::string::npos) << section << " not in\n" << debug;
    }
}

TEST_F(SplitDebugInfoTest, WhatCannotBeSplitLeavesNoExecutable) {
    fs::create_directories(Shipped().parent_path());
    const fs::path notElf = mFolder / "not-an-executable";
    std::ofstream(notElf) << "text";
    EXPECT_NE(Split(notElf.string()), 0);
    EXPECT_NE(mStderr.find("failed on " + notElf.string()), std::string::npos) << mStderr;
    EXPECT_FALSE(fs::exists(Shipped()));
    EXPECT_FALSE(fs::exists(Shipped().string() + ".partial"));
}

}  // namespace
