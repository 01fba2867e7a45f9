/*
 * Checks which requests the view's server takes, how an end state is written into an HTML page,
 * and how the deck's state follows its messages. The request and file tests call static functions
 * and share nothing. The deck tests get a fresh deck and event writer from one fixture. A key or
 * dial must first be placed by a willAppear event through FromHost; only then do the plugin's
 * messages change its Drawing, or hands on it give a command. HandCommand itself changes no
 * placement: its command counts once the matching host event comes back through FromHost.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Common/EPLJSONUtils.h"
#include "devkit/HostEvents.h"
#include "host-sim/DeckState.h"
#include "host-sim/ScriptEvent.h"
#include "host-sim/ViewFile.h"
#include "host-sim/ViewRequest.h"

namespace {

using Kind = ScriptCommand::Kind;

// -- Whose requests the view's server takes ------------------------------------------------

TEST(ViewRequest, TakesOnlyItsOwnHostAndOrigin) {
    // Host and origin are judged apart, so one can pass while the other fails: an empty host with
    // the page's own origin expects false and true.
    struct Case {
        const char* name;
        const char* host;
        const char* origin;
        // Matters for an empty origin: a browser sends none for a typed address, so that passes
        // when this is false, but a socket opened by a page carries one, so there its absence
        // refuses.
        bool originRequired;
        bool hostAllowed;
        bool originAllowed;
    };
    const Case cases[] = {
        {"the page itself", "127.0.0.1:8123", "http://127.0.0.1:8123", true, true, true},
        {"by the name localhost", "localhost:8123", "http://localhost:8123", true, true, true},
        {"typed address, no origin", "127.0.0.1:8123", "", false, true, true},
        {"a socket without origin", "127.0.0.1:8123", "", true, true, false},
        {"another port", "127.0.0.1:8124", "http://127.0.0.1:8124", true, false, false},
        {"a rebound name", "evil.example:8123", "http://evil.example:8123", true, false, false},
        {"no port", "127.0.0.1", "http://127.0.0.1", true, false, false},
        {"a longer name", "127.0.0.1:8123.evil.example", "http://127.0.0.1:8123.evil.example", true,
         false, false},
        {"another scheme", "127.0.0.1:8123", "https://127.0.0.1:8123", true, true, false},
        {"an opaque origin", "127.0.0.1:8123", "null", true, true, false},
        {"no host", "", "http://127.0.0.1:8123", true, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ViewRequest::HostAllowed(test.host, 8123), test.hostAllowed);
        EXPECT_EQ(ViewRequest::OriginAllowed(test.origin, 8123, test.originRequired),
                  test.originAllowed);
    }
}

// The path must be judged after percent-decoding: "%2e%2e" turns into ".." only then, and
// "a%2f..%2f..%2fb" into "a/../../b", which climbs out of the folder.
TEST(ViewRequest, ServesOnlyPathsBelowItsFolder) {
    struct Case {
        const char* target;
        // The decoded path relative to the folder, without the query. A target that names nothing
        // below the folder, such as "/plugin/" itself, gives nullopt and not an empty string.
        std::optional<std::string> path;
    };
    // Besides "..", a "." or empty segment refuses the path, as do a decoded NUL, which would end
    // a C string early, and an escape without two hex digits. The backslash case matters where
    // that character separates folders, as on Windows. An encoded slash alone is fine: "a%2Fb"
    // gives "a/b". "/pluginx/a" shows that the prefix counts with its closing slash.
    const Case cases[] = {
        {"/plugin/images/key.svg", "images/key.svg"},
        {"/plugin/images/a%20b.png", "images/a b.png"},
        {"/plugin/images/key.svg?v=2", "images/key.svg"},
        {"/plugin/a%2Fb", "a/b"},
        {"/plugin/../manifest.json", std::nullopt},
        {"/plugin/%2e%2e/manifest.json", std::nullopt},
        {"/plugin/a%2f..%2f..%2fb", std::nullopt},
        {"/plugin/images/./key.svg", std::nullopt},
        {"/plugin/images//key.svg", std::nullopt},
        {"/plugin//etc/passwd", std::nullopt},
        {"/plugin/", std::nullopt},
        {"/plugin/a%5c..%5cb", std::nullopt},
        {"/plugin/a%00b", std::nullopt},
        {"/plugin/a%2", std::nullopt},
        {"/plugin/a%zzb", std::nullopt},
        {"/view/deck.js", std::nullopt},
        {"/pluginx/a", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.target);
        EXPECT_EQ(ViewRequest::RelativePath(test.target, "/plugin/"), test.path);
    }
}

// -- The end-state file ----------------------------------------------------------------------

TEST(ViewFile, KeepsThePluginsTextsAsData) {
    // These texts hold what an HTML parser reacts to even inside a script element: "</script" ends
    // it, and "<!--" changes how its end is looked for.
    const json end = {
        {"deck",
         {{"placed",
           json::array({{{"title", "</script><script>alert(1)"}, {"name", "<!-- & -->"}}})}}},
        {"log", json::array({{{"entry", "<img src=x onerror=alert(2)>"}}})}};
    const std::string data = ViewFile::ScriptData(end);
    EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
    EXPECT_EQ(json::parse(data), end);

    const std::string html = ViewFile::Html(end, "body { color: red; }\n", "draw();\n");
    // Only the file's own two elements end a script: the data's text stays inside the first.
    std::size_t ends = 0;
    // Looks for "</script" without the ">", since a parser also ends the element when a space or
    // slash follows the name.
    for (std::size_t at = html.find("</script"); at != std::string::npos;
         at = html.find("</script", at + 1)) {
        ++ends;
    }
    EXPECT_EQ(ends, 2U) << html;
    // Equal first and last positions mean that the plugin's text is not repeated elsewhere in the
    // page.
    EXPECT_EQ(html.find("alert(1)"), html.rfind("alert(1)"));
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_NE(html.find("<style>\nbody { color: red; }\n</style>"), std::string::npos) << html;
    EXPECT_NE(html.find("<script>\ndraw();\n</script>"), std::string::npos) << html;
    // The Content-Security-Policy fallback: a kind of resource that no other directive allows is
    // not loaded.
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos) << html;
}

// Three bytes become four characters, and a shorter rest is padded with "=". For "f", 0x66, the
// bits split into 011001 and 10 filled up to 100000, so 25 and 32, written "Zg" and then "==".
TEST(ViewFile, WritesDataUrlsInBase64) {
    struct Case {
        // A std::string, as the bytes may hold a NUL. The last case gives its length, 3, because
        // building it from the literal alone would stop before the zero byte.
        std::string bytes;
        const char* url;
    };
    const Case cases[] = {
        {"", "data:image/png;base64,"},
        {"f", "data:image/png;base64,Zg=="},
        {"fo", "data:image/png;base64,Zm8="},
        {"foo", "data:image/png;base64,Zm9v"},
        {"foobar", "data:image/png;base64,Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "data:image/png;base64,//4A"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        EXPECT_EQ(ViewFile::DataUrl("image/png", test.bytes), test.url);
    }
}

// -- What the deck shows ---------------------------------------------------------------------

const char* const kManifest = R"({"Actions": [
    {"UUID": "com.example.toggle", "Name": "Toggle", "Icon": "images/toggle",
     "States": [{"Image": "images/off", "Title": "Off", "TitleAlignment": "top"},
                {"Image": "images/on", "Title": "On", "FontSize": 16}]},
    {"UUID": "com.example.knob", "Name": "Knob", "Controllers": ["Encoder"],
     "States": [{"Image": "images/knob"}], "Encoder": {"layout": "$B1", "Icon": "images/strip"}}
]})";

// GoogleTest builds a new fixture for each test, so placements and titles do not carry over from
// one to the next.
class DeckStateTest : public ::testing::Test {
protected:
    // Takes its size from the same constants as the event writer, so the coordinates in the events
    // fit this deck.
    DeckState deck{kManifest, HostEvents::kColumns, HostEvents::kRows, HostEvents::kDials};
    HostEvents events{"DECK"};

    // Speaks for the context "key-1" only, so a test has to place something under that name first.
    // Returns what FromPlugin returns.
    std::optional<std::string> Plugin(const std::string& event, const json& payload) {
        return deck.FromPlugin(
            json{{"context", "key-1"}, {"event", event}, {"payload", payload}}.dump());
    }
};

TEST_F(DeckStateTest, DrawsAKeyWhereTheHostPlacedIt) {
    // This event is not given to the deck. Writing it makes "key-0" take the first place, so that
    // "key-1" comes to column 1, row 0.
    events.KeyEvent("willAppear", "com.example.toggle", "key-0");
    EXPECT_EQ(deck.FromHost(events.KeyEvent("willAppear", "com.example.toggle", "key-1")), "key-1");
    const json drawing = deck.Drawing("key-1");
    EXPECT_EQ(drawing["column"], 1);
    EXPECT_EQ(drawing["row"], 0);
    EXPECT_EQ(drawing["name"], "Toggle");
    // A key starts in state 0, so the image and title are those of the manifest's first state; the
    // plugin's own image is still empty.
    EXPECT_EQ(drawing["manifestImage"], "images/off");
    EXPECT_EQ(drawing["title"], "Off");
    EXPECT_EQ(drawing["titleAlignment"], "top");
    EXPECT_EQ(drawing["image"], "");
    // The row of dials is there when an action declares "Encoder".
    EXPECT_EQ(deck.Snapshot()["dials"], HostEvents::kDials);
    // The deck is built with room for dials, yet shows none, because no action declares "Encoder".
    // An action that names no controllers counts as one for keys.
    const DeckState keysOnly(R"({"Actions": [{"UUID": "com.example.key"}]})", HostEvents::kColumns,
                             HostEvents::kRows, HostEvents::kDials);
    EXPECT_EQ(keysOnly.Snapshot()["dials"], 0);
    EXPECT_EQ(keysOnly.Snapshot()["actions"][0]["key"], true);
    // Removal still returns the context, which tells the caller what to redraw, although its
    // drawing is null from then on.
    EXPECT_EQ(deck.FromHost(events.KeyEvent("willDisappear", "com.example.toggle", "key-1")),
              "key-1");
    EXPECT_TRUE(deck.Drawing("key-1").is_null());
}

TEST_F(DeckStateTest, ShowsWhatThePluginSets) {
    deck.FromHost(events.KeyEvent("willAppear", "com.example.toggle", "key-1"));
    const std::string png = "data:image/png;base64,iVBORw0KGgo=";
    struct Step {
        const char* name;
        const char* event;
        json payload;
        const char* member;
        json shown;
    };
    // The steps run on one deck and build on each other, so their order matters. A title sent
    // without a state covers both states: "12" also replaces "On" in state 1. "Lit" then changes
    // state 1 alone, and back in state 0 the title is still "12". An empty title takes the
    // plugin's text away and the manifest's "Off" returns. State 2 does not exist, so state 0
    // stays. The OK between two alerts does not reset their count. The last title alone fills the
    // message limit, so with the JSON around it the message is too long and "Off" remains.
    const Step steps[] = {
        {"a title", "setTitle", {{"title", "12"}, {"target", 0}}, "title", "12"},
        {"an image", "setImage", {{"image", png}}, "image", png},
        {"an HTML data URL",
         "setImage",
         {{"image", "data:text/html,<script>x()</script>"}},
         "imageRefused",
         true},
        {"a script URL", "setImage", {{"image", "javascript:x()"}}, "image", ""},
        {"the other state", "setState", {{"state", 1}}, "manifestImage", "images/on"},
        {"its manifest title", "setState", {{"state", 1}}, "title", "12"},
        {"a title of state 1 only", "setTitle", {{"title", "Lit"}, {"state", 1}}, "title", "Lit"},
        {"its font size", "setState", {{"state", 1}}, "fontSize", 16},
        {"state 0 keeps its title", "setState", {{"state", 0}}, "title", "12"},
        {"no state 2", "setState", {{"state", 2}}, "state", 0},
        {"the title taken back", "setTitle", {{"title", ""}}, "title", "Off"},
        {"an alert", "showAlert", json::object(), "lastSign", "alert"},
        {"then an OK", "showOk", json::object(), "lastSign", "ok"},
        {"alerts counted", "showAlert", json::object(), "alerts", 2},
        {"an image too large",
         "setImage",
         {{"image", png + std::string(DeckState::kMaxImageBytes, 'A')}},
         "imageRefused",
         true},
        {"a title too large",
         "setTitle",
         {{"title", std::string(DeckState::kMaxMessageBytes, 'x')}},
         "title",
         "Off"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Plugin(step.event, step.payload);
        EXPECT_EQ(deck.Drawing("key-1")[step.member], step.shown);
    }
    // A message for a context that is not placed, or one that is not JSON, changes no drawing, and
    // the result names none.
    EXPECT_EQ(deck.FromPlugin(R"({"context":"key-9","event":"setTitle","payload":{"title":"x"}})"),
              std::nullopt);
    EXPECT_EQ(deck.FromPlugin("not json"), std::nullopt);
}

TEST_F(DeckStateTest, DrawsADialsStrip) {
    // The dial is placed as "key-1" because Plugin() sends its messages for that context.
    const std::string appear = events.DialEvent("willAppear", "com.example.knob", "key-1");
    EXPECT_EQ(deck.FromHost(appear), "key-1");
    EXPECT_EQ(deck.Drawing("key-1")["layout"], "$B1");
    EXPECT_EQ(deck.Drawing("key-1")["encoderIcon"], "images/strip");
    Plugin("setFeedback", {{"title", "Volume"}, {"indicator", 40}});
    // Feedback is merged member by member: this message replaces the 40 with 55 and leaves the
    // title as it was.
    Plugin("setFeedback", {{"indicator", 55}});
    EXPECT_EQ(deck.Drawing("key-1")["feedback"], json({{"title", "Volume"}, {"indicator", 55}}));
    // A new layout starts without values: those set for the former one are dropped and not carried
    // over.
    Plugin("setFeedbackLayout", {{"layout", "$C1"}});
    EXPECT_EQ(deck.Drawing("key-1")["layout"], "$C1");
    EXPECT_EQ(deck.Drawing("key-1")["feedback"], json::object());
}

TEST_F(DeckStateTest, TakesOnlyHandsOnWhatIsPlaced) {
    deck.FromHost(events.KeyEvent("willAppear", "com.example.toggle", "key-1"));
    deck.FromHost(events.DialEvent("willAppear", "com.example.knob", "dial-1"));
    struct Case {
        const char* name;
        json request;
        const char* event;  ///< the script's event the hand sends, empty: refused
        const char* context;
        int ticks;
    };
    // The same "remove" gives "disappear" or "dial-disappear", depending on what is placed there.
    // The dial can be turned after its removal was asked for, since no host event has confirmed
    // it. New contexts are numbered in one row for keys and dials, so "hand-1" and "hand-2" depend
    // on the order of these cases. Without "as" a key is asked for, which the knob, declared for
    // "Encoder" only, cannot be. Ticks must be a number, not 0, and 101 is already too many.
    const Case cases[] = {
        {"a key down", {{"do", "down"}, {"context", "key-1"}}, "down", "key-1", 0},
        {"a key up", {{"do", "up"}, {"context", "key-1"}}, "up", "key-1", 0},
        {"a key off", {{"do", "remove"}, {"context", "key-1"}}, "disappear", "key-1", 0},
        {"a dial off", {{"do", "remove"}, {"context", "dial-1"}}, "dial-disappear", "dial-1", 0},
        {"a turn", {{"do", "turn"}, {"context", "dial-1"}, {"ticks", -3}}, "turn", "dial-1", -3},
        {"a push", {{"do", "dial-down"}, {"context", "dial-1"}}, "dial-down", "dial-1", 0},
        {"a tap", {{"do", "tap"}, {"context", "dial-1"}}, "tap", "dial-1", 0},
        {"a key placed",
         {{"do", "place"}, {"action", "com.example.toggle"}, {"as", "key"}},
         "appear",
         "hand-1",
         0},
        {"a dial placed",
         {{"do", "place"}, {"action", "com.example.knob"}, {"as", "dial"}},
         "dial-appear",
         "hand-2",
         0},
        {"a key of a dial action", {{"do", "place"}, {"action", "com.example.knob"}}, "", "", 0},
        {"an action not declared", {{"do", "place"}, {"action", "com.example.other"}}, "", "", 0},
        {"a context not placed", {{"do", "down"}, {"context", "key-2"}}, "", "", 0},
        {"a key turned", {{"do", "turn"}, {"context", "key-1"}, {"ticks", 1}}, "", "", 0},
        {"a dial pressed as a key", {{"do", "down"}, {"context", "dial-1"}}, "", "", 0},
        {"no ticks", {{"do", "turn"}, {"context", "dial-1"}, {"ticks", 0}}, "", "", 0},
        {"too many ticks", {{"do", "turn"}, {"context", "dial-1"}, {"ticks", 101}}, "", "", 0},
        {"ticks as text", {{"do", "turn"}, {"context", "dial-1"}, {"ticks", "2"}}, "", "", 0},
        {"no object", json::array({"down"}), "", "", 0},
        {"an unknown hand", {{"do", "drop"}, {"context", "key-1"}}, "", "", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto command = deck.HandCommand(test.request);
        // Has to be an ASSERT: a mismatch ends the test before the command's members are compared.
        ASSERT_EQ(command.has_value(), *test.event != '\0');
        if (command) {
            EXPECT_EQ(command->kind, Kind::Event);
            ASSERT_NE(command->event, nullptr);
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(command->event->word, test.event);
            EXPECT_EQ(command->context, test.context);
            EXPECT_EQ(command->ticks, test.ticks);
        }
    }
}

TEST_F(DeckStateTest, PlacesNoMoreKeysThanTheDeckHas) {
    const json place = {{"do", "place"}, {"action", "com.example.toggle"}, {"as", "key"}};
    for (int key = 0; key < HostEvents::kColumns * HostEvents::kRows; ++key) {
        const auto command = deck.HandCommand(place);
        ASSERT_TRUE(command.has_value()) << key;
        // Plays the host's part: the place is taken once this event arrives. Without it the deck
        // would stay empty and the request after the loop would not be refused.
        deck.FromHost(events.KeyEvent("willAppear", command->action, command->context));
    }
    EXPECT_EQ(deck.HandCommand(place), std::nullopt);
}

}  // namespace
