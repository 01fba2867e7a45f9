/*
 * Checks how the plugin reads its command line: Parse over whole argument lists, ParsePort over
 * single port texts and LanguageFromInfo over the JSON of the info argument. Parse returns the
 * rejection message, empty when the line is accepted, and fills the object passed to it. The tests
 * are tables, so a new case is a new row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "process/LaunchArguments.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<const char*> arguments;  // without the program name
    // Exact text returned by Parse, line break included; empty means accepted.
    const char* rejection;
    int port;
    const char* info;
};

// A wrong count is reported before any value is stored, so those rows expect port 0 and an empty
// info. Later rejections keep what was read: the row with an empty UUID still has port 1 and info
// "{}". With port and UUID both empty, the port is the one reported. The repeated name has the
// right count, but the second -port takes the place of -info, so info stays empty.
const CommandLineCase kCommandLines[] = {
    {"accepted",
     {"-port", "28196", "-pluginUUID", "U", "-registerEvent", "E", "-info", "{}"},
     "",
     28196,
     "{}"},
    {"any order",
     {"-info", "{}", "-registerEvent", "E", "-pluginUUID", "U", "-port", "9"},
     "",
     9,
     "{}"},
    {"count 8",
     {"-port", "1", "-pluginUUID", "U", "-registerEvent", "E", "-info"},
     "Invalid number of parameters 8 instead of 9\n",
     0,
     ""},
    {"count 10",
     {"-port", "1", "-pluginUUID", "U", "-registerEvent", "E", "-info", "{}", "x"},
     "Invalid number of parameters 10 instead of 9\n",
     0,
     ""},
    {"port without digits",
     {"-port", "abc", "-pluginUUID", "U", "-registerEvent", "E", "-info", "{}"},
     "Invalid port number\n",
     0,
     "{}"},
    {"digits then letters",
     {"-port", "  +123abc", "-pluginUUID", "U", "-registerEvent", "E", "-info", "{}"},
     "",
     123,
     "{}"},
    {"empty port and UUID",
     {"-port", "", "-pluginUUID", "", "-registerEvent", "E", "-info", "{}"},
     "Invalid port number\n",
     0,
     "{}"},
    {"empty UUID",
     {"-port", "1", "-pluginUUID", "", "-registerEvent", "E", "-info", "{}"},
     "Invalid plugin UUID\n",
     1,
     "{}"},
    {"empty register event",
     {"-port", "1", "-pluginUUID", "U", "-registerEvent", "", "-info", "{}"},
     "Invalid registerEvent\n",
     1,
     "{}"},
    {"unknown name in the info slot",
     {"-port", "1", "-pluginUUID", "U", "-registerEvent", "E", "-information", "{}"},
     "Invalid info\n",
     1,
     ""},
    {"repeated name, later wins",
     {"-port", "1", "-port", "2", "-registerEvent", "E", "-pluginUUID", "U"},
     "Invalid info\n",
     2,
     ""},
    {"negative port passes",
     {"-port", "-5", "-pluginUUID", "U", "-registerEvent", "E", "-info", "i"},
     "",
     -5,
     "i"},
};

TEST(LaunchArguments, CommandLineChecks) {
    for (const CommandLineCase& line : kCommandLines) {
        SCOPED_TRACE(line.name);
        // The program name counts as an argument: eight from the row make the nine that Parse asks
        // for, and seven give the message with 8.
        std::vector<const char*> argv{"corvane-remote"};
        argv.insert(argv.end(), line.arguments.begin(), line.arguments.end());
        // Made anew for each row, so no value of an earlier line can satisfy a later one.
        LaunchArguments parsed;
        EXPECT_EQ(LaunchArguments::Parse(static_cast<int>(argv.size()), argv.data(), parsed),
                  line.rejection);
        // Checked after a rejection too, since the table also fixes what a refused line leaves
        // behind.
        EXPECT_EQ(parsed.port, line.port);
        EXPECT_EQ(parsed.info, line.info);
    }
}

TEST(LaunchArguments, PortConvertsLikeAtoiAndSaturates) {
    // Leading white space and one sign are skipped, then digits are read up to the first other
    // character, so "12 3" gives 12. Text without digits gives 0. Values past the range of int
    // stop at its ends: 2147483648 becomes INT_MAX. No port range is applied here, hence 70000
    // stays as it is.
    const struct {
        const char* text;
        int port;
    } cases[] = {
        {"28196", 28196},
        {" \t\n42", 42},
        {"-7", -7},
        {"+8", 8},
        {"", 0},
        {"-", 0},
        {"x1", 0},
        {"12 3", 12},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
        {"70000", 70000},
        {"0009", 9},
    };
    for (const auto& port : cases) {
        SCOPED_TRACE(port.text);
        EXPECT_EQ(LaunchArguments::ParsePort(port.text), port.port);
    }
}

TEST(LaunchArguments, LanguageFromInfo) {
    // Only a string at application.language within a top-level object is taken, even an empty one;
    // a wrong kind, a missing member or text that does not parse as a whole gives "en".
    const struct {
        const char* info;
        const char* language;
    } cases[] = {
        {R"({"application":{"language":"de"}})", "de"},
        {R"({"application":{"language":""}})", ""},
        {R"({"application":{"language":5}})", "en"},
        {R"({"application":"de"})", "en"},
        {R"({"application":{}})", "en"},
        {R"({"language":"de"})", "en"},
        {"not json", "en"},
        {R"({"application":{"language":"de"}} trailing)", "en"},
        {R"([{"application":{"language":"de"}}])", "en"},
    };
    for (const auto& info : cases) {
        SCOPED_TRACE(info.info);
        EXPECT_EQ(LaunchArguments::LanguageFromInfo(info.info), info.language);
    }
}

TEST(LaunchArguments, InfoNestedTooDeeplyKeepsTheDefault) {
    // As long as a command-line argument may be: its copy would recurse 65,000 levels.
    const std::string nested = std::string(65000, '[') + std::string(65000, ']');
    // The language "de" is present and comes before the deep value, yet "en" is expected: the info
    // is refused as a whole, not read up to the point where it nests too deeply.
    EXPECT_EQ(LaunchArguments::LanguageFromInfo(R"({"application":{"language":"de","x":)" + nested +
                                                "}}"),
              "en");
}

}  // namespace
