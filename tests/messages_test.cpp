/*
 * Checks the exact JSON text that each ESDMessages builder gives for a command. A table pairs a
 * call with the text expected from it, and one loop runs through the table and compares the two.
 * The texts are compared as they stand, so the order of the members, the missing spaces and the
 * escapes all belong to what is checked. A second test hands text that is not UTF-8 to the
 * builders and expects the JSON library's type error from each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/ESDMessages.h"

namespace {

// One row of the table: a label for failure output, a call that is made only when the loop reaches
// the row, and its text. Keeping the call as a function means that an exception from a builder
// arises inside the test, under the row's label, and not while the table is being initialised.
struct CommandCase {
    const char* name;
    std::function<std::string()> build;
    const char* expected;  ///< "" when nothing is to be sent
};

// Members are expected in alphabetical order, whatever order a call gives them in. Raw strings
// keep the JSON readable; where bytes such as \xc3\xa9 are needed, an ordinary literal is joined
// on, because a raw string would keep the backslashes as characters. SetImage puts its prefix
// before any text that does not start with exactly that prefix: "data:" becomes
// "data:image/png;base64,data:", while an empty image stays empty. SwitchToProfile without a
// device and LogMessage without a text give "", but OpenUrl with an empty address still gives a
// message.
const CommandCase kCommands[] = {
    {"SetTitle", [] { return ESDMessages::SetTitle("Play", "ctx", 0); },
     R"({"context":"ctx","event":"setTitle","payload":{"target":0,"title":"Play"}})"},
    {"SetTitle with target and escapes",
     [] { return ESDMessages::SetTitle("a\"b\\c\n\xc3\xa9", "", -2); },
     R"({"context":"","event":"setTitle","payload":{"target":-2,"title":"a\"b\\c\n)"
     "\xc3\xa9"
     R"("}})"},
    {"SetImage of plain base64", [] { return ESDMessages::SetImage("iVBORw0=", "ctx", 1); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"data:image/png;base64,iVBORw0=","target":1}})"},
    {"SetImage with the prefix",
     [] { return ESDMessages::SetImage("data:image/png;base64,AAAA", "ctx", 2); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"data:image/png;base64,AAAA","target":2}})"},
    {"SetImage with the prefix further inside",
     [] { return ESDMessages::SetImage("x data:image/png;base64,AAAA", "ctx", 0); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"data:image/png;base64,x data:image/png;base64,AAAA","target":0}})"},
    {"SetImage with the prefix in other letter case",
     [] { return ESDMessages::SetImage("DATA:image/png;base64,AAAA", "ctx", 0); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"data:image/png;base64,DATA:image/png;base64,AAAA","target":0}})"},
    {"SetImage shorter than the prefix", [] { return ESDMessages::SetImage("data:", "ctx", 0); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"data:image/png;base64,data:","target":0}})"},
    {"SetImage empty", [] { return ESDMessages::SetImage("", "ctx", 0); },
     R"({"context":"ctx","event":"setImage","payload":{"image":"","target":0}})"},
    {"ShowAlert", [] { return ESDMessages::ShowAlert("ctx"); },
     R"({"context":"ctx","event":"showAlert"})"},
    {"ShowAlert with empty context", [] { return ESDMessages::ShowAlert(""); },
     R"({"context":"","event":"showAlert"})"},
    {"ShowAlert with a context to escape", [] { return ESDMessages::ShowAlert("a\"b\\c\n"); },
     R"({"context":"a\"b\\c\n","event":"showAlert"})"},
    {"ShowAlert with DEL and UTF-8 in its context",
     [] { return ESDMessages::ShowAlert("\x7f\xc3\xa9"); },
     "{\"context\":\"\x7f\xc3\xa9\",\"event\":\"showAlert\"}"},
    {"ShowAlert with the printable edges", [] { return ESDMessages::ShowAlert(" ~"); },
     R"({"context":" ~","event":"showAlert"})"},
    {"ShowOk", [] { return ESDMessages::ShowOk("ctx"); }, R"({"context":"ctx","event":"showOk"})"},
    {"SetSettings",
     [] {
         // Two pairs that each start with a text make a JSON object. "volume" is given first and
         // "mode" comes out first, as the object sorts its keys.
         return ESDMessages::SetSettings({{"volume", 7}, {"mode", "a"}}, "ctx");
     },
     R"({"context":"ctx","event":"setSettings","payload":{"mode":"a","volume":7}})"},
    {"SetSettings with null", [] { return ESDMessages::SetSettings(nullptr, "ctx"); },
     R"({"context":"ctx","event":"setSettings","payload":null})"},
    {"SetSettings with an array",
     [] {
         // Naming json::array fixes the kind of value. A bare brace list becomes an object
         // whenever each of its elements is a pair starting with a text, so its kind would depend
         // on what is in it.
         return ESDMessages::SetSettings(json::array({"a", 1}), "ctx");
     },
     R"({"context":"ctx","event":"setSettings","payload":["a",1]})"},
    {"SetState", [] { return ESDMessages::SetState(1, "ctx"); },
     R"({"context":"ctx","event":"setState","payload":{"state":1}})"},
    {"SendToPropertyInspector",
     [] {
         // The payload's keys are sorted as well as the outer ones: "b" goes in before "a" and
         // comes out after it.
         return ESDMessages::SendToPropertyInspector("com.corvane.remote.play", "ctx",
                                                     {{"b", 2}, {"a", true}});
     },
     R"({"action":"com.corvane.remote.play","context":"ctx","event":"sendToPropertyInspector","payload":{"a":true,"b":2}})"},
    {"SwitchToProfile", [] { return ESDMessages::SwitchToProfile("UUID", "DEV1", "Main"); },
     R"({"context":"UUID","device":"DEV1","event":"switchToProfile","payload":{"profile":"Main"}})"},
    {"SwitchToProfile without profile name",
     [] { return ESDMessages::SwitchToProfile("UUID", "DEV1", ""); },
     R"({"context":"UUID","device":"DEV1","event":"switchToProfile"})"},
    {"SwitchToProfile without device",
     [] { return ESDMessages::SwitchToProfile("UUID", "", "Main"); }, ""},
    {"LogMessage", [] { return ESDMessages::LogMessage("key \xe2\x86\x92 done"); },
     "{\"event\":\"logMessage\",\"payload\":{\"message\":\"key \xe2\x86\x92 done\"}}"},
    {"LogMessage empty", [] { return ESDMessages::LogMessage(""); }, ""},
    {"SetFeedback",
     [] {
         // A text and a number side by side: 40 must come out without quotes.
         return ESDMessages::SetFeedback({{"title", "Vol"}, {"indicator", 40}}, "dial");
     },
     R"({"context":"dial","event":"setFeedback","payload":{"indicator":40,"title":"Vol"}})"},
    {"SetFeedback with null", [] { return ESDMessages::SetFeedback(nullptr, ""); },
     R"({"context":"","event":"setFeedback","payload":null})"},
    {"SetFeedbackLayout", [] { return ESDMessages::SetFeedbackLayout("$X1", "dial"); },
     R"({"context":"dial","event":"setFeedbackLayout","payload":{"layout":"$X1"}})"},
    {"SetTriggerDescription",
     [] {
         return ESDMessages::SetTriggerDescription({{"rotate", "Volume"}, {"push", "Mute"}},
                                                   "dial");
     },
     R"({"context":"dial","event":"setTriggerDescription","payload":{"push":"Mute","rotate":"Volume"}})"},
    {"GetSettings", [] { return ESDMessages::GetSettings("ctx"); },
     R"({"context":"ctx","event":"getSettings"})"},
    {"GetSettings with empty context", [] { return ESDMessages::GetSettings(""); },
     R"({"context":"","event":"getSettings"})"},
    {"GetGlobalSettings", [] { return ESDMessages::GetGlobalSettings("6A2C9F3B-UUID"); },
     R"({"context":"6A2C9F3B-UUID","event":"getGlobalSettings"})"},
    {"SetGlobalSettings",
     [] {
         // "theme" is given first, yet "count" leads in the expected text.
         return ESDMessages::SetGlobalSettings({{"theme", "dark"}, {"count", 2}}, "UUID");
     },
     R"({"context":"UUID","event":"setGlobalSettings","payload":{"count":2,"theme":"dark"}})"},
    {"SetGlobalSettings with null", [] { return ESDMessages::SetGlobalSettings(nullptr, "UUID"); },
     R"({"context":"UUID","event":"setGlobalSettings","payload":null})"},
    {"OpenUrl", [] { return ESDMessages::OpenUrl("https://example.org/a?b=1&c=\"d\""); },
     R"({"event":"openUrl","payload":{"url":"https://example.org/a?b=1&c=\"d\""}})"},
    {"OpenUrl with UTF-8 and a control character",
     [] { return ESDMessages::OpenUrl("https://example.org/caf\xc3\xa9\t"); },
     "{\"event\":\"openUrl\",\"payload\":{\"url\":\"https://example.org/caf\xc3\xa9\\t\"}}"},
    {"OpenUrl empty", [] { return ESDMessages::OpenUrl(""); },
     R"({"event":"openUrl","payload":{"url":""}})"},
};

TEST(ESDMessages, CommandTexts) {
    for (const CommandCase& command : kCommands) {
        SCOPED_TRACE(command.name);
        // `expected` is compared as text with the std::string built, so a row with "" passes only
        // when the builder returns an empty string.
        EXPECT_EQ(command.build(), command.expected);
    }
}

TEST(ESDMessages, InvalidUtf8RaisesTheTypeError) {
    // The byte 0xFF occurs nowhere in valid UTF-8. The two good letters before it show that a
    // valid start does not save the text.
    const std::string bad = "ab\xff";
    // The bad text takes a different place from call to call: a title, an image, a context, an
    // action, a profile name, a payload value, an address. The lambdas hold `bad` by reference,
    // which works because it outlives the array.
    const std::function<std::string()> builds[] = {
        [&] { return ESDMessages::SetTitle(bad, "ctx", 0); },
        [&] { return ESDMessages::SetImage(bad, "ctx", 0); },
        [&] { return ESDMessages::ShowAlert(bad); },
        [&] { return ESDMessages::ShowOk(bad); },
        [&] {
            // Here the bad text is a value inside the payload, so the error has to come out of
            // nested data too.
            return ESDMessages::SetSettings({{"k", bad}}, "ctx");
        },
        [&] { return ESDMessages::SetState(0, bad); },
        [&] { return ESDMessages::SendToPropertyInspector(bad, "ctx", nullptr); },
        [&] { return ESDMessages::SwitchToProfile("UUID", "DEV1", bad); },
        [&] { return ESDMessages::LogMessage(bad); },
        [&] {
            return ESDMessages::SetFeedback({{"title", bad}}, "dial");
        },
        [&] { return ESDMessages::SetFeedbackLayout(bad, "dial"); },
        [&] { return ESDMessages::SetTriggerDescription(nullptr, bad); },
        [&] { return ESDMessages::GetSettings(bad); },
        [&] { return ESDMessages::GetGlobalSettings(bad); },
        [&] {
            // Here the bad text is a key and its value is harmless: keys are checked like values.
            return ESDMessages::SetGlobalSettings({{bad, 1}}, "UUID");
        },
        [&] { return ESDMessages::OpenUrl(bad); },
    };
    // These calls have no labels, so a failure is traced by its position, counted from 0: 2 is
    // ShowAlert.
    int index = 0;
    for (const auto& build : builds) {
        SCOPED_TRACE(index++);
        EXPECT_THROW(build(), json::type_error);
    }
}

}  // namespace
