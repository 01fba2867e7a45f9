/*
 * Checks which host events ManifestCheck reports as not covered by a plugin's manifest. HostEvents
 * builds the frames as a host would send them, and Undeclared answers each with a message, or with
 * an empty text when there is no objection. The cases cover actions, the controller an action is
 * used with, and monitored applications. The last test settles which texts count as a manifest at
 * all, which Readable tells.
 */
#include <gtest/gtest.h>

#include <string>

#include "devkit/HostEvents.h"
#include "host-sim/ManifestCheck.h"

namespace {

/// A key action (no controllers named: a key), a dial action, and one for both.
const char* const kManifest = R"({"Actions": [
    {"UUID": "com.example.key"},
    {"UUID": "com.example.dial", "Controllers": ["Encoder"]},
    {"UUID": "com.example.both", "Controllers": ["Keypad", "Encoder"]}
], "ApplicationsToMonitor": {"mac": ["com.example.music"], "windows": ["Music.exe"]}})";

TEST(ManifestCheck, WarnsOfWhatTheManifestDoesNotDeclare) {
    const ManifestCheck manifest(kManifest);
    // An assertion that ends the test, since answers drawn from an unreadable manifest would make
    // the whole table below meaningless.
    ASSERT_TRUE(manifest.Readable());
    HostEvents events("DEVICE");
    // The frames are built while the table is filled, so `events` has to exist before it. Two
    // kinds of action mismatch are told apart: "com.example.missing" is not in the manifest at
    // all, while "com.example.key" is there but names no controllers, counts as a key, and so
    // draws the "Encoder" message when a dial is turned on it. A frame that is not JSON gets no
    // message.
    const struct {
        const char* name;
        std::string frame;
        const char* undeclared;  // empty: a host would send it
    } cases[] = {
        {"a key of a key action", events.KeyEvent("keyDown", "com.example.key", "k1"), ""},
        {"a key of both", events.KeyEvent("keyUp", "com.example.both", "k2"), ""},
        {"a dial of a dial action", events.DialRotate("com.example.dial", "d1", 2), ""},
        {"a dial appears", events.DialEvent("willAppear", "com.example.dial", "d1"), ""},
        {"a tap on both", events.TouchTap("com.example.both", "d2"), ""},
        {"data for a declared action", events.SendToPlugin("com.example.dial", "d1", "{}"), ""},
        {"a device", events.DeviceDidConnect("DEVICE"), ""},
        {"no JSON", "keyDown com.example.missing", ""},
        {"an undeclared action", events.KeyEvent("keyDown", "com.example.missing", "k3"),
         "keyDown for com.example.missing: the manifest declares no such action"},
        {"data for an undeclared action", events.SendToPlugin("com.example.gone", "k4", "{}"),
         "sendToPlugin for com.example.gone: the manifest declares no such action"},
        {"a dial turned on a key action", events.DialRotate("com.example.key", "d3", -1),
         "dialRotate for com.example.key: the manifest does not give this action the "
         "\"Encoder\" controller"},
        {"a dial appearing for a key action",
         events.DialEvent("willAppear", "com.example.key", "d4"),
         "willAppear for com.example.key: the manifest does not give this action the "
         "\"Encoder\" controller"},
        {"a key pressed on a dial action", events.KeyEvent("keyDown", "com.example.dial", "k5"),
         "keyDown for com.example.dial: the manifest does not give this action the \"Keypad\" "
         "controller"},
        {"a key appearing for a dial action",
         events.KeyEvent("willAppear", "com.example.dial", "k6"),
         "willAppear for com.example.dial: the manifest does not give this action the \"Keypad\" "
         "controller"},
        {"a monitored application on macOS",
         HostEvents::ApplicationEvent("applicationDidLaunch", "com.example.music"), ""},
        {"a monitored application on Windows",
         HostEvents::ApplicationEvent("applicationDidTerminate", "Music.exe"), ""},
        {"an application nobody monitors",
         HostEvents::ApplicationEvent("applicationDidLaunch", "com.example.video"),
         "applicationDidLaunch of com.example.video: the manifest does not list it under "
         "\"ApplicationsToMonitor\""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(manifest.Undeclared(test.frame), test.undeclared);
    }
}

TEST(ManifestCheck, WithoutApplicationsToMonitorNoApplicationIsSent) {
    // "mac" holds a text here instead of a list. The application "x" equals that text and is still
    // reported, so only entries of a list count as monitored.
    const ManifestCheck manifest(R"({"Actions": [], "ApplicationsToMonitor": {"mac": "x"}})");
    EXPECT_EQ(manifest.Undeclared(HostEvents::ApplicationEvent("applicationDidTerminate", "x")),
              "applicationDidTerminate of x: the manifest does not list it under "
              "\"ApplicationsToMonitor\"");
}

TEST(ManifestCheck, ATextWithoutActionsIsNoManifest) {
    // In turn: nothing, JSON cut short, an array at the top, an object without "Actions", and
    // "Actions" that is an object instead of a list. The empty list in the test above is not among
    // them.
    for (const char* text : {"", "{", "[]", R"({"Name": "x"})", R"({"Actions": {}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ManifestCheck(text).Readable());
    }
}

}  // namespace
