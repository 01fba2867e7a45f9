/*
 * Runs the script cmake/CheckFloors.cmake over small source trees and checks its exit status and
 * what it prints. A tree is written into a temporary folder together with a table that gives paths
 * a floor and a room; Check passes both to the script in a child process and returns a Verdict.
 * One test adds a single file per case to a fixed house, two more cover several refusals at once
 * and a malformed table row, and the last runs the script on the project's own src folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"

namespace {

/// What the floor check said of a tree: its exit status and standard error.
struct Verdict {
    // Without a value this is unequal to 0, so EXPECT_NE(status, 0) holds for it too; the refusal
    // tests also look for the printed text.
    std::optional<int> status;
    std::string stderrText;
};

Verdict Check(const std::string& source, const std::string& table) {
    // CMake reads its arguments in order, so the -D definitions have to stand before -P for the
    // script to see them.
    ChildProcess check(CORVANE_CMAKE_COMMAND,
                       {"-DSOURCE=" + source, "-DTABLE=" + table, "-P",
                        std::string(CORVANE_SOURCE_DIR) + "/cmake/CheckFloors.cmake"});
    const std::optional<int> status = check.WaitForExit(std::chrono::seconds(60));
    return {status, check.Stderr()};
}

/// A small house: ground at the bottom, two rooms side by side on floor 2, a top file on 3, and
/// a file of room left that has a row of its own on floor 4.
constexpr const char* kTable =
    "# floor room paths\n"
    "1 ground ground/\n"
    "2 left   left/\n"
    "2 right  right/   # a comment\n"
    "3 top    Top.h\n"
    "4 entry  left/main.cpp\n";

struct FloorCase {
    const char* name;
    const char* file;     ///< the one file added to the house, under src/
    const char* text;     ///< its text
    // Searched for as a part of standard error, so a case may give only the start of a message, as
    // "in no room of " does.
    const char* refusal;  ///< the refusal printed, or nullptr when the tree passes
};

const FloorCase kCases[] = {
    {"down to a lower floor", "left/A.cpp", "#include \"ground/G.h\"\n", nullptr},
    {"within its own room", "left/A.cpp", "#include \"left/A.h\"\n", nullptr},
    {"a file's own row outranks its folder's", "left/main.cpp", "#include \"Top.h\"\n", nullptr},
    {"an include in a comment", "ground/G.cpp", "// #include \"Top.h\"\n", nullptr},
    {"up", "ground/G.cpp", "#pragma once\n\n#include <vector>\n  # include \"left/A.h\"\n",
     "src/ground/G.cpp:4: includes \"left/A.h\": room ground (floor 1) includes room left up "
     "on floor 2"},
    {"up from the folder's other files", "left/A.cpp", "#include \"Top.h\"\n",
     "src/left/A.cpp:1: includes \"Top.h\": room left (floor 2) includes room top up on floor 3"},
    {"sideways", "left/A.cpp", "#include \"left/A.h\"\n#include \"right/B.h\"\n",
     "src/left/A.cpp:2: includes \"right/B.h\": room left (floor 2) includes room right beside "
     "it on its own floor"},
    {"without its folder", "left/A.cpp", "#include \"A.h\"\n",
     "src/left/A.cpp:1: includes \"A.h\", no file of src/: an include names its folder under "
     "src/"},
    {"a file in no room", "other/X.h", "#pragma once\n", "src/other/X.h: in no room of "},
};

TEST(FloorsTest, RefusesEachIncludeThatRunsUpOrSidewaysAndNamesItsFileLineAndRooms) {
    for (const FloorCase& floorCase : kCases) {
        SCOPED_TRACE(floorCase.name);
        TemporaryFolder house;
        const std::string table = house.Write("floors.txt", kTable);
        house.Write("src/ground/G.h", "#pragma once\n");
        house.Write("src/left/A.h", "#pragma once\n#include \"ground/G.h\"\n");
        house.Write("src/right/B.h", "#pragma once\n");
        house.Write("src/Top.h", "#pragma once\n#include \"left/A.h\"\n#include \"right/B.h\"\n");
        house.Write(std::string("src/") + floorCase.file, floorCase.text);

        const Verdict verdict = Check(house.Path() + "/src", table);
        if (floorCase.refusal == nullptr) {
            EXPECT_EQ(verdict.status, 0) << verdict.stderrText;
            EXPECT_EQ(verdict.stderrText, "");
            continue;
        }
        EXPECT_NE(verdict.status, 0);
        EXPECT_NE(verdict.stderrText.find(std::string(floorCase.refusal)), std::string::npos)
            << verdict.stderrText;
        // A count of one shows that the script refused nothing else in the house.
        EXPECT_NE(verdict.stderrText.find("1 include(s) of src/ break its floors"),
                  std::string::npos)
            << verdict.stderrText;
    }
}

TEST(FloorsTest, ReportsEveryRefusalOfATree) {
    TemporaryFolder house;
    const std::string table = house.Write("floors.txt", kTable);
    // From floor 1, the first include runs up to floor 3 and the second to floor 2, so the script
    // has to go on after its first refusal.
    house.Write("src/ground/G.h", "#include \"Top.h\"\n#include \"right/B.h\"\n");
    house.Write("src/right/B.h", "#pragma once\n");
    house.Write("src/Top.h", "#pragma once\n");

    const Verdict verdict = Check(house.Path() + "/src", table);
    EXPECT_NE(verdict.status, 0);
    for (const char* refusal :
         {"src/ground/G.h:1: includes \"Top.h\"", "src/ground/G.h:2: includes \"right/B.h\"",
          "2 include(s) of src/ break its floors"}) {
        EXPECT_NE(verdict.stderrText.find(refusal), std::string::npos) << verdict.stderrText;
    }
}

TEST(FloorsTest, RefusesATableRowWithoutFloorRoomAndPaths) {
    TemporaryFolder house;
    // The first row is whole and the second has one word, so the message must quote the second.
    const std::string table = house.Write("floors.txt", "1 ground ground/\nground\n");
    house.Write("src/ground/G.h", "#pragma once\n");

    const Verdict verdict = Check(house.Path() + "/src", table);
    EXPECT_NE(verdict.status, 0);
    EXPECT_NE(verdict.stderrText.find("not a row of floor, room and paths: ground"),
              std::string::npos)
        << verdict.stderrText;
}

TEST(FloorsTest, TheTreeStandsOnItsFloors) {
    const std::string source = std::string(CORVANE_SOURCE_DIR) + "/src";
    const Verdict verdict = Check(source, source + "/floors.txt");
    EXPECT_EQ(verdict.status, 0) << verdict.stderrText;
}

}  // namespace
