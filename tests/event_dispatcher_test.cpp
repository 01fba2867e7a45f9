#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Common/ESDEventDispatcher.h"
#include "support/RecordingPlugin.h"

namespace {

struct DispatchCase {
    const char* name;
    const char* message;
    const char* call;  // empty: no handler is called
};

const DispatchCase kCases[] = {
    {"keyDown", R"({"action":"a","context":"c","device":"d","event":"keyDown","payload":{"x":1}})",
     R"(KeyDown|a|c|{"x":1}|d)"},
    {"keyUp", R"({"action":"a","context":"c","device":"d","event":"keyUp","payload":{}})",
     "KeyUp|a|c|{}|d"},
    {"willAppear", R"({"action":"a","context":"c","device":"d","event":"willAppear"})",
     "WillAppear|a|c|null|d"},
    {"willDisappear", R"({"action":"a","context":"c","event":"willDisappear"})",
     "WillDisappear|a|c|null|"},
    {"deviceDidConnect", R"({"device":"d","event":"deviceDidConnect","deviceInfo":{"type":0}})",
     R"(DeviceDidConnect|d|{"type":0})"},
    {"deviceDidConnect without info", R"({"device":"d","event":"deviceDidConnect"})",
     "DeviceDidConnect|d|null"},
    {"deviceDidDisconnect", R"({"device":"d","event":"deviceDidDisconnect"})",
     "DeviceDidDisconnect|d"},
    {"sendToPlugin", R"({"action":"a","context":"c","event":"sendToPlugin","payload":{"k":"v"}})",
     R"(SendToPlugin|a|c|{"k":"v"}|)"},
    {"no members but event", R"({"event":"keyDown"})", "KeyDown|||null|"},
    {"array payload", R"({"action":"a","event":"keyDown","payload":[1]})", "KeyDown|a||null|"},
    {"mistyped members", R"({"action":1,"context":null,"device":[],"event":"keyUp"})",
     "KeyUp|||null|"},
    {"numeric event", R"({"action":"a","event":5})", ""},
    {"unknown event", R"({"action":"a","event":"titleParametersDidChange"})", ""},
    {"event name differs in case", R"({"action":"a","event":"KeyDown"})", ""},
    {"array message", R"([{"event":"keyDown"}])", ""},
    {"string message", R"("keyDown")", ""},
    {"dialRotate",
     R"({"action":"a","context":"c","device":"d","event":"dialRotate","payload":{"ticks":-2}})",
     R"(DialRotate|a|c|{"ticks":-2}|d)"},
    {"dialDown", R"({"action":"a","context":"c","device":"d","event":"dialDown","payload":{}})",
     "DialDown|a|c|{}|d"},
    {"dialUp", R"({"action":"a","context":"c","event":"dialUp"})", "DialUp|a|c|null|"},
    {"dialPress pressed",
     R"({"action":"a","context":"c","event":"dialPress","payload":{"pressed":true}})",
     R"(DialDown|a|c|{"pressed":true}|)"},
    {"dialPress released",
     R"({"action":"a","context":"c","event":"dialPress","payload":{"pressed":false}})",
     R"(DialUp|a|c|{"pressed":false}|)"},
    {"dialPress without pressed", R"({"action":"a","event":"dialPress","payload":{}})", ""},
    {"dialPress with pressed not a boolean",
     R"({"action":"a","event":"dialPress","payload":{"pressed":1}})", ""},
    {"dialPress without payload", R"({"action":"a","event":"dialPress"})", ""},
    {"touchTap",
     R"({"action":"a","context":"c","event":"touchTap","payload":{"hold":false,"tapPos":[1,2]}})",
     R"(TouchTap|a|c|{"hold":false,"tapPos":[1,2]}|)"},
    {"raw UTF-8 and escapes", R"({"action":"\u00e9\"\\","event":"keyDown"})",
     "KeyDown|\xc3\xa9\"\\||null|"},
};

TEST(ESDEventDispatcher, CallsTheHandlerTheEventNames) {
    for (const DispatchCase& dispatch : kCases) {
        SCOPED_TRACE(dispatch.name);
        RecordingPlugin plugin;
        ESDEventDispatcher::Dispatch(dispatch.message, plugin);
        const std::vector<std::string> expected = *dispatch.call == '\0'
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{dispatch.call};
        EXPECT_EQ(plugin.calls, expected);
    }
}

