/*
 * Checks how a JSON message becomes one call, or no call, on a plugin, and which slots the base
 * plugin's handlers hold in its virtual table. The tables pair a message with the call it should
 * produce, written as the handler's name and its arguments joined by '|'. A test passes the
 * message to the dispatcher with a recording plugin, then compares the recorded list with the
 * expected one. The plugin's readsObjects flag, set before dispatching, decides how much of a
 * payload is delivered. Tests outside the tables cover reused state, nested dispatch, and input or
 * handlers that raise exceptions.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/ESDBasePlugin.h"
#include "Common/ESDEventDispatcher.h"
#include "support/RecordingPlugin.h"

namespace {

// One message with the single call it should cause. The name labels a failure in the test's trace
// and plays no part in the comparison.
struct DispatchCase {
    const char* name;
    const char* message;
    const char* call;  // empty: no handler is called
};

// Expected calls follow the handler's parameter order, so a key event reads name, action, context,
// payload, device. An absent or mistyped text member becomes empty text, and a payload that is
// absent or no object becomes null: {"event":"keyDown"} gives "KeyDown|||null|". dialPress has no
// handler of its own: pressed true goes to DialDown, false to DialUp, and without a boolean there
// nothing is called. Keep a keyDown entry first, because the nested dispatch test uses kCases[0]
// by position.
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
    {"unknown event", R"({"action":"a","event":"keyHeld"})", ""},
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
    {"settings cut inside a character",
     R"({"action":"a","context":"c","event":"keyUp","payload":{"settings":{"t":"ab\ud83d"}}})",
     "KeyUp|a|c|{\"settings\":{\"t\":\"ab\xef\xbf\xbd\"}}|"},
};

TEST(ESDEventDispatcher, CallsTheHandlerTheEventNames) {
    for (const DispatchCase& dispatch : kCases) {
        SCOPED_TRACE(dispatch.name);
        // A fresh plugin for each case, so the recorded list holds the calls of this message
        // alone.
        RecordingPlugin plugin;
        ESDEventDispatcher::Dispatch(dispatch.message, plugin);
        // An empty call text must turn into an empty list. A list holding one empty string would
        // instead demand that a handler had recorded something.
        const std::vector<std::string> expected = *dispatch.call == '\0'
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{dispatch.call};
        // Comparing whole lists also catches a second, unwanted call, which a search for the
        // expected text would miss.
        EXPECT_EQ(plugin.calls, expected);
    }
}

// The fields of one message are reused for the next: each message still reads as if alone,
// whatever came before it (more members, longer texts, a handler that threw).
TEST(ESDEventDispatcher, EachMessageReadsAsAloneAfterAnyOther) {
    // The table runs forwards and then backwards, so each pair of neighbouring cases is met in
    // both orders. With cases A, B, C the order is A, B, C, C, B, A, which also puts the last case
    // directly after itself.
    std::vector<const DispatchCase*> order;
    for (const DispatchCase& dispatch : kCases) {
        order.push_back(&dispatch);
    }
    for (auto it = std::rbegin(kCases); it != std::rend(kCases); ++it) {
        order.push_back(&*it);
    }
    // One plugin serves the whole run, so its list keeps growing, and expected has to grow in step
    // with it.
    RecordingPlugin plugin;
    std::vector<std::string> expected;
    for (const DispatchCase* dispatch : order) {
        SCOPED_TRACE(dispatch->name);
        // Sent before every case to leave long leftovers behind: a context of 300 characters, a
        // device and a payload. A case such as {"event":"keyDown"} would show them in its recorded
        // call if a field were not reset. The action "throw" makes the plugin's handler raise, so
        // the message also ends its dispatch abnormally.
        const std::string longer = R"({"action":"throw","context":")" + std::string(300, 'c') +
                                   R"(","device":"dd","event":"keyDown","payload":{"x":1}})";
        // Nothing is added to expected here, since the throwing handler must leave no record.
        EXPECT_THROW(ESDEventDispatcher::Dispatch(longer, plugin), std::runtime_error);
        ESDEventDispatcher::Dispatch(dispatch->message, plugin);
        // A case that calls no handler adds nothing, so the comparison below then proves that the
        // list did not change.
        if (*dispatch->call != '\0') {
            expected.emplace_back(dispatch->call);
        }
        // ASSERT rather than EXPECT: the lists accumulate, so one mismatch would be reported again
        // for every case after it.
        ASSERT_EQ(plugin.calls, expected);
    }
}

// A handler that dispatches a message of its own keeps its own arguments.
TEST(ESDEventDispatcher, AMessageDispatchedFromAHandlerLeavesItsArguments) {
    // Dispatches a second message to itself from inside a handler, before using its own arguments.
    // These are references, so they would change under the handler if the inner dispatch wrote to
    // the strings or the JSON value they refer to.
    struct NestingPlugin : RecordingPlugin {
        void KeyDownForAction(const std::string& action, const std::string& context,
                              const json& payload, const std::string& deviceID) override {
            // The inner event is keyUp, which this class does not override. A keyDown here would
            // enter this same handler again without end.
            ESDEventDispatcher::Dispatch(
                R"({"action":"inner","context":"ic","device":"id","event":"keyUp"})", *this);
            // Recorded only after the inner dispatch has returned, so overwritten arguments would
            // show up as "inner" and "ic" in place of "a" and "c".
            RecordingPlugin::KeyDownForAction(action, context, payload, deviceID);
        }
    };
    NestingPlugin plugin;
    ESDEventDispatcher::Dispatch(kCases[0].message, plugin);
    // The inner call comes first because the outer handler records last.
    const std::vector<std::string> expected = {"KeyUp|inner|ic|null|id", kCases[0].call};
    EXPECT_EQ(plugin.calls, expected);
}

// A plugin that reads no objects gets, of a dial's payload, only the members that say what
// happened, taken alone: whatever the rest holds is never built and cannot fail the event.
TEST(ESDEventDispatcher, DialPayloadOfAPluginThatReadsNoObjectsHoldsOnlyTicksAndPressed) {
    // Neighbouring raw strings are joined into one message. In the case with both members, ticks
    // is sent before pressed but recorded after it, because the JSON object writes its keys in
    // sorted order. The value 1e400 is too large for a double (about 1.8e308 at most), so a case
    // holding it beside ticks passes only if that member is skipped without being converted.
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
        // Must be set before Dispatch, which chooses by it what to deliver.
        plugin.readsObjects = false;
        ESDEventDispatcher::Dispatch(dispatch.message, plugin);
        // Unlike the first table's test, this has no branch for an empty call, so every case here
        // has to name one.
        EXPECT_EQ(plugin.calls, std::vector<std::string>{dispatch.call});
    }
    // A member that is read must be readable.
    RecordingPlugin plugin;
    plugin.readsObjects = false;
    // The same 1e400 that is skipped under another name raises when it is the value of ticks, and
    // it does so before the handler is called.
    EXPECT_THROW(ESDEventDispatcher::Dispatch(
                     R"({"action":"a","event":"dialRotate","payload":{"ticks":1e400}})", plugin),
                 json::out_of_range);
    EXPECT_TRUE(plugin.calls.empty());
}

// The events about settings, the property inspector, the system and other applications, for a
// plugin that reads the events' objects and one that does not: the payload reaches the first as
// the host sent it and the second as null; the texts read from a payload reach both.
struct ObjectCase {
    // One message with two expected calls, one for each setting of readsObjects. They are equal
    // where the handler takes no payload object or where the payload is null anyway.
    const char* name;
    const char* message;
    // A std::string rather than a C string, because a recorded call may contain a NUL byte, at
    // which a C string would end.
    std::string reading;     // the call on a plugin that reads objects
    std::string notReading;  // the call on one that does not
};

// A link as the host may send it, a NUL byte included.
constexpr char kAnyLinkCall[] = "DidReceiveDeepLink|\" ; rm -rf / \0\n../..";

// Texts taken from a payload are looked up only directly inside it: an application beside the
// payload or one level deeper yields empty text, and of a repeated one the last counts. For the
// link with a NUL byte the length is given as sizeof minus 1, which keeps the NUL in the middle
// and drops only the literal's terminator.
const ObjectCase kObjectCases[] = {
    {"didReceiveSettings",
     R"({"action":"a","context":"c","device":"d","event":"didReceiveSettings","payload":{"coordinates":{"column":1,"row":2},"isInMultiAction":false,"settings":{"count":3}}})",
     R"(DidReceiveSettings|a|c|{"coordinates":{"column":1,"row":2},"isInMultiAction":false,"settings":{"count":3}}|d)",
     "DidReceiveSettings|a|c|null|d"},
    {"didReceiveSettings without payload", R"({"context":"c","event":"didReceiveSettings"})",
     "DidReceiveSettings||c|null|", "DidReceiveSettings||c|null|"},
    {"didReceiveSettings with a payload that is text",
     R"({"action":"a","event":"didReceiveSettings","payload":"{}"})", "DidReceiveSettings|a||null|",
     "DidReceiveSettings|a||null|"},
    {"didReceiveSettings with escapes, read the general way",
     R"({"action":"a","context":"c","event":"didReceiveSettings","payload":{"settings":{"name":"caf\u00e9"}}})",
     "DidReceiveSettings|a|c|{\"settings\":{\"name\":\"caf\xc3\xa9\"}}|",
     "DidReceiveSettings|a|c|null|"},
    {"didReceiveGlobalSettings",
     R"({"event":"didReceiveGlobalSettings","payload":{"settings":{"theme":"dark"}}})",
     R"(DidReceiveGlobalSettings|{"settings":{"theme":"dark"}})", "DidReceiveGlobalSettings|null"},
    {"didReceiveGlobalSettings with an array payload",
     R"({"event":"didReceiveGlobalSettings","payload":[{"settings":{}}]})",
     "DidReceiveGlobalSettings|null", "DidReceiveGlobalSettings|null"},
    {"titleParametersDidChange",
     R"({"action":"a","context":"c","device":"d","event":"titleParametersDidChange","payload":{"coordinates":{"column":0,"row":0},"settings":{},"state":1,"title":"Play","titleParameters":{"fontFamily":"","fontSize":12,"fontStyle":"Bold","fontUnderline":false,"showTitle":true,"titleAlignment":"bottom","titleColor":"#ffffff"}}})",
     R"(TitleParametersDidChange|a|c|{"coordinates":{"column":0,"row":0},"settings":{},"state":1,"title":"Play","titleParameters":{"fontFamily":"","fontSize":12,"fontStyle":"Bold","fontUnderline":false,"showTitle":true,"titleAlignment":"bottom","titleColor":"#ffffff"}}|d)",
     "TitleParametersDidChange|a|c|null|d"},
    {"titleParametersDidChange with members of other types",
     R"({"action":["a"],"context":7,"event":"titleParametersDidChange","payload":{"state":"1","titleParameters":null}})",
     R"(TitleParametersDidChange|||{"state":"1","titleParameters":null}|)",
     "TitleParametersDidChange|||null|"},
    {"propertyInspectorDidAppear",
     R"({"action":"a","context":"c","device":"d","event":"propertyInspectorDidAppear"})",
     "PropertyInspectorDidAppear|a|c|d", "PropertyInspectorDidAppear|a|c|d"},
    {"propertyInspectorDidDisappear without members",
     R"({"event":"propertyInspectorDidDisappear","payload":{"x":1}})",
     "PropertyInspectorDidDisappear|||", "PropertyInspectorDidDisappear|||"},
    {"applicationDidLaunch",
     R"({"event":"applicationDidLaunch","payload":{"application":"com.example.music"}})",
     "ApplicationDidLaunch|com.example.music", "ApplicationDidLaunch|com.example.music"},
    {"applicationDidTerminate",
     R"({"event":"applicationDidTerminate","payload":{"application":"Music Player.exe"}})",
     "ApplicationDidTerminate|Music Player.exe", "ApplicationDidTerminate|Music Player.exe"},
    {"applicationDidLaunch with escapes, read the general way",
     R"({"event":"applicationDidLaunch","payload":{"appl\u0069cation":"caf\u00e9.exe"}})",
     "ApplicationDidLaunch|caf\xc3\xa9.exe", "ApplicationDidLaunch|caf\xc3\xa9.exe"},
    {"applicationDidLaunch with the application repeated, the last one kept",
     R"({"payload":{"application":"a","application":"b"},"event":"applicationDidLaunch"})",
     "ApplicationDidLaunch|b", "ApplicationDidLaunch|b"},
    {"applicationDidLaunch with an application that is no text",
     R"({"event":"applicationDidLaunch","payload":{"application":{"name":"x"}}})",
     "ApplicationDidLaunch|", "ApplicationDidLaunch|"},
    {"applicationDidLaunch with the application outside the payload",
     R"({"application":"x","event":"applicationDidLaunch","payload":{"y":{"application":"z"}}})",
     "ApplicationDidLaunch|", "ApplicationDidLaunch|"},
    {"applicationDidTerminate without payload", R"({"event":"applicationDidTerminate"})",
     "ApplicationDidTerminate|", "ApplicationDidTerminate|"},
    {"systemDidWakeUp", R"({"event":"systemDidWakeUp"})", "SystemDidWakeUp", "SystemDidWakeUp"},
    {"systemDidWakeUp with members it does not have",
     R"({"action":"a","event":"systemDidWakeUp","payload":{"url":"x"}})", "SystemDidWakeUp",
     "SystemDidWakeUp"},
    {"didReceiveDeepLink",
     R"({"event":"didReceiveDeepLink","payload":{"url":"corvane://remote/play?x=1&y=%20#top"}})",
     "DidReceiveDeepLink|corvane://remote/play?x=1&y=%20#top",
     "DidReceiveDeepLink|corvane://remote/play?x=1&y=%20#top"},
    {"didReceiveDeepLink holding anything",
     R"({"event":"didReceiveDeepLink","payload":{"url":"\" ; rm -rf / \u0000\n../.."}})",
     std::string(kAnyLinkCall, sizeof(kAnyLinkCall) - 1),
     std::string(kAnyLinkCall, sizeof(kAnyLinkCall) - 1)},
    {"didReceiveDeepLink with a url that is no text",
     R"({"event":"didReceiveDeepLink","payload":{"url":42}})", "DidReceiveDeepLink|",
     "DidReceiveDeepLink|"},
    {"didReceiveDeepLink with a payload that is no object",
     R"({"event":"didReceiveDeepLink","payload":"corvane://x"})", "DidReceiveDeepLink|",
     "DidReceiveDeepLink|"},
};

TEST(ESDEventDispatcher, NewEventsGiveEachHandlerItsArguments) {
    for (const ObjectCase& dispatch : kObjectCases) {
        // Both settings run on the same message, each with its own plugin, so neither run sees the
        // other's calls.
        for (const bool reads : {true, false}) {
            SCOPED_TRACE(std::string(dispatch.name) + (reads ? ", objects read" : ", not read"));
            RecordingPlugin plugin;
            plugin.readsObjects = reads;
            ESDEventDispatcher::Dispatch(dispatch.message, plugin);
            EXPECT_EQ(plugin.calls,
                      std::vector<std::string>{reads ? dispatch.reading : dispatch.notReading});
        }
    }
}

// The slot of a virtual function in its class's table, read from a pointer to it as the
// Itanium C++ ABI (GCC and Clang, MinGW too) lays it out: the slot's byte offset, plus one
// except on ARM, which marks a virtual function in the adjustment instead.
template <typename Function>
std::ptrdiff_t SlotOf(Function function) {
    // Mirrors the two words of a pointer to member function. Only the first is used. The result
    // means something only for a virtual function, since for any other that word holds a code
    // address.
    struct {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } representation{};
    // Stops the build on an ABI whose member pointers have another size, where the copy below
    // would read the wrong bytes.
    static_assert(sizeof(function) == sizeof(representation), "not the Itanium layout");
    // Copied bytewise because a pointer to member function cannot be cast to an integer or to a
    // plain struct.
    std::memcpy(&representation, &function, sizeof(representation));
#if defined(__arm__) || defined(__aarch64__)
    const std::ptrdiff_t offset = representation.pointer;
#else
    // With 8-byte pointers, the function in slot 2 lies at offset 16 and is stored as 17. Taking
    // off the one gives 16, and dividing by 8 gives 2.
    const std::ptrdiff_t offset = representation.pointer - 1;
#endif
    // The cast keeps the division signed. sizeof is unsigned and would otherwise turn a negative
    // offset into a huge positive one.
    return offset / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A plugin built against the seven handlers' fixed order calls them through these slots: after
// the destructor's two (the complete and the deleting one), before anything added since.
TEST(ESDBasePlugin, TheSevenHandlersKeepTheirSlots) {
    // Slots count from 0 and the destructor takes 0 and 1, so the first handler is at 2.
    // Reordering these declarations, or inserting a virtual function among them, shifts the
    // numbers and fails here.
    EXPECT_EQ(SlotOf(&ESDBasePlugin::KeyDownForAction), 2);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::KeyUpForAction), 3);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::WillAppearForAction), 4);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::WillDisappearForAction), 5);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::DeviceDidConnect), 6);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::DeviceDidDisconnect), 7);
    EXPECT_EQ(SlotOf(&ESDBasePlugin::SendToPlugin), 8);
    // Later functions need only come after slot 8. Their order among themselves is not fixed by
    // this test.
    EXPECT_GT(SlotOf(&ESDBasePlugin::ReadsEventObjects), 8);
    EXPECT_GT(SlotOf(&ESDBasePlugin::DialRotateForAction), 8);
    EXPECT_GT(SlotOf(&ESDBasePlugin::DidReceiveDeepLink), 8);
    EXPECT_GT(SlotOf(&ESDBasePlugin::PluginDidRegister), 8);
}

TEST(ESDEventDispatcher, MalformedTextRaisesTheParseError) {
    // The last text starts with a complete, valid keyDown message. It must still raise, so the
    // text after it has to be noticed before any handler runs. Valid JSON that is no object is
    // different: the first table expects it to be ignored without an exception.
    for (const char* text : {"", "{", "not json", R"({"event":"keyDown"} extra)"}) {
        SCOPED_TRACE(text);
        RecordingPlugin plugin;
        EXPECT_THROW(ESDEventDispatcher::Dispatch(text, plugin), json::parse_error);
        EXPECT_TRUE(plugin.calls.empty());
    }
}

TEST(ESDEventDispatcher, DeeplyNestedMessageIsRefusedWhole) {
    // Balanced brackets, 100000 levels deep, so the text is well-formed and only its depth can be
    // the reason to refuse it. The expected exception is accordingly length_error, not the parse
    // error.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    RecordingPlugin plugin;
    EXPECT_THROW(ESDEventDispatcher::Dispatch(
                     R"({"action":"a","event":"keyDown","payload":{"x":)" + nested + "}}", plugin),
                 std::length_error);
    // The refusal must come before the call, although the event and action stand ahead of the deep
    // payload in the text.
    EXPECT_TRUE(plugin.calls.empty());
}

// The dispatcher must neither swallow nor replace what a handler raises. The JSON library's own
// exceptions do not derive from runtime_error, so a parsing failure could not pass for the
// handler's error here.
TEST(ESDEventDispatcher, HandlerErrorsReachTheCaller) {
    RecordingPlugin plugin;
    EXPECT_THROW(ESDEventDispatcher::Dispatch(R"({"action":"throw","event":"keyDown"})", plugin),
                 std::runtime_error);
}

}  // namespace
