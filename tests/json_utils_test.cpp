#include <gtest/gtest.h>

#include "Common/EPLJSONUtils.h"

namespace {

struct LookupCase {
    const char* name;
    const char* source;
    bool objectFound;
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

}  // namespace