// A plugin that reads no objects gets, of a dial's payload, only the members that say what
// happened, taken alone: whatever the rest holds is never built and cannot fail the event.
TEST(ESDEventDispatcher, DialPayloadOfAPluginThatReadsNoObjectsHoldsOnlyTicksAndPressed) {
    const DispatchCase cases[] = {
        {"dialRotate",
         R"({"action":"a","context":"c","device":"d","event":"dialRotate","payload":)"
         R"({"coordinates":{"column":1,"row":0},"settings":{"s":[{}]},"ticks":3}})",
         R"(DialRotate|a|c|{"ticks":3}|d)"},
        {"a number out of range beside the ticks",
         R"({"action":"a","context":"c","event":"dialRotate","payload":{"x":1e400,"ticks":-1}})",
         R"(DialRotate|a|c|{"ticks":-1}|)"},
        {"a byte-order mark in front, a lone surrogate beside",
         "\xEF\xBB\xBF"
         R"({"action":"\u0061","event":"dialRotate","payload":{"ticks":2,"x":"\ud800"},"y":1e999})",
         R"(DialRotate|a||{"ticks":2}|)"},
        {"escaped name, the last of a repeated one",
         R"({"action":"a","event":"dialRotate","payload":{"tick\u0073":2,"ticks":5}})",
         R"(DialRotate|a||{"ticks":5}|)"},
        {"ticks that are no number are left out",
         R"({"action":"a","event":"dialRotate","payload":{"ticks":"3","pressed":[true]}})",
         "DialRotate|a||{}|"},
        {"a repeated name whose last value is left out",
         R"({"action":"a","event":"dialRotate","payload":{"ticks":1,"ticks":{"n":1}}})",
         "DialRotate|a||{}|"},
        {"no payload", R"({"action":"a","event":"dialRotate"})", "DialRotate|a||null|"},
        {"array payload", R"({"action":"a","event":"dialRotate","payload":[1]})",
         "DialRotate|a||null|"},
        {"dialPress pressed",
         R"({"action":"a","context":"c","event":"dialPress","payload":{"pressed":true,"big":[[]]}})",
         R"(DialDown|a|c|{"pressed":true}|)"},
        {"dialPress released, with ticks",
         R"({"action":"a","event":"dialPress","payload":{"ticks":0,"pressed":false,"z":-1e400}})",
         R"(DialUp|a||{"pressed":false,"ticks":0}|)"},
        {"other events still get no payload",
         R"({"action":"a","event":"dialDown","payload":{"pressed":true}})", "DialDown|a||null|"},
    };
    for (const DispatchCase& dispatch : cases) {
        SCOPED_TRACE(dispatch.name);
        RecordingPlugin plugin;
        plugin.readsObjects = false;
        ESDEventDispatcher::Dispatch(dispatch.message, plugin);
        EXPECT_EQ(plugin.calls, std::vector<std::string>{dispatch.call});
    }
    // A member that is read must be readable.
    RecordingPlugin plugin;
    plugin.readsObjects = false;
    EXPECT_THROW(ESDEventDispatcher::Dispatch(
                     R"({"action":"a","event":"dialRotate","payload":{"ticks":1e400}})", plugin),
                 json::out_of_range);
    EXPECT_TRUE(plugin.calls.empty());
}

TEST(ESDEventDispatcher, MalformedTextRaisesTheParseError) {
    for (const char* text : {"", "{", "not json", R"({"event":"keyDown"} extra)"}) {
        SCOPED_TRACE(text);
        RecordingPlugin plugin;
        EXPECT_THROW(ESDEventDispatcher::Dispatch(text, plugin), json::parse_error);
        EXPECT_TRUE(plugin.calls.empty());
    }
}

TEST(ESDEventDispatcher, DeeplyNestedMessageIsRefusedWhole) {
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    RecordingPlugin plugin;
    EXPECT_THROW(ESDEventDispatcher::Dispatch(
                     R"({"action":"a","event":"keyDown","payload":{"x":)" + nested + "}}", plugin),
                 std::length_error);
    EXPECT_TRUE(plugin.calls.empty());
}

TEST(ESDEventDispatcher, HandlerErrorsReachTheCaller) {
    RecordingPlugin plugin;
    EXPECT_THROW(ESDEventDispatcher::Dispatch(R"({"action":"throw","event":"keyDown"})", plugin),
                 std::runtime_error);
}

}  // namespace
