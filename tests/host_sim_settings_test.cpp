/*
 * Checks two parts of the simulated host: matching the commands a script expects against the
 * plugin's JSON messages, and keeping settings for later answers. The first tests parse a script
 * line, build an ExpectedCommand from it and ask whether a message matches or how the command is
 * described. The later ones use a fixture whose store takes settings from the script's side
 * through Show, Keep and KeepGlobal, and from the plugin's side through Take. Their calls build on
 * each other, so the order within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "devkit/HostEvents.h"
#include "host-sim/ExpectedCommand.h"
#include "host-sim/ScriptParser.h"
#include "host-sim/SettingsStore.h"

namespace {

// The context checked for the global settings commands, which name no key: getGlobalSettings
// matches with UUID-1 and not with k1.
constexpr const char* kUUID = "UUID-1";

// The check is EXPECT_EQ because a fatal ASSERT returns without a value and cannot be used in a
// function that returns one. A malformed line is reported and the test goes on.
ExpectedCommand Expected(const std::string& line) {
    const ScriptLine parsed = ScriptParser::Parse(line);
    EXPECT_EQ(parsed.status, ScriptLine::Status::Command) << parsed.error;
    return ExpectedCommand(parsed.command, kUUID);
}

// A title is compared as a whole, so 41 does not match 4, and a line without a title asks for an
// empty one. Settings must be equal too, so a further label is a mismatch, while a further target
// beside a title is ignored. State 1 is a number, not the text "1". For setImage the image is not
// compared.
TEST(ExpectedCommand, MatchesOnMeaningNotOnTheTextsOrder) {
    const struct {
        const char* line;
        const char* message;
        bool matches;
    } cases[] = {
        {"expect setTitle k1 41",
         R"({"payload":{"target":2,"title":"41"}, "event":"setTitle", "context":"k1"})", true},
        {"expect setTitle k1 41", R"({"context":"k1","event":"setTitle","payload":{"title":"4"}})",
         false},
        {"expect setTitle k1 41", R"({"context":"k2","event":"setTitle","payload":{"title":"41"}})",
         false},
        {"expect setTitle k1", R"({"context":"k1","event":"setTitle","payload":{"title":""}})",
         true},
        {"expect setTitle k1 41", R"({"context":"k1","event":"setTitle"})", false},
        {R"(expect setSettings k1 {"label":"Cups","count":42})",
         R"({"context":"k1","event":"setSettings","payload":{"count":42,"label":"Cups"}})", true},
        {R"(expect setSettings k1 {"count":42})",
         R"({"context":"k1","event":"setSettings","payload":{"count":42,"label":"Cups"}})", false},
        {"expect setState k1 1", R"({"context":"k1","event":"setState","payload":{"state":1}})",
         true},
        {"expect setState k1 1", R"({"context":"k1","event":"setState","payload":{"state":"1"}})",
         false},
        {"expect setImage k1",
         R"({"context":"k1","event":"setImage","payload":{"image":"data:image/png;base64,AA"}})",
         true},
        {"expect showAlert k1", R"({"context":"k1","event":"showOk"})", false},
        {"expect showOk k1", R"({"event":"showOk","context":"k1"})", true},
        {"expect getGlobalSettings", R"({"context":"UUID-1","event":"getGlobalSettings"})", true},
        {"expect getGlobalSettings", R"({"context":"k1","event":"getGlobalSettings"})", false},
        {R"(expect setGlobalSettings {"a":1})",
         R"({"payload":{"a":1},"context":"UUID-1","event":"setGlobalSettings"})", true},
        {"expect openUrl https://example.org/a b",
         R"({"event":"openUrl","payload":{"url":"https://example.org/a b"}})", true},
        {"expect logMessage hi", R"({"event":"logMessage","payload":{"message":"hi"}})", true},
        {"expect showAlert k1", "not JSON", false},
        {"expect showAlert k1", R"(["showAlert","k1"])", false},
    };
    for (const auto& expectation : cases) {
        SCOPED_TRACE(std::string(expectation.line) + " / " + expectation.message);
        EXPECT_EQ(Expected(expectation.line).Matches(expectation.message), expectation.matches);
    }
}

// The text is compact JSON with sorted members, so {"b":1,"a":2} comes out with a first. The no
// and within parts of a line are about waiting and do not appear in it.
TEST(ExpectedCommand, DescribesTheMembersItChecks) {
    const struct {
        const char* line;
        const char* described;
    } cases[] = {
        {"expect setTitle k1 41",
         R"({"context":"k1","event":"setTitle","payload":{"title":"41"}})"},
        {"expect setImage k1", R"({"context":"k1","event":"setImage"})"},
        {"expect getSettings k2", R"({"context":"k2","event":"getSettings"})"},
        {"expect getGlobalSettings", R"({"context":"UUID-1","event":"getGlobalSettings"})"},
        {"expect no setState k1 2 within 5",
         R"({"context":"k1","event":"setState","payload":{"state":2}})"},
        {R"(expect setSettings k1 {"b":1,"a":2})",
         R"({"context":"k1","event":"setSettings","payload":{"a":2,"b":1}})"},
    };
    for (const auto& expectation : cases) {
        SCOPED_TRACE(expectation.line);
        EXPECT_EQ(Expected(expectation.line).Describe(), expectation.described);
    }
}

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStore store;
    HostEvents events{"DECK"};

    /// The settings in the host's answer to `request`, or null when there is no answer.
    nlohmann::json Answered(const std::string& request) {
        const SettingsStore::Reply reply = store.Take(request, events);
        // No answer becomes JSON null, which differs from the empty object, so a test can tell
        // silence from empty settings.
        if (reply.answer.empty()) {
            return nullptr;
        }
        return nlohmann::json::parse(reply.answer).at("payload").at("settings");
    }
};

TEST_F(SettingsStoreTest, AnswersFromWhatTheScriptOrThePluginSetLast) {
    // An empty return means the settings were kept. Empty settings text is kept as {}, as the
    // check of k2 shows.
    EXPECT_EQ(store.Show("a", "k1", R"({"count":41})"), "");
    EXPECT_EQ(store.Show("a", "k2", ""), "");
    EXPECT_EQ(store.Of("k1"), R"({"count":41})");
    EXPECT_EQ(store.Of("k2"), "{}");
    const SettingsStore::Reply first =
        store.Take(R"({"event":"getSettings","context":"k1"})", events);
    EXPECT_EQ(first.answer,
              R"({"action":"a","context":"k1","device":"DECK","event":"didReceiveSettings",)"
              R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,)"
              R"("settings":{"count":41}}})");
    EXPECT_EQ(first.refusal, "");

    // The plugin's settings replace those the script gave: count goes from 41 to 42, while k2
    // keeps its own empty object.
    const SettingsStore::Reply set =
        store.Take(R"({"event":"setSettings","context":"k1","payload":{"count":42}})", events);
    EXPECT_EQ(set.answer, "") << "a host does not answer setSettings";
    EXPECT_EQ(Answered(R"({"event":"getSettings","context":"k1"})"),
              nlohmann::json::parse(R"({"count":42})"));
    EXPECT_EQ(Answered(R"({"event":"getSettings","context":"k2"})"), nlohmann::json::object());
    EXPECT_EQ(store.Keep("k2", R"({"x":true})"), "");
    EXPECT_EQ(Answered(R"({"event":"getSettings","context":"k2"})"),
              nlohmann::json::parse(R"({"x":true})"));

    EXPECT_EQ(Answered(R"({"event":"getGlobalSettings","context":"UUID"})"),
              nlohmann::json::object());
    store.Take(R"({"event":"setGlobalSettings","context":"UUID","payload":{"theme":"dark"}})",
               events);
    EXPECT_EQ(Answered(R"({"event":"getGlobalSettings","context":"UUID"})"),
              nlohmann::json::parse(R"({"theme":"dark"})"));
    EXPECT_EQ(store.KeepGlobal(R"({"theme":"light"})"), "");
    EXPECT_EQ(Answered(R"({"event":"getGlobalSettings","context":"UUID"})"),
              nlohmann::json::parse(R"({"theme":"light"})"));

    // Messages that are not about settings, are not JSON objects or carry a payload that is not an
    // object are passed over without a refusal. Joining both texts checks in one comparison that
    // each is empty.
    for (const char* other : {R"({"event":"setTitle","context":"k1"})", "not JSON", "[1]",
                              R"({"event":"setSettings","context":"k1","payload":[1]})"}) {
        const SettingsStore::Reply reply = store.Take(other, events);
        EXPECT_EQ(reply.answer + reply.refusal, "") << other;
    }
    EXPECT_EQ(store.Of("k1"), R"({"count":42})");
}

TEST_F(SettingsStoreTest, AKeyNeverShownIsNotAnswered) {
    const SettingsStore::Reply reply =
        store.Take(R"({"event":"getSettings","context":"k9"})", events);
    EXPECT_EQ(reply.answer, "");
    EXPECT_EQ(reply.refusal, "getSettings of k9, a key the host has not shown: not answered");
}

TEST_F(SettingsStoreTest, KeepsBoundedSettingsOfBoundedKeys) {
    // The longest settings kept, and one byte more.
    const std::string longest =
        R"({"a":")" + std::string(SettingsStore::kMaxSettingsBytes - 8, 'x') + R"("})";
    // The text around the filler is 8 bytes, 6 before it and 2 after, which is why the filler is 8
    // short of the limit.
    ASSERT_EQ(longest.size(), SettingsStore::kMaxSettingsBytes);
    // Dropping the first 6 bytes and putting 7 in their place gives one byte more, 1048577.
    const std::string tooLong = R"({"a":"x)" + longest.substr(6);
    EXPECT_EQ(store.Show("a", "k1", longest), "");
    EXPECT_EQ(store.Of("k1"), longest);
    EXPECT_EQ(store.Keep("k1", tooLong),
              "the settings of k1 are 1048577 bytes, more than the 1048576 kept: not kept");
    // The size refused is that of the payload alone: the message around it is longer, yet the text
    // still says 1048577.
    EXPECT_EQ(
        store.Take(R"({"event":"setSettings","context":"k1","payload":)" + tooLong + "}", events)
            .refusal,
        "the settings of k1 are 1048577 bytes, more than the 1048576 kept: not kept");
    EXPECT_EQ(store.KeepGlobal(tooLong),
              "the global settings are 1048577 bytes, more than the 1048576 kept: not kept");
    EXPECT_EQ(store.Of("k1"), longest) << "the settings before are kept";

    // k1 already takes one place, so starting at 2 fills the store exactly: 255 more keys make
    // 256.
    for (std::size_t key = 2; key <= SettingsStore::kMaxContexts; ++key) {
        ASSERT_EQ(store.Show("a", "k" + std::to_string(key), "{}"), "") << key;
    }
    const std::string full = "the settings of 256 keys are kept, no more: those of k0 are not";
    // A full store refuses a new key through Show and through Keep alike, and k0 is refused even
    // with empty settings.
    EXPECT_EQ(store.Show("a", "k0", ""), full);
    EXPECT_EQ(store.Keep("k0", "{}"), full);
    EXPECT_EQ(store.Keep("k2", R"({"b":2})"), "") << "a key kept takes new settings";
    EXPECT_EQ(store.Of("k2"), R"({"b":2})");
}

}  // namespace
