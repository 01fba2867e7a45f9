/*
 * Checks the JSON helpers of EPLJSONUtils: lookups of a member by name, which fall back when the
 * value is of the wrong kind, and parsing, which must refuse text that nests too deeply or breaks
 * the grammar. Each loop hands its row to SCOPED_TRACE, so a failed expectation tells which input
 * caused it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Common/EPLJSONUtils.h"
#include "reading/ReadingLimits.h"

namespace {

struct LookupCase {
    const char* name;
    const char* source;
    bool objectFound;
    // Expected from GetStringByName when it is given "default" as fallback. An empty string member
    // still counts as found and gives "", not the fallback.
    const char* stringResult;
};

// Member "m" of every kind of value, and sources that are not objects at all.
const LookupCase kCases[] = {
    {"object member", R"({"m":{"a":1}})", true, "default"},
    {"string member", R"({"m":"text"})", false, "text"},
    {"empty string member", R"({"m":""})", false, ""},
    {"number member", R"({"m":5})", false, "default"},
    {"null member", R"({"m":null})", false, "default"},
    {"array member", R"({"m":[1,2]})", false, "default"},
    {"boolean member", R"({"m":true})", false, "default"},
    {"missing member", R"({"other":"x"})", false, "default"},
    {"source is array", R"([{"m":"x"}])", false, "default"},
    {"source is string", R"("m")", false, "default"},
    {"source is number", "7", false, "default"},
    {"source is null", "null", false, "default"},
};

TEST(EPLJSONUtils, LookupsOverValueKinds) {
    for (const LookupCase& lookup : kCases) {
        SCOPED_TRACE(lookup.name);
        const json source = json::parse(lookup.source);
        // A marker no source contains: a failed lookup must leave the caller's object as it was,
        // neither cleared nor overwritten.
        const json untouched = {{"untouched", true}};
        json result = untouched;
        EXPECT_EQ(EPLJSONUtils::GetObjectByName(source, "m", result), lookup.objectFound);
        if (lookup.objectFound) {
            EXPECT_EQ(result, source["m"]);
        } else {
            EXPECT_EQ(result, untouched);
        }
        EXPECT_EQ(EPLJSONUtils::GetStringByName(source, "m", "default"), lookup.stringResult);
    }
}

TEST(EPLJSONUtils, StringDefaultIsEmptyWhenNotGiven) {
    EXPECT_EQ(EPLJSONUtils::GetStringByName(json::parse(R"({"m":1})"), "m"), "");
}

// `levels` arrays inside each other, the innermost holding `inner`.
std::string Nested(int levels, const std::string& inner = "") {
    // `levels` must not be negative, as the cast would turn it into a huge length.
    return std::string(static_cast<std::size_t>(levels), '[') + inner +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(EPLJSONUtils, ParseLimitsTheNesting) {
    // The rows are built from the limit, so they follow a change of it. Objects and arrays count
    // alike: limit - 2 arrays around {"a":{}} make exactly limit levels, limit - 1 around
    // {"a":{"b":1}} make one too many.
    const int limit = corvane::kJsonDepthLimit;
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"flat object", R"({"a":1,"b":[true,null],"c":"x"})", true},
        {"arrays at the limit", Nested(limit), true},
        {"objects at the limit", Nested(limit - 2, R"({"a":{}})"), true},
        {"one level too deep", Nested(limit + 1), false},
        {"objects one level too deep", Nested(limit - 1, R"({"a":{"b":1}})"), false},
        {"a million levels", Nested(1000000), false},
        {"brackets inside a string do not count", "[\"" + std::string(10000, '[') + "\"]", true},
    };
    for (const auto& parse : cases) {
        SCOPED_TRACE(parse.name);
        if (parse.accepted) {
            EXPECT_EQ(EPLJSONUtils::Parse(parse.text), json::parse(parse.text));
        } else {
            EXPECT_THROW(EPLJSONUtils::Parse(parse.text), std::length_error);
        }
    }
}

TEST(EPLJSONUtils, ParseIsStrict) {
    // In order: no input, an unclosed object, a trailing comma, text after the value, and a byte
    // that is not valid UTF-8.
    for (const char* text : {"", "{", "[1,]", R"({"a":1} extra)", "\"\xff\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(EPLJSONUtils::Parse(text), json::parse_error);
    }
    // A number beyond double's range is no JSON value either (found by fuzzing).
    EXPECT_THROW(EPLJSONUtils::Parse(R"({"e":8888888888888888888880e88888})"), json::out_of_range);
}

}  // namespace
