#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/JsonPlainText.h"

namespace {

// The characters written as they are and needing no check of their own: printable ASCII
// without the quote and the backslash, spelled out.
constexpr std::string_view kPlain =
    R"( !#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~)";

// Every byte value at every position of texts up to three words long, among neighbours at
// both edges of the plain range, so that the check of a word as a whole misses none and
// rejects none.
TEST(JsonPlainText, EveryByteAtEveryPositionOfShortTexts) {
    ASSERT_EQ(kPlain.size(), 93U);
    EXPECT_TRUE(JsonPlainText::Holds(""));
    for (const char neighbour : {'a', ' ', '~', '!', '[', ']'}) {
        for (std::size_t length = 1; length <= 24; ++length) {
            for (std::size_t position = 0; position < length; ++position) {
                for (int value = 0; value < 256; ++value) {
                    std::string text(length, neighbour);
                    text[position] = static_cast<char>(value);
                    const bool plain =
                        kPlain.find(static_cast<char>(value)) != std::string_view::npos;
                    ASSERT_EQ(JsonPlainText::Holds(text), plain)
                        << "byte " << value << " at " << position << " of " << length << " among '"
                        << neighbour << "'";
                }
            }
        }
    }
}

}  // namespace
