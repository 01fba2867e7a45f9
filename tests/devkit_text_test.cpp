/*
 * Checks three helpers that refuse doubtful input instead of guessing: a number parser, a parser
 * for pairs of option name and value, and a reader of whole files. The first two run through
 * tables of cases, the third through one real file in a temporary folder. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/FileContent.h"
#include "devkit/NamedOptions.h"
#include "devkit/StrictNumber.h"
#include "devkit/TemporaryFolder.h"

namespace {

// Both ends of the range belong to it: 10 fits 0 to 10, 11 does not. The text must be digits
// throughout, without the sign or leading space that strtoul would accept, and leading zeros do
// not make it octal. The twenty nines exceed even 64 bits and must not wrap round into the range.
TEST(StrictNumber, TakesDecimalDigitsWithinTheRangeOnly) {
    const struct {
        const char* text;
        unsigned low;
        unsigned high;
        std::optional<unsigned> value;
    } cases[] = {
        {"0", 0, 10, 0u},
        {"10", 0, 10, 10u},
        {"65535", 1, 65535, 65535u},
        {"007", 0, 10, 7u},
        {"11", 0, 10, std::nullopt},
        {"0", 1, 10, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"+5", 0, 10, std::nullopt},
        {"-5", 0, 10, std::nullopt},
        {" 5", 0, 10, std::nullopt},
        {"5 ", 0, 10, std::nullopt},
        {"5x", 0, 10, std::nullopt},
        {"0x5", 0, 10, std::nullopt},
        {"1e3", 0, 5000, std::nullopt},
        {"99999999999999999999", 0, 4294967295u, std::nullopt},
    };
    for (const auto& number : cases) {
        SCOPED_TRACE(std::string("\"") + number.text + "\"");
        EXPECT_EQ(StrictNumber::Parse(number.text, number.low, number.high), number.value);
    }
}

TEST(NamedOptions, TakesPairsOfKnownNamesWithValuesTheirOptionsTake) {
    // Pairs take effect as they are read: a repeated option keeps its last value, and "--text t"
    // has already been stored when "--other" makes the parse fail. After false, a caller may thus
    // hold some new values.
    const struct {
        std::vector<std::string> arguments;
        bool parsed;
        unsigned count;  ///< after the pairs taken
        std::string text;
    } cases[] = {
        {{}, true, 7, "kept"},
        {{"--count", "3"}, true, 3, "kept"},
        {{"--text", "a b", "--count", "12"}, true, 12, "a b"},
        {{"--count", "3", "--count", "4"}, true, 4, "kept"},
        {{"--count", "0"}, false, 7, "kept"},
        {{"--count", "x"}, false, 7, "kept"},
        {{"--count", "2147483648"}, false, 7, "kept"},
        {{"--count", "2147483647"}, true, 2147483647u, "kept"},
        {{"--count"}, false, 7, "kept"},
        {{"--other", "1"}, false, 7, "kept"},
        {{"--text", "t", "--other", "1"}, false, 7, "t"},
        {{"-count", "3"}, false, 7, "kept"},
    };
    for (const auto& line : cases) {
        std::string trace;
        // The first entry is the program's name, as in main; the pairs begin after it.
        std::vector<char*> argv = {const_cast<char*>("program")};
        std::vector<std::string> arguments = line.arguments;
        // By reference, because argv keeps pointers into these strings until Parse has run; a copy
        // would be gone after each round.
        for (std::string& argument : arguments) {
            trace += argument + " ";
            argv.push_back(argument.data());
        }
        SCOPED_TRACE(trace);
        unsigned count = 7;
        std::string text = "kept";
        const bool parsed = NamedOptions::Parse(
            static_cast<int>(argv.size()), argv.data(),
            {{"--count", NamedOptions::Count(1, [&](unsigned n) { count = n; })},
             {"--text", NamedOptions::Text(text)}});
        EXPECT_EQ(parsed, line.parsed);
        EXPECT_EQ(count, line.count);
        EXPECT_EQ(text, line.text);
    }
}

TEST(FileContent, ReadsEveryByteOrNothing) {
    const TemporaryFolder folder;
    // The length is given since the text holds a NUL. The "\r\n" would show a read in text mode on
    // Windows.
    const std::string bytes("line\r\n\0\xff end", 12);
    // A name beyond ASCII, as a UTF-8 path.
    const std::string path = folder.Write("d\xc3\xa9j\xc3\xa0", bytes);
    EXPECT_EQ(FileContent::Read(path), bytes);
    // u8path reads the name as UTF-8 on every platform. The file missing afterwards must give
    // nullopt, which an empty file's content could not be mistaken for.
    std::filesystem::remove(std::filesystem::u8path(path));
    EXPECT_EQ(FileContent::Read(path), std::nullopt);
}

}  // namespace
