#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "devkit/StrictNumber.h"
#include "devkit/TemporaryFolder.h"
#include "process/FileContent.h"

namespace {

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

TEST(FileContent, ReadsEveryByteOrNothing) {
    const TemporaryFolder folder;
    const std::string bytes("line\r\n\0\xff end", 12);
    // A name beyond ASCII, as a UTF-8 path.
    const std::string path = folder.Write("d\xc3\xa9j\xc3\xa0", bytes);
    EXPECT_EQ(FileContent::Read(path), bytes);
    std::filesystem::remove(std::filesystem::u8path(path));
    EXPECT_EQ(FileContent::Read(path), std::nullopt);
}

}  // namespace
