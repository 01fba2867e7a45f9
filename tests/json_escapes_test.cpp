#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "reading/ESDJSONEscapes.h"

namespace {

using json = nlohmann::json;

// Every escape decodes as the JSON library decodes it.
TEST(ESDJSONEscapes, DecodesAsTheLibraryDoes) {
    const char* const cases[] = {
        "",
        "plain",
        R"(\u0061pplication)",
        R"(\"\\\/\b\f\n\r\t)",
        R"(\u00e9\u20AC)",
        R"(\ud83d\ude00 and \uD83D\uDE00)",
        R"(a\u0000b)",
        "caf\xc3\xa9\\u0021",
        R"(\u007f\u0080\u07ff\u0800\uffff)",
        R"(\udbff\udfff)",
    };
    for (const char* escaped : cases) {
        SCOPED_TRACE(escaped);
        std::string decoded = "left over";
        ASSERT_TRUE(ESDJSONEscapes::Decode(escaped, decoded));
        EXPECT_EQ(decoded, json::parse("\"" + std::string(escaped) + "\"").get<std::string>());
    }
}

// What the library refuses with an exception, the decoding refuses with its answer.
TEST(ESDJSONEscapes, RefusesLoneSurrogatesAsTheLibraryDoes) {
    const char* const cases[] = {
        R"(\ud800)",
        R"(\udc00)",
        R"(x\udbff)",
        R"(\ud800x)",
        R"(\ud800\u0041)",
        R"(\ude00\ud83d)",
        R"(\ud83d\ud83d\ude00)",
    };
    for (const char* escaped : cases) {
        SCOPED_TRACE(escaped);
        std::string decoded;
        EXPECT_FALSE(ESDJSONEscapes::Decode(escaped, decoded));
        json parsed;
        EXPECT_THROW(parsed = json::parse("\"" + std::string(escaped) + "\""), json::parse_error);
    }
}

TEST(ESDJSONEscapes, WritesLoneSurrogatesAsTheReplacementCharacter) {
    const struct {
        const char* text;
        const char* mended;  // null: the text itself
    } cases[] = {
        {R"({"a":"\ud83d"})", R"({"a":"\ufffd"})"},
        {R"({"\udc00":["x\ud800y","\ud800"]})", R"({"\ufffd":["x\ufffdy","\ufffd"]})"},
        {R"(["\ud83d\ud83d\ude00","\ude00\ud83d"])", R"(["\ufffd\ud83d\ude00","\ufffd\ufffd"])"},
        {R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
        {R"(["\ud83d\ude00","\u00e9","\\ud800","\\\ud800"])",
         R"(["\ud83d\ude00","\u00e9","\\ud800","\\\ufffd"])"},
        {R"({"a":"\ud83d\ude00","b":"\\ud800","c":[1,"\n"]})", nullptr},
        {"", nullptr},
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.text);
        std::string storage;
        const std::string_view mended = ESDJSONEscapes::WithoutLoneSurrogates(text.text, storage);
        if (text.mended == nullptr) {
            EXPECT_EQ(mended.data(), text.text);
            EXPECT_EQ(mended.size(), std::string_view(text.text).size());
        } else {
            EXPECT_EQ(mended, text.mended);
            json parsed;
            EXPECT_NO_THROW(parsed = json::parse(mended));
        }
    }
}

}  // namespace
