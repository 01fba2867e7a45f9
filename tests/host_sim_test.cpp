/*
 * Checks the host simulator's building blocks without starting a plugin. A script line goes
 * through ScriptParser into a ScriptCommand, which EventFrames turns into the JSON frames that
 * HostEvents builds. PressScript and DialScript go the other way and write script lines, which are
 * parsed again here. Further tests cover the plugin's launch arguments, the command line options,
 * the transcript's text and the bounded text queue. HostEvents remembers where it placed each key
 * and dial, so tests that share one instance depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDUtilities.h"
#include "devkit/HostEvents.h"
#include "devkit/PluginLaunch.h"
#include "devkit/TextQueue.h"
#include "host-sim/EventFrames.h"
#include "host-sim/ScriptEvent.h"
#include "host-sim/ScriptParser.h"
#include "host-sim/SimOptions.h"
#include "host-sim/Transcript.h"

namespace {

using Kind = ScriptCommand::Kind;
using Status = ScriptLine::Status;

/// The word of the event `command` sends, or "" for one of the host's own steps.
std::string EventWord(const ScriptCommand& command) {
    // The event pointer is null for a command that sends no event, such as wait or close, and must
    // be checked before the word is read. With "" in its place the tests need one comparison for
    // both sorts.
    return command.event != nullptr ? command.event->word : "";
}

// One row of the table below, filled by position, so a new field belongs at the end or each row
// must change. The last two fields have defaults, which lets rows that expect no plugin command
// stop after the milliseconds.
struct CommandCase {
    const char* line;
    Kind kind;
    const char* event;  ///< the word of the event sent, or "" for a step of the host's own
    const char* action;
    const char* context;
    const char* device;
    // The free part of the line: a title, a URL, a raw frame, a close reason or a datagram's event
    // name, or JSON written anew in compact form with sorted members.
    const char* text;
    // How long a wait lasts, or the time after within for something expected not to come; 0 for
    // the other commands.
    int milliseconds;
    const char* command = "";  ///< the expected command's name
    bool absent = false;       ///< expected not to come
};

// Blanks and tabs separate words, and a carriage return at the end is dropped. Free text keeps its
// inner and trailing blanks, so "Two  words " survives whole, and a # inside it starts no comment.
// In an expect no line the last within counts: "Play within now within 3600000" gives the title
// "Play within now" and 3600000 milliseconds. Blanks before that within are not part of the text.
const CommandCase kCommands[] = {
    {"appear com.corvane.remote.play key-1", Kind::Event, "appear", "com.corvane.remote.play",
     "key-1", "", "", 0},
    {"  disappear\ta b  ", Kind::Event, "disappear", "a", "b", "", "", 0},
    {"down a b\r", Kind::Event, "down", "a", "b", "", "", 0},
    {"up a b", Kind::Event, "up", "a", "b", "", "", 0},
    {"press caf\xc3\xa9 b", Kind::Event, "press", "caf\xc3\xa9", "b", "", "", 0},
    {"connect DEV2", Kind::Event, "connect", "", "", "DEV2", "", 0},
    {"disconnect DEV2", Kind::Event, "disconnect", "", "", "DEV2", "", 0},
    {R"(send a b {"x": [1, 2]})", Kind::Event, "send", "a", "b", "", R"({"x":[1,2]})", 0},
    {"raw  not json # kept  ", Kind::Raw, "", "", "", "", "not json # kept  ", 0},
    {"wait 0", Kind::Wait, "", "", "", "", "", 0},
    {"wait 3600000", Kind::Wait, "", "", "", "", "", 3600000},
    {"close", Kind::Close, "", "", "", "", "", 0},
    {"close host quits now", Kind::Close, "", "", "", "", "host quits now", 0},
    {"drop", Kind::Drop, "", "", "", "", "", 0},
    {"terminate", Kind::Terminate, "", "", "", "", "", 0},
    {"expect datagram com.corvane.remote.play keyUp", Kind::ExpectDatagram, "",
     "com.corvane.remote.play", "", "", "keyUp", 0},
    {"expect message \"event\":\"setTitle\"", Kind::ExpectMessage, "", "", "", "",
     "\"event\":\"setTitle\"", 0},
    // The settings, the property inspector and the system.
    {R"(settings a k1 { "count" : 2 })", Kind::Event, "settings", "a", "k1", "", R"({"count":2})",
     0},
    {R"(global-settings {"b":[1],"a":null})", Kind::Event, "global-settings", "", "", "",
     R"({"a":null,"b":[1]})", 0},
    {"title-changed a k1 Two  words ", Kind::Event, "title-changed", "a", "k1", "", "Two  words ",
     0},
    {"title-changed a k1", Kind::Event, "title-changed", "a", "k1", "", "", 0},
    {"inspector-appear a k1", Kind::Event, "inspector-appear", "a", "k1", "", "", 0},
    {"inspector-disappear a k1", Kind::Event, "inspector-disappear", "a", "k1", "", "", 0},
    {"app-launch com.example.music", Kind::Event, "app-launch", "", "", "", "com.example.music", 0},
    {"app-terminate Music Player.exe", Kind::Event, "app-terminate", "", "", "", "Music Player.exe",
     0},
    {"wake", Kind::Event, "wake", "", "", "", "", 0},
    {"deep-link corvane://remote/play?x=1 #top\r", Kind::Event, "deep-link", "", "", "",
     "corvane://remote/play?x=1 #top", 0},
    // The commands expected of the plugin, and their absence.
    {"expect getSettings k1", Kind::ExpectCommand, "", "", "k1", "", "", 0, "getSettings"},
    {"expect getGlobalSettings", Kind::ExpectCommand, "", "", "", "", "", 0, "getGlobalSettings"},
    {R"(expect setGlobalSettings {"b":1, "a":2})", Kind::ExpectCommand, "", "", "", "",
     R"({"a":2,"b":1})", 0, "setGlobalSettings"},
    {"expect openUrl https://example.org/a b", Kind::ExpectCommand, "", "", "", "",
     "https://example.org/a b", 0, "openUrl"},
    {"expect setTitle k1 Two  words ", Kind::ExpectCommand, "", "", "k1", "", "Two  words ", 0,
     "setTitle"},
    {"expect setTitle k1", Kind::ExpectCommand, "", "", "k1", "", "", 0, "setTitle"},
    {"expect showAlert k1", Kind::ExpectCommand, "", "", "k1", "", "", 0, "showAlert"},
    {"expect showOk k1\r", Kind::ExpectCommand, "", "", "k1", "", "", 0, "showOk"},
    {"expect setImage k1", Kind::ExpectCommand, "", "", "k1", "", "", 0, "setImage"},
    {R"(expect setSettings k1 { "b" : 1, "a" : [2] })", Kind::ExpectCommand, "", "", "k1", "",
     R"({"a":[2],"b":1})", 0, "setSettings"},
    {"expect setState k1 1", Kind::ExpectCommand, "", "", "k1", "", "1", 0, "setState"},
    {R"(expect setFeedback d1 {"value":3})", Kind::ExpectCommand, "", "", "d1", "",
     R"({"value":3})", 0, "setFeedback"},
    {"expect setFeedbackLayout d1 $A1", Kind::ExpectCommand, "", "", "d1", "", "$A1", 0,
     "setFeedbackLayout"},
    {R"(expect sendToPropertyInspector k1 {"x":1})", Kind::ExpectCommand, "", "", "k1", "",
     R"({"x":1})", 0, "sendToPropertyInspector"},
    {"expect logMessage it went wrong", Kind::ExpectCommand, "", "", "", "", "it went wrong", 0,
     "logMessage"},
    {"expect no showAlert k1 within 250", Kind::ExpectCommand, "", "", "k1", "", "", 250,
     "showAlert", true},
    {"expect no setTitle k1 Play within now within 3600000", Kind::ExpectCommand, "", "", "k1", "",
     "Play within now", 3600000, "setTitle", true},
    {"expect no getGlobalSettings within 1", Kind::ExpectCommand, "", "", "", "", "", 1,
     "getGlobalSettings", true},
    {"expect no message \"showAlert\"  within 20", Kind::ExpectMessage, "", "", "", "",
     "\"showAlert\"", 20, "", true},
    {"expect message x", Kind::ExpectMessage, "", "", "", "", "x", 0},
};

TEST(ScriptParser, ReadsEveryCommand) {
    for (const CommandCase& expected : kCommands) {
        SCOPED_TRACE(expected.line);
        const ScriptLine line = ScriptParser::Parse(expected.line);
        // A fatal check, so the first row that does not parse ends the test; the fields compared
        // below mean something only for a parsed command.
        ASSERT_EQ(line.status, Status::Command) << line.error;
        EXPECT_EQ(line.command.kind, expected.kind);
        EXPECT_EQ(EventWord(line.command), expected.event);
        EXPECT_EQ(line.command.action, expected.action);
        EXPECT_EQ(line.command.context, expected.context);
        EXPECT_EQ(line.command.device, expected.device);
        EXPECT_EQ(line.command.text, expected.text);
        EXPECT_EQ(line.command.milliseconds, expected.milliseconds);
        // The name of the plugin command an expect line waits for. It stays empty for expect
        // message and expect datagram, which have kinds of their own.
        EXPECT_EQ(line.command.command, expected.command);
        EXPECT_EQ(line.command.absent, expected.absent);
    }
}

// Ticks may be negative or zero, and the rows go to 2147483647 in both directions, the largest
// value of a 32-bit int. Commands without a number leave ticks at 0, so "turn a d 0" and "push a
// d" differ in their event word and not in their ticks.
TEST(ScriptParser, ReadsEveryDialCommand) {
    const struct {
        const char* line;
        const char* event;
        int ticks;
    } cases[] = {
        {"dial-appear a d", "dial-appear", 0},
        {"dial-disappear a d", "dial-disappear", 0},
        {"turn a d 3", "turn", 3},
        {"turn a d -2", "turn", -2},
        {"turn a d 0", "turn", 0},
        {"turn a d 2147483647", "turn", 2147483647},
        {"turn a d -2147483647", "turn", -2147483647},
        {"dial-down a d", "dial-down", 0},
        {"dial-up a d", "dial-up", 0},
        {"push a d", "push", 0},
        {"tap a d\r", "tap", 0},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.line);
        const ScriptLine line = ScriptParser::Parse(expected.line);
        ASSERT_EQ(line.status, Status::Command) << line.error;
        EXPECT_EQ(line.command.kind, Kind::Event);
        EXPECT_EQ(EventWord(line.command), expected.event);
        EXPECT_EQ(line.command.action, "a");
        EXPECT_EQ(line.command.context, "d");
        EXPECT_EQ(line.command.ticks, expected.ticks);
    }
}

// The settings after an appear are optional. Trailing blanks alone count as none and give an empty
// text, while {} is kept as "{}", so a key without settings and one with empty settings remain
// distinct after parsing. Blanks inside a JSON string stay: "Two words" is unchanged although the
// space after "count": goes.
TEST(ScriptParser, AppearTakesTheKeysSettings) {
    const struct {
        const char* line;
        const char* event;
        const char* text;
    } cases[] = {
        {R"(appear a k1 {"count": 41, "label":"Two words"})", "appear",
         R"({"count":41,"label":"Two words"})"},
        {"appear a k1  ", "appear", ""},
        {"dial-appear a d1 {}", "dial-appear", "{}"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.line);
        const ScriptLine line = ScriptParser::Parse(expected.line);
        ASSERT_EQ(line.status, Status::Command) << line.error;
        EXPECT_EQ(line.command.kind, Kind::Event);
        EXPECT_EQ(EventWord(line.command), expected.event);
        EXPECT_EQ(line.command.action, "a");
        EXPECT_EQ(line.command.text, expected.text);
    }
}

// The frames are compared as exact text, so the members' sorted order and the absence of blanks
// are part of what is checked. Most commands give one frame. A press gives keyDown and then keyUp,
// and a push gives dialDown and then dialUp, in that order. Settings given with an appear reach
// its frame; without them the frame carries an empty object. A raw line passes its text on
// unchanged, even when it is not JSON.
TEST(EventFrames, EachEventSendsTheFramesAHostSends) {
    const struct {
        const char* line;
        std::vector<std::string> frames;
    } cases[] = {
        {"appear a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"willAppear",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
         }},
        {R"(appear a k1 {"x":1})",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"willAppear",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,)"
             R"("settings":{"x":1},"state":0}})",
         }},
        {"disappear a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"willDisappear",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
         }},
        {"down a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"keyDown",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
         }},
        {"up a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"keyUp",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
         }},
        {"press a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"keyDown",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
             R"({"action":"a","context":"k1","device":"DECK","event":"keyUp",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
             R"("state":0}})",
         }},
        {"connect D2",
         {
             R"({"device":"D2","deviceInfo":{"name":"Corvane Simulated Deck","size":{"columns":5,)"
             R"("rows":3},"type":0},"event":"deviceDidConnect"})",
         }},
        {"disconnect D2",
         {
             R"({"device":"D2","event":"deviceDidDisconnect"})",
         }},
        {R"(send a k1 {"y":[1,2]})",
         {
             R"({"action":"a","context":"k1","event":"sendToPlugin","payload":{"y":[1,2]}})",
         }},
        {"dial-appear v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"willAppear",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
         }},
        {R"(dial-appear v d1 {"z":2})",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"willAppear",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},)"
             R"("settings":{"z":2}}})",
         }},
        {"dial-disappear v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"willDisappear",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
         }},
        {"turn v d1 -3",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"dialRotate",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"pressed":false,)"
             R"("settings":{},"ticks":-3}})",
         }},
        {"dial-down v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"dialDown",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
         }},
        {"dial-up v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"dialUp",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
         }},
        {"push v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"dialDown",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
             R"({"action":"v","context":"d1","device":"DECK","event":"dialUp",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})",
         }},
        {"tap v d1",
         {
             R"({"action":"v","context":"d1","device":"DECK","event":"touchTap",)"
             R"("payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"hold":false,)"
             R"("settings":{},"tapPos":[100,50]}})",
         }},
        {R"(settings a k1 {"c":2})",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"didReceiveSettings",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,)"
             R"("settings":{"c":2}}})",
         }},
        {R"(global-settings {"g":1})",
         {
             R"({"event":"didReceiveGlobalSettings","payload":{"settings":{"g":1}}})",
         }},
        {"title-changed a k1 Play",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"titleParametersDidChange",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"settings":{},"state":0,"title":"Play",)"
             R"("titleParameters":{"fontFamily":"","fontSize":12,"fontStyle":"Regular",)"
             R"("fontUnderline":false,"showTitle":true,"titleAlignment":"bottom",)"
             R"("titleColor":"#ffffff"}}})",
         }},
        {"inspector-appear a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"propertyInspectorDidAppear"})",
         }},
        {"inspector-disappear a k1",
         {
             R"({"action":"a","context":"k1","device":"DECK","event":"propertyInspectorDidDisappear"})",
         }},
        {"app-launch Music",
         {
             R"({"event":"applicationDidLaunch","payload":{"application":"Music"}})",
         }},
        {"app-terminate Music",
         {
             R"({"event":"applicationDidTerminate","payload":{"application":"Music"}})",
         }},
        {"wake",
         {
             R"({"event":"systemDidWakeUp"})",
         }},
        {"deep-link corvane://x",
         {
             R"({"event":"didReceiveDeepLink","payload":{"url":"corvane://x"}})",
         }},
        {"raw not json",
         {
             R"(not json)",
         }},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.line);
        const ScriptLine line = ScriptParser::Parse(expected.line);
        ASSERT_EQ(line.status, Status::Command) << line.error;
        // A new instance for each line puts its key or dial at column 0, row 0. One shared by the
        // whole table would place d1 independently of k1 but would tie the rows to each other's
        // order.
        HostEvents events("DECK");
        EXPECT_EQ(EventFrames::Of(events, line.command), expected.frames);
    }
}

// A # starts a comment when it is the first character after leading blanks, so "   #press a b" is
// blank and presses nothing. Blank is a status of its own, apart from Malformed, so a caller can
// skip such lines without reporting them.
TEST(ScriptParser, BlankLinesAndCommentsSayNothing) {
    for (const char* text : {"", "   ", "\t\r", "# a comment", "   #press a b"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ScriptParser::Parse(text).status, Status::Blank);
    }
}

// Each error is a part of the message to look for, not the whole of it. The byte \xff cannot occur
// in valid UTF-8, which makes it a simple bad character. In a row that uses it, a blank or the end
// of the string must follow: C++ would read a hex digit there as part of the same escape.
TEST(ScriptParser, MalformedLinesSayWhy) {
    const struct {
        // A std::string and not a const char*, since the row with the overlong close reason is put
        // together at run time.
        std::string line;
        const char* error;
    } cases[] = {
        {"presss a b", "unknown command \"presss\""},
        {"appear a", "expected: appear ACTION CONTEXT"},
        {"down a b c", "expected: down ACTION CONTEXT"},
        {"connect", "expected: connect DEVICE"},
        {"drop now", "expected: drop"},
        {"terminate 9", "expected: terminate"},
        {"press bad\xff b", "not valid UTF-8"},
        {"send a b", "expected: send ACTION CONTEXT JSON"},
        {"send a b {not json}", "the payload is not JSON"},
        {"raw", "expected: raw TEXT"},
        {"wait", "expected: wait MS"},
        {"wait -5", "expected: wait MS"},
        {"wait 1.5", "expected: wait MS"},
        {"wait 3600001", "expected: wait MS"},
        {"wait 99999999999", "expected: wait MS"},
        {"close " + std::string(124, 'r'), "longer than 123 bytes"},
        {"close bad\xff", "not valid UTF-8"},
        {"expect", "expected: expect datagram"},
        {"expect message", "expected: expect datagram"},
        {"expect datagram a", "expected: expect datagram"},
        {"expect datagram a keydown", "expected: expect datagram"},
        {"expect datagram a keyUp extra", "expected: expect datagram"},
        {"turn a d", "expected: turn ACTION CONTEXT TICKS"},
        {"turn a d 1.5", "expected: turn ACTION CONTEXT TICKS"},
        {"turn a d +3", "expected: turn ACTION CONTEXT TICKS"},
        {"turn a d --3", "expected: turn ACTION CONTEXT TICKS"},
        {"turn a d 2147483648", "expected: turn ACTION CONTEXT TICKS"},
        {"turn a d 3 4", "expected: turn ACTION CONTEXT TICKS"},
        {"turn bad\xff d 3", "not valid UTF-8"},
        {"push a", "expected: push ACTION CONTEXT"},
        {"tap a d e", "expected: tap ACTION CONTEXT"},
        {"dial-appear a", "expected: dial-appear ACTION CONTEXT"},
        {"settings a k1", "expected: settings ACTION CONTEXT JSON-OBJECT"},
        {"settings a k1 [1]", "the settings are not a JSON object"},
        {"settings a k1 {", "the settings are not JSON"},
        {"settings a\xff k1 {}", "not valid UTF-8"},
        {"global-settings", "expected: global-settings JSON-OBJECT"},
        {"global-settings 3", "the settings are not a JSON object"},
        {"title-changed a", "expected: title-changed ACTION CONTEXT [TITLE]"},
        {"title-changed a k1 bad\xff", "not valid UTF-8"},
        {"inspector-appear a", "expected: inspector-appear ACTION CONTEXT"},
        {"inspector-disappear a b c", "expected: inspector-disappear ACTION CONTEXT"},
        {"app-launch", "expected: app-launch APPLICATION"},
        {"app-terminate bad\xff", "not valid UTF-8"},
        {"wake up", "expected: wake"},
        {"deep-link   ", "expected: deep-link URL"},
        {"expect getSettings", "expected: expect getSettings CONTEXT"},
        {"expect getSettings a b", "expected: expect getSettings CONTEXT"},
        {"expect getGlobalSettings x", "expected: expect getGlobalSettings"},
        {"expect setGlobalSettings", "expected: expect setGlobalSettings JSON"},
        {"expect setGlobalSettings {x}", "the payload is not JSON"},
        {"expect openUrl", "expected: expect openUrl URL"},
        {"expect getsettings k1", "expected: expect datagram"},
        {"expect setTitle", "expected: expect setTitle CONTEXT [TITLE]"},
        {"expect setTitle k1 bad\xff", "expected: expect setTitle CONTEXT [TITLE]"},
        {"expect showAlert", "expected: expect showAlert CONTEXT"},
        {"expect showOk k1 now", "expected: expect showOk CONTEXT"},
        {"expect setSettings k1", "expected: expect setSettings CONTEXT JSON"},
        {"expect setSettings k1 {x", "the payload is not JSON"},
        {"expect setState k1", "expected: expect setState CONTEXT STATE"},
        {"expect setState k1 -1", "expected: expect setState CONTEXT STATE"},
        {"expect setState k1 on", "expected: expect setState CONTEXT STATE"},
        {"expect logMessage", "expected: expect logMessage TEXT"},
        {"expect no showAlert k1", "expected: expect no message TEXT within MS"},
        {"expect no showAlert k1 within", "expected: expect no message TEXT within MS"},
        {"expect no showAlert k1 within 0", "expected: expect no message TEXT within MS"},
        {"expect no showAlert k1 within 3600001", "expected: expect no message TEXT within MS"},
        {"expect no showAlert k1 for 20", "expected: expect no message TEXT within MS"},
        {"expect no within 20", "expected: expect no message TEXT within MS"},
        {"expect no datagram a keyDown within 20", "expected: expect no message TEXT within MS"},
        {"expect no no showAlert k1 within 20", "expected: expect no message TEXT within MS"},
        {"expect no showAlert within 20", "expected: expect showAlert CONTEXT"},
        {"expect no frobnicate k1 within 20", "expected: expect datagram"},
        {"appear a k1 [1]", "the settings are not a JSON object"},
        {"appear a k1 {", "the settings are not JSON"},
    };
    for (const auto& malformed : cases) {
        SCOPED_TRACE(malformed.line);
        const ScriptLine line = ScriptParser::Parse(malformed.line);
        // Not fatal, unlike in the tests of good lines: each row stands alone, so one wrong status
        // does not hide the results of the rows after it.
        EXPECT_EQ(line.status, Status::Malformed);
        // An expect no line is judged in two steps. Without a usable "within MS" at its end the
        // message shows the form of expect no. With one, the rest is read as an ordinary
        // expectation, so "expect no showAlert within 20" complains of the missing CONTEXT
        // instead.
        EXPECT_NE(line.error.find(malformed.error), std::string::npos) << line.error;
    }
    // The other side of the limit in the table: a reason of 123 bytes is still a command, while
    // 124 is refused.
    EXPECT_EQ(ScriptParser::Parse("close " + std::string(123, 'r')).status, Status::Command);
}

// With checking off, a press stays one press line. With checking on, it is split into down and up,
// each followed by the datagram expected for it, so that the release is sent after the line that
// expects keyDown.
TEST(ScriptParser, PressScriptShowsPressesAndHidesEachKeyOnce) {
    const std::vector<std::string> plain = {
        "appear a key-1", "appear b key-2",    "press a key-1",    "press b key-2",
        "press a key-1",  "disappear a key-1", "disappear b key-2"};
    // Keys are numbered by the first appearance of their action: a is key-1 and b is key-2. The
    // second a presses key-1 again, so three presses need two appear and two disappear lines.
    EXPECT_EQ(ScriptParser::PressScript({"a", "b", "a"}, false), plain);

    const std::vector<std::string> checked = {
        "appear a key-1",          "down a key-1",     "expect datagram a keyDown", "up a key-1",
        "expect datagram a keyUp", "disappear a key-1"};
    EXPECT_EQ(ScriptParser::PressScript({"a"}, true), checked);
    // The generated lines must also be ones the parser accepts. Comparing texts alone would miss a
    // change to the script's grammar that the generator does not follow.
    for (const std::string& line : ScriptParser::PressScript({"a", "b"}, true)) {
        EXPECT_EQ(ScriptParser::Parse(line).status, Status::Command) << line;
    }
}

// The steps are written as on the dial options: "turn 2", "push" and "tap". With checking off,
// each becomes one line between the dial's appear and disappear.
TEST(ScriptParser, DialScriptTurnsPushesAndTapsTheVolumeDial) {
    const std::vector<std::string> plain = {
        "dial-appear com.corvane.remote.volume dial-1", "turn com.corvane.remote.volume dial-1 -2",
        "push com.corvane.remote.volume dial-1", "tap com.corvane.remote.volume dial-1",
        "dial-disappear com.corvane.remote.volume dial-1"};
    EXPECT_EQ(ScriptParser::DialScript({"turn -2", "push", "tap"}, false), plain);

    // Each tick expects its own keyDown and keyUp, so "turn 2" is followed by two pairs for
    // volume-up. The push expects a pair for mute and the tap a pair for play. The turn itself
    // stays a single line.
    const std::vector<std::string> checked = {
        "dial-appear com.corvane.remote.volume dial-1",
        "turn com.corvane.remote.volume dial-1 2",
        "expect datagram com.corvane.remote.volume-up keyDown",
        "expect datagram com.corvane.remote.volume-up keyUp",
        "expect datagram com.corvane.remote.volume-up keyDown",
        "expect datagram com.corvane.remote.volume-up keyUp",
        "push com.corvane.remote.volume dial-1",
        "expect datagram com.corvane.remote.mute keyDown",
        "expect datagram com.corvane.remote.mute keyUp",
        "tap com.corvane.remote.volume dial-1",
        "expect datagram com.corvane.remote.play keyDown",
        "expect datagram com.corvane.remote.play keyUp",
        "dial-disappear com.corvane.remote.volume dial-1"};
    EXPECT_EQ(ScriptParser::DialScript({"turn 2", "push", "tap"}, true), checked);
    // A turn beyond the plugin's cap expects the capped presses only.
    EXPECT_EQ(ScriptParser::DialScript({"turn -70"}, true).size(), 3u + 2 * 50);
    // A turn to the left is included here because the checked list above has only a turn to the
    // right.
    for (const std::string& line : ScriptParser::DialScript({"turn -3", "push", "tap"}, true)) {
        EXPECT_EQ(ScriptParser::Parse(line).status, Status::Command) << line;
    }
}

TEST(HostEvents, DialEventsNameTheEncoderAndAPositionPerDial) {
    // One instance serves the whole test, and the order of calls decides the places: d1 is seen
    // first and gets column 0, d2 comes next and gets column 1.
    HostEvents events("DECK");
    // Both sides are parsed, so the line breaks and blanks in the expected text do not count. Only
    // the values are compared.
    EXPECT_EQ(json::parse(events.DialRotate("v", "d1", -3)),
              json::parse(R"({"action":"v","context":"d1","device":"DECK","event":"dialRotate",
        "payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"pressed":false,
        "settings":{},"ticks":-3}})"));
    EXPECT_EQ(json::parse(events.TouchTap("v", "d2")),
              json::parse(R"({"action":"v","context":"d2","device":"DECK","event":"touchTap",
        "payload":{"controller":"Encoder","coordinates":{"column":1,"row":0},"hold":false,
        "settings":{},"tapPos":[100,50]}})"));
    // d1 comes back after d2 and must still have column 0: a place belongs to the context, not to
    // the number of events sent.
    EXPECT_EQ(json::parse(events.DialEvent("dialDown", "v", "d1")),
              json::parse(R"({"action":"v","context":"d1","device":"DECK","event":"dialDown",
        "payload":{"controller":"Encoder","coordinates":{"column":0,"row":0},"settings":{}}})"))
        << "a dial keeps its place";
    // Two dials are placed by now, yet the first key also gets column 0. Its event is read down to
    // the coordinates, as the rest of a key's payload is checked elsewhere.
    EXPECT_EQ(json::parse(events.KeyEvent("keyDown", "k", "key"))["payload"]["coordinates"],
              json::parse(R"({"column":0,"row":0})"))
        << "keys and dials are counted apart";
}

TEST(HostEvents, KeyEventsCarryAHostsPayloadAndAPositionPerKey) {
    HostEvents events("DECK");
    // The first key this instance sees, so it takes column 0, row 0. It is kept as a JSON value
    // because its coordinates are compared again at the end.
    const json first = json::parse(events.KeyEvent("keyDown", "com.corvane.remote.play", "k1"));
    EXPECT_EQ(first, json::parse(R"({"action":"com.corvane.remote.play","context":"k1",
        "device":"DECK","event":"keyDown","payload":{"coordinates":{"column":0,"row":0},
        "isInMultiAction":false,"settings":{},"state":0}})"));

    std::vector<json> positions;
    // k1 already holds the first place, so these kColumns keys fill the rest of the top row and
    // the first place of the next. With 5 columns, the keys 2 to 5 take columns 1 to 4 and the key
    // 6 goes to column 0, row 1.
    for (int key = 2; key <= HostEvents::kColumns + 1; ++key) {
        positions.push_back(json::parse(
            events.KeyEvent("willAppear", "a", std::to_string(key)))["payload"]["coordinates"]);
    }
    EXPECT_EQ(positions[0], json::parse(R"({"column":1,"row":0})"));
    EXPECT_EQ(positions.back(), json::parse(R"({"column":0,"row":1})"));
    // A different event and a different action for the same context. The place must be the one
    // given before the other keys came, so neither the event nor the action decides it.
    EXPECT_EQ(json::parse(events.KeyEvent("keyUp", "a", "k1"))["payload"]["coordinates"],
              first["payload"]["coordinates"])
        << "a key keeps its place";
}

// Places are given row by row: after 3 columns the next key starts row 1. The same size must also
// appear in the deviceInfo of deviceDidConnect, or a plugin would be told of a deck that its key
// coordinates do not fit.
TEST(HostEvents, AnotherDeckSizePlacesKeysAndDescribesTheDevice) {
    HostEvents events("DECK", 3, 2);
    // One more than the 3 x 2 = 6 places of the deck, to see what happens when it is full.
    constexpr int kKeys = 7;
    std::vector<json> positions;
    positions.reserve(kKeys);
    for (int key = 0; key < kKeys; ++key) {
        positions.push_back(json::parse(
            events.KeyEvent("willAppear", "a", std::to_string(key)))["payload"]["coordinates"]);
    }
    EXPECT_EQ(positions[2], json::parse(R"({"column":2,"row":0})"));
    EXPECT_EQ(positions[3], json::parse(R"({"column":0,"row":1})"));
    // Keys 0 and 6 now share a place. Coordinates are therefore no unique name for a key once
    // there are more keys than places; the context is.
    EXPECT_EQ(positions[6], json::parse(R"({"column":0,"row":0})")) << "the seventh key wraps";
    EXPECT_EQ(json::parse(events.DeviceDidConnect("D"))["deviceInfo"]["size"],
              json::parse(R"({"columns":3,"rows":2})"));
    // The launch record has its own columns and rows, the last two values here, and does not take
    // them from a HostEvents. Whoever starts a plugin must give both the same size. A size of 8 x
    // 4 differs from the 3 x 2 above, so a mix-up would show.
    const json info = json::parse(PluginLaunch::InfoRecord(
        {"en", "linux", "6.1.0", "com.corvane.remote", "1.0.0", "DECK", 8, 4}));
    EXPECT_EQ(info["devices"][0]["size"], json::parse(R"({"columns":8,"rows":4})"));
}

TEST(HostEvents, DeviceAndPluginEvents) {
    // The instance can be const because the three events called here give no key or dial a place.
    const HostEvents events("DECK");
    // The device is the one passed in, D2, and not the DECK this instance was made with. The size
    // is the default of 5 columns and 3 rows.
    EXPECT_EQ(events.DeviceDidConnect("D2"),
              R"({"device":"D2","deviceInfo":{"name":"Corvane Simulated Deck",)"
              R"("size":{"columns":5,"rows":3},"type":0},"event":"deviceDidConnect"})");
    EXPECT_EQ(events.DeviceDidDisconnect("D2"), R"({"device":"D2","event":"deviceDidDisconnect"})");
    // The payload is given as JSON text and must appear in the frame as an object, not as a quoted
    // string.
    EXPECT_EQ(events.SendToPlugin("a", "c", R"({"x":1})"),
              R"({"action":"a","context":"c","event":"sendToPlugin","payload":{"x":1}})");
}

TEST(HostEvents, SettingsInspectorAndSystemEvents) {
    HostEvents events("DECK");
    // This call also settles the places for the events below: k0 takes column 0, so k1 gets column
    // 1 in the settings event that follows. Moving it further down would change the expected
    // texts.
    EXPECT_EQ(events.KeyEvent("willAppear", "a", "k0"),
              R"({"action":"a","context":"k0","device":"DECK","event":"willAppear","payload":)"
              R"({"coordinates":{"column":0,"row":0},"isInMultiAction":false,"settings":{},)"
              R"("state":0}})");
    EXPECT_EQ(events.DidReceiveSettings("a", "k1", R"({"count":3})"),
              R"({"action":"a","context":"k1","device":"DECK","event":"didReceiveSettings",)"
              R"("payload":{"coordinates":{"column":1,"row":0},"isInMultiAction":false,)"
              R"("settings":{"count":3}}})");
    // Events that concern no device, key or dial are static, so they can be built without an
    // instance, and their frames name no device.
    EXPECT_EQ(HostEvents::DidReceiveGlobalSettings(R"({"theme":"dark"})"),
              R"({"event":"didReceiveGlobalSettings","payload":{"settings":{"theme":"dark"}}})");
    EXPECT_EQ(events.TitleParametersDidChange("a", "k0", "Play"),
              R"({"action":"a","context":"k0","device":"DECK","event":"titleParametersDidChange",)"
              R"("payload":{"coordinates":{"column":0,"row":0},"settings":{},"state":0,)"
              R"("title":"Play","titleParameters":{"fontFamily":"","fontSize":12,)"
              R"("fontStyle":"Regular","fontUnderline":false,"showTitle":true,)"
              R"("titleAlignment":"bottom","titleColor":"#ffffff"}}})");
    // The inspector's events carry the action, context and device but no payload, so there are no
    // coordinates in them even though k1 has a place.
    EXPECT_EQ(
        events.PropertyInspectorEvent("propertyInspectorDidAppear", "a", "k1"),
        R"({"action":"a","context":"k1","device":"DECK","event":"propertyInspectorDidAppear"})");
    EXPECT_EQ(HostEvents::ApplicationEvent("applicationDidTerminate", "Music.exe"),
              R"({"event":"applicationDidTerminate","payload":{"application":"Music.exe"}})");
    EXPECT_EQ(HostEvents::SystemDidWakeUp(), R"({"event":"systemDidWakeUp"})");
    // The quotes inside the URL must come out escaped, or the frame would end its string early and
    // no longer be JSON.
    EXPECT_EQ(HostEvents::DidReceiveDeepLink("corvane://x?\"y\""),
              R"({"event":"didReceiveDeepLink","payload":{"url":"corvane://x?\"y\""}})");
}

// A registration is judged by its event and its uuid; further members such as extra do no harm.
// The uuid must be a string, so the number 7 is refused in the same way as a wrong text. The
// message names the member that is wrong, and a JSON array or plain text is reported as not being
// an object.
TEST(HostEvents, RegistrationMustNameTheEventAndTheUUID) {
    const struct {
        const char* message;
        const char* wrong;  // empty: accepted
    } cases[] = {
        {R"({"event":"registerPlugin","uuid":"U1"})", ""},
        {R"({"uuid":"U1","event":"registerPlugin","extra":1})", ""},
        {R"({"event":"registerPlugin","uuid":"U2"})", "\"uuid\""},
        {R"({"event":"register","uuid":"U1"})", "\"event\""},
        {R"({"uuid":"U1"})", "\"event\""},
        {R"({"event":"registerPlugin","uuid":7})", "\"uuid\""},
        {R"(["registerPlugin","U1"])", "not a JSON object"},
        {"registerPlugin U1", "not a JSON object"},
    };
    for (const auto& registration : cases) {
        SCOPED_TRACE(registration.message);
        const std::string wrong =
            HostEvents::CheckRegistration(registration.message, "registerPlugin", "U1");
        // Accepted registrations need a branch of their own: find with an empty text succeeds in
        // any string, so the search below would pass even if an error came back.
        if (*registration.wrong == '\0') {
            EXPECT_EQ(wrong, "");
        } else {
            EXPECT_NE(wrong.find(registration.wrong), std::string::npos) << wrong;
        }
    }
    EXPECT_EQ(HostEvents::EventName(R"({"event":"setTitle","context":"c"})"), "setTitle");
    // An event that is not a string, like a message that is not JSON, gives an empty name and no
    // exception, so a caller can ask for the name before checking the message.
    EXPECT_EQ(HostEvents::EventName(R"({"event":3})"), "");
    EXPECT_EQ(HostEvents::EventName("not json"), "");
}

TEST(PluginLaunch, FolderIsTheNearestPluginFolderOrTheExecutablesOwn) {
    const struct {
        const char* executable;
        const char* folder;
    } cases[] = {
        {"/x/com.corvane.remote.sdPlugin/corvane-remote", "/x/com.corvane.remote.sdPlugin"},
        {"/x/a.sdPlugin/bin/linux/plugin", "/x/a.sdPlugin"},
        {"/x/a.sdPlugin/b.sdPlugin/plugin", "/x/a.sdPlugin/b.sdPlugin"},
        // Found as the platform's file system spells names: exact on Linux only.
        {"/x/a.SDPLUGIN/bin/plugin",
         ESDUtilities::PlatformNameCase() == ESDUtilities::NameCase::Exact ? "/x/a.SDPLUGIN/bin"
                                                                           : "/x/a.SDPLUGIN"},
        {"/x/.sdPlugin/bin/plugin", "/x/.sdPlugin"},
        {"/usr/bin/plugin", "/usr/bin"},
        {"/plugin", "/"},
    };
    for (const auto& launch : cases) {
        SCOPED_TRACE(launch.executable);
        // The expected folder can depend on the platform: for a.SDPLUGIN the table asks
        // ESDUtilities how names compare. With exact names the folder does not count and the
        // result falls back to its bin folder.
        EXPECT_EQ(PluginLaunch::PluginFolder(launch.executable), launch.folder);
    }
}

TEST(PluginLaunch, IdentityComesFromTheFolderNameAndTheManifest) {
    using Identity = std::pair<std::string, std::string>;
    // The name is the last part of the path without .sdPlugin, and the version is taken from the
    // manifest's text.
    EXPECT_EQ(
        PluginLaunch::PluginIdentity("/x/com.corvane.remote.sdPlugin", R"({"Version":"1.2"})"),
        Identity("com.corvane.remote", "1.2"));
    // A folder without the suffix gives its whole name. An empty manifest gives the version 0.0.0
    // and no error.
    EXPECT_EQ(PluginLaunch::PluginIdentity("/usr/bin", ""), Identity("bin", "0.0.0"));
    // A Version that is a number is not converted to text: 2 counts as no version and also gives
    // 0.0.0.
    EXPECT_EQ(PluginLaunch::PluginIdentity("/x/p.sdPlugin", R"({"Version":2})"),
              Identity("p", "0.0.0"));
}

// The record is passed to the plugin as one argument of JSON text. It is parsed here and read
// member by member, so its member order and spacing are left open. The braces leave out the deck's
// size, which must then be 5 columns by 3 rows.
TEST(PluginLaunch, InfoRecordAndArgumentsAreShapedLikeAHosts) {
    const std::string info =
        PluginLaunch::InfoRecord({"de", "linux", "6.1.0", "com.corvane.remote", "1.0.0", "DECK"});
    const json record = json::parse(info);
    EXPECT_EQ(record["application"]["language"], "de");
    EXPECT_EQ(record["application"]["platform"], "linux");
    EXPECT_EQ(record["application"]["platformVersion"], "6.1.0");
    EXPECT_EQ(record["application"]["version"], PluginLaunch::kHostVersion);
    // Only the type is checked for the font, as for the colors below, so their values can change
    // without touching this test.
    EXPECT_TRUE(record["application"]["font"].is_string());
    EXPECT_EQ(record["plugin"], json::parse(R"({"uuid":"com.corvane.remote","version":"1.0.0"})"));
    EXPECT_EQ(record["devicePixelRatio"], 2);
    EXPECT_TRUE(record["colors"].is_object());
    EXPECT_EQ(record["devices"], json::parse(R"([{"id":"DECK","name":"Corvane Simulated Deck",
        "size":{"columns":5,"rows":3},"type":0}])"));

    // Four flags, each followed by its value. The plain vector compares the order too, and info
    // must arrive unchanged as the last element.
    const std::vector<std::string> arguments = {
        "-port", "4711", "-pluginUUID", "U", "-registerEvent", "registerPlugin", "-info", info};
    EXPECT_EQ(PluginLaunch::Arguments("4711", "U", info), arguments);
    // Without a record the last argument is kPlainInfo, so -info has a value in this case too.
    EXPECT_EQ(PluginLaunch::Arguments("4711", "U").back(), PluginLaunch::kPlainInfo);
}

// The ending .exe counts in upper, lower or mixed case, but there must be a name before it, so
// ".exe" alone does not count. In plugin.exe.sh it is not at the end.
TEST(PluginLaunch, WindowsExecutablesRunThroughWine) {
    for (const char* path : {"a/plugin.exe", "PLUGIN.EXE", "x.Exe"}) {
        EXPECT_TRUE(PluginLaunch::IsWindowsExecutable(path)) << path;
    }
    for (const char* path : {"plugin", ".exe", "plugin.exe.sh", "exe"}) {
        EXPECT_FALSE(PluginLaunch::IsWindowsExecutable(path)) << path;
    }
    const struct {
        const char* name;
        const char* searchPath;
        // The programs that exist in this case. They replace the file system, so the result does
        // not depend on whether Wine is installed on the machine running the test.
        std::vector<std::string> installed;
        const char* found;
    } cases[] = {
        {"first in the search path",
         "/opt/a::/usr/bin",
         {"/usr/bin/wine", "/opt/a/wine64", "/usr/lib/wine/wine64"},
         "/opt/a/wine64"},
        {"wine before wine64", "/usr/bin", {"/usr/bin/wine64", "/usr/bin/wine"}, "/usr/bin/wine"},
        {"Debian's place", "/usr/bin", {"/usr/lib/wine/wine64"}, "/usr/lib/wine/wine64"},
        {"the working folder is not looked in", ":", {"/wine", "wine"}, ""},
        {"none", "/usr/bin:/bin", {}, ""},
    };
    // The order of folders goes before the order of names: /opt/a/wine64 is found ahead of
    // /usr/bin/wine because /opt/a comes first. Within one folder wine goes before wine64.
    // /usr/lib/wine/wine64 is used when the search path has neither. Empty entries, as in
    // "/opt/a::/usr/bin" or ":", are skipped, so neither "wine" nor "/wine" is taken. An empty
    // result means that nothing was found.
    for (const auto& search : cases) {
        SCOPED_TRACE(search.name);
        EXPECT_EQ(PluginLaunch::Wine(search.searchPath,
                                     [&search](const std::string& program) {
                                         // Answers whether a program exists by looking for the
                                         // exact path text in the list. A path spelled
                                         // differently, such as with a doubled slash, would count
                                         // as missing.
                                         return std::find(search.installed.begin(),
                                                          search.installed.end(),
                                                          program) != search.installed.end();
                                     }),
                  search.found);
    }
}

// FormatUUID takes 16 bytes and overwrites the bits that mark the version and the variant, so the
// caller can pass bytes of any value.
TEST(PluginLaunch, UUIDsAreVersion4InUpperCaseHex) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The bytes run from F0 to FF, so each shows its position in the result. The sum has a
        // wider type and needs the cast; its largest value, F0 + 0F = FF, still fits into a byte.
        bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    // Two bytes change. Byte 6 gets the version 4 in its upper half, so F6 becomes 46. Byte 8 gets
    // the bits 10 at its top, so F8, which is 11111000, becomes 10111000 or B8.
    EXPECT_EQ(PluginLaunch::FormatUUID(bytes), "F0F1F2F3-F4F5-46F7-B8F9-FAFBFCFDFEFF");
    // With zero bytes the fixed bits stand alone: 4 at the start of the third group and 8 at the
    // start of the fourth.
    EXPECT_EQ(PluginLaunch::FormatUUID({}), "00000000-0000-4000-8000-000000000000");
}

// Parse fills the options it is given and returns an empty text on success or a message on
// failure. The checks of that text are fatal, since the options say little after a failed parse.
TEST(SimOptions, ReadsTheCommandLine) {
    SimOptions options;
    ASSERT_EQ(SimOptions::Parse({"--companion", "--press", "a", "--language", "de", "--press", "b",
                                 "--timeout", "250", "./plugin"},
                                options),
              "");
    EXPECT_TRUE(options.companion);
    // Each --press adds to the list, in the order given and with other options allowed in between.
    // The argument without dashes is the plugin's path.
    EXPECT_EQ(options.pressActions, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(options.language, "de");
    EXPECT_EQ(options.timeout, std::chrono::milliseconds(250));
    EXPECT_EQ(options.pluginPath, "./plugin");
    EXPECT_FALSE(options.help);

    // An empty command line is accepted and leaves the defaults. A new object is used, as the
    // values parsed above would hide them.
    SimOptions defaults;
    ASSERT_EQ(SimOptions::Parse({}, defaults), "");
    EXPECT_EQ(defaults.language, "en");
    EXPECT_EQ(defaults.pluginPath, "");
    EXPECT_EQ(defaults.checkPath, "");
    EXPECT_FALSE(defaults.companion);

    // The file to check is kept apart from the script to run, so that --check does not also set
    // scriptPath.
    SimOptions check;
    ASSERT_EQ(SimOptions::Parse({"--check", "my.sim"}, check), "");
    EXPECT_EQ(check.checkPath, "my.sim");
    EXPECT_EQ(check.scriptPath, "");
}

TEST(SimOptions, ReadsTheViewOptions) {
    SimOptions options;
    // The deck's size is given with the columns first: 8x4 is 8 columns and 4 rows. Different
    // numbers are used so that swapped values would be noticed.
    ASSERT_EQ(SimOptions::Parse({"--view", "--view-file", "end.html", "--deck", "8x4"}, options),
              "");
    EXPECT_TRUE(options.view);
    EXPECT_EQ(options.viewFile, "end.html");
    EXPECT_EQ(options.columns, 8);
    EXPECT_EQ(options.rows, 4);

    SimOptions defaults;
    ASSERT_EQ(SimOptions::Parse({}, defaults), "");
    EXPECT_FALSE(defaults.view);
    EXPECT_EQ(defaults.viewFile, "");
    // The same 5 by 3 that HostEvents and the launch record use by default. The number is written
    // in each of these tests, so a change to one default alone makes a test fail.
    EXPECT_EQ(defaults.columns, 5);
    EXPECT_EQ(defaults.rows, 3);
}

// Turns, pushes and taps go into one list because their order matters to the dial, while --press
// goes into another. The --press between --push and --tap therefore leaves no gap in the dial's
// steps, and its place among them is not recorded. The steps have the form that DialScript takes,
// such as "turn 3".
TEST(SimOptions, ReadsTheDialOptionsInOrder) {
    SimOptions options;
    ASSERT_EQ(SimOptions::Parse({"--turn", "3", "--push", "--press", "a", "--tap", "--turn", "-1"},
                                options),
              "");
    EXPECT_EQ(options.dialSteps, (std::vector<std::string>{"turn 3", "push", "tap", "turn -1"}));
    EXPECT_EQ(options.pressActions, (std::vector<std::string>{"a"}));
}

TEST(SimOptions, ReadsTheSystemOptionsInOrder) {
    SimOptions options;
    ASSERT_EQ(SimOptions::Parse(
                  {"--deep-link", "corvane://a b", "--wake", "--press", "a", "--deep-link", "x"},
                  options),
              "");
    EXPECT_EQ(options.hostSteps,
              (std::vector<std::string>{"deep-link corvane://a b", "wake", "deep-link x"}));
    EXPECT_EQ(options.pressActions, (std::vector<std::string>{"a"}));
}

// Written out here: the help is built from the companion's constants and must read as before.
TEST(SimOptions, UsageNamesTheCompanionsAddressAndPort) {
    const std::string usage = SimOptions::Usage();
    // The text looked for begins and ends with a line feed, so the whole help line must match, its
    // leading blanks included.
    EXPECT_NE(usage.find("\n  --companion       also listen on UDP 127.0.0.1:32132 and print the "
                         "datagrams that arrive\n"),
              std::string::npos)
        << usage;
}

// Each error is a part of the message. Several options become words or lines of a script, which
// explains some of the refusals: an action with a blank would be read as two words, and a deep
// link with a line feed would make a second line. Options that exclude each other are tried in
// both orders for --check and --press, so the result must not depend on which comes first.
TEST(SimOptions, RejectsWhatCannotWork) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--script"}, "--script needs a value"},
        {{"--timeout", "0"}, "--timeout needs milliseconds"},
        {{"--timeout", "5s"}, "--timeout needs milliseconds"},
        {{"--timeout", "3600001"}, "--timeout needs milliseconds"},
        {{"--press", "two words"}, "--press needs an action without blanks"},
        {{"--press", ""}, "--press needs an action without blanks"},
        {{"--script", "s", "--press", "a"}, "cannot be combined"},
        {{"--check"}, "--check needs a value"},
        {{"--check", "s", "--script", "s"}, "cannot be combined with --script, --press"},
        {{"--press", "a", "--check", "s"}, "cannot be combined with --script, --press"},
        {{"--tap", "--check", "s"}, "cannot be combined with --script, --press"},
        {{"--turn"}, "--turn needs a whole number of ticks"},
        {{"--turn", "up"}, "--turn needs a whole number of ticks"},
        {{"--turn", "2147483648"}, "--turn needs a whole number of ticks"},
        {{"--script", "s", "--tap"}, "cannot be combined"},
        {{"--deep-link"}, "--deep-link needs a URL on one line"},
        {{"--deep-link", ""}, "--deep-link needs a URL on one line"},
        {{"--deep-link", "a\nclose"}, "--deep-link needs a URL on one line"},
        {{"--script", "s", "--wake"}, "--script and --wake or --deep-link cannot be combined"},
        {{"--wake", "--check", "s"}, "cannot be combined with --script, --press"},
        {{"--view-file"}, "--view-file needs a value"},
        {{"--view-file", ""}, "--view-file needs a file name"},
        {{"--check", "s", "--view"}, "--check starts nothing"},
        {{"--view-file", "f", "--check", "s"}, "--check starts nothing"},
        {{"--deck", "0x3"}, "--deck needs COLUMNSxROWS, from 1x1 to 16x8"},
        {{"--deck", "17x3"}, "--deck needs COLUMNSxROWS"},
        {{"--deck", "5x9"}, "--deck needs COLUMNSxROWS"},
        {{"--deck", "5x"}, "--deck needs COLUMNSxROWS"},
        {{"--deck", "5*3"}, "--deck needs COLUMNSxROWS"},
        {{"--deck", "5x3x2"}, "--deck needs COLUMNSxROWS"},
        {{"--verbose"}, "unknown option --verbose"},
        {{"a", "b"}, "only one plugin executable"},
    };
    for (const auto& line : cases) {
        // The trace shows the expected error, as the arguments are a vector and have no text of
        // their own. Rows that share an error, such as the deck sizes, look alike in it.
        SCOPED_TRACE(line.error);
        SimOptions options;
        // Parse returns an empty text when it accepts the options, and none of these errors is
        // found in an empty text, so a row that is wrongly accepted fails here.
        EXPECT_NE(SimOptions::Parse(line.arguments, options).find(line.error), std::string::npos);
    }
}

TEST(Transcript, EntriesShowTimeAndSpeakerAndIndentFurtherLines) {
    using std::chrono::milliseconds;
    // The milliseconds are shown as seconds with three decimals, so 1234 becomes 1.234s. The
    // speaker is padded to a fixed width so that the text starts in the same column, 32 characters
    // in, whoever speaks.
    EXPECT_EQ(Transcript::Format(milliseconds(1234), Transcript::kToPlugin, "keyDown  {}"),
              "   1.234s  host -> plugin       keyDown  {}\n");
    // Further lines are moved to that column as well and keep their own indentation after it: the
    // member "a" stands 32 + 4 characters in. Neither time nor speaker is repeated for them.
    EXPECT_EQ(Transcript::Format(milliseconds(5), Transcript::kDatagram, "{\n    \"a\": 1\n}"),
              "   0.005s  plugin -> companion  {\n"
              "                                    \"a\": 1\n"
              "                                }\n");
}

// A string that begins with data: is cut after kShownData bytes and followed by the number of
// bytes left out. The text around it stays as it was. This is done on the text and not on parsed
// JSON, as the frame without a closing quote shows: it is shortened too.
TEST(Transcript, LongDataURLsAreShortened) {
    // 22 bytes of prefix and 7000 of data, 7022 in all, from which the number of bytes left out is
    // worked out below.
    const std::string image = "data:image/png;base64," + std::string(7000, 'A');
    const std::string shownImage = image.substr(0, Transcript::kShownData) + "...(" +
                                   std::to_string(image.size() - Transcript::kShownData) +
                                   " more bytes)";
    // Exactly as long as the limit, with the 5 bytes of data: included. It must stay whole, so
    // cutting starts one byte later.
    const std::string exact = "data:" + std::string(Transcript::kShownData - 5, 'x');
    const struct {
        const char* name;
        std::string frame;
        std::string shown;
    } cases[] = {
        {"an image", R"({"event":"setImage","payload":{"image":")" + image + R"(","target":0}})",
         R"({"event":"setImage","payload":{"image":")" + shownImage + R"(","target":0}})"},
        {"two, and a short one between", "[\"" + image + "\",\"data:x\",\"" + image + "\"]",
         "[\"" + shownImage + "\",\"data:x\",\"" + shownImage + "\"]"},
        {"just short enough", "[\"" + exact + "\"]", "[\"" + exact + "\"]"},
        {"escapes counted as the string's", "[\"" + image + "\\\"\",1]",
         "[\"" + image.substr(0, Transcript::kShownData) + "...(" +
             std::to_string(image.size() + 2 - Transcript::kShownData) + " more bytes)\",1]"},
        {"a quote inside a string", R"(["a \"data:)" + std::string(100, 'y') + R"("])",
         R"(["a \"data:)" + std::string(100, 'y') + R"("])"},
        {"not closed", "[\"" + image, "[\"" + shownImage},
        {"no data", R"({"title":"data"})", R"({"title":"data"})"},
    };
    // The escape row ends its string with \" before the real closing quote. Those two bytes belong
    // to the string and are counted as two, hence size() + 2. In the row with a quote inside a
    // string, data: follows an escaped quote and does not begin the string, so its 100 bytes stay.
    for (const auto& frame : cases) {
        SCOPED_TRACE(frame.name);
        EXPECT_EQ(Transcript::Shortened(frame.frame), frame.shown);
    }
}

TEST(Transcript, ControlBytesAreShownEscapedAndLineFeedsStayLines) {
    using std::chrono::milliseconds;
    // Control bytes become visible text, so the sequence that starts with \x1b is shown and does
    // not colour the terminal. The line feed is the exception and starts an indented line as
    // usual. The lone byte \x9b is escaped too, although it is above the ASCII range. In the
    // expected text the doubled backslashes stand for one printed backslash each.
    EXPECT_EQ(Transcript::Format(milliseconds(0), Transcript::kScript,
                                 "close \x1b[31mred\r\t\x7f\x01\nnext \x9b ok"),
              "   0.000s  script               close \\x1b[31mred\\r\\t\\x7f\\x01\n"
              "                                next \\x9b ok\n");
}

TEST(TextQueue, TextsBeyondTheBoundAreNotKeptAndTheNextOneSaysHowMany) {
    // Room for two texts of 10 bytes (each counts kTextCost more), not for a third.
    const std::size_t bound = 2 * (10 + TextQueue::kTextCost);
    // In the second case a and b fill the queue, so c and even the short dd are refused. Taking a
    // makes room for e, which is kept and reports the 2 texts lost before it, while b reports 0.
    // In the third case the text is as long as the bound itself and its added cost takes it over,
    // so it is refused by an empty queue; y then reports 1.
    const struct {
        const char* name;
        std::vector<std::string> pushed;  ///< "-" takes one text in between
        // One entry for each text pushed. The "-" has none, so the second case has six steps and
        // five entries.
        std::vector<bool> kept;
        std::vector<std::pair<std::string, std::size_t>> taken;  ///< text, not kept before it
    } cases[] = {
        {"within the bound",
         {"aaaaaaaaaa", "bbbbbbbbbb"},
         {true, true},
         {{"aaaaaaaaaa", 0}, {"bbbbbbbbbb", 0}}},
        {"beyond it, then room again",
         {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dd", "-", "eeeeeeeeee"},
         {true, true, false, false, true},
         {{"bbbbbbbbbb", 0}, {"eeeeeeeeee", 2}}},
        {"one text larger than the bound",
         {std::string(bound, 'x'), "y"},
         {false, true},
         {{"y", 1}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TextQueue queue(bound);
        std::vector<bool> kept;
        std::vector<std::pair<std::string, std::size_t>> taken;
        for (const std::string& text : test.pushed) {
            if (text == "-") {
                // A wait of 0 milliseconds, so an empty queue gives no text at once and the test
                // cannot hang. The fatal check comes before the result is read, as it may hold
                // nothing.
                const auto first = queue.Take(std::chrono::milliseconds(0));
                ASSERT_TRUE(first);
                // The oldest text comes out first. The value is fixed here, so a new case that
                // uses "-" must begin with this text too.
                EXPECT_EQ(first->text, "aaaaaaaaaa");
            } else {
                kept.push_back(queue.Push(text));
            }
        }
        // Empties the queue after the last push and ends when Take has nothing to give. The text
        // taken by "-" is already gone and does not appear in the list.
        while (const auto next = queue.Take(std::chrono::milliseconds(0))) {
            taken.emplace_back(next->text, next->droppedBefore);
        }
        // Both lists are needed: the first shows what Push told its caller, the second what really
        // came out and where the losses were reported.
        EXPECT_EQ(kept, test.kept);
        EXPECT_EQ(taken, test.taken);
    }
}

}  // namespace
