/*
 * Runs the real corvane-host-sim executable as a child process against scripts and plugins, then
 * searches what it printed and checks its exit status. Most tests write a script or a shell stub
 * into the scratch folder, call Simulate and read the fixture's output, which the next call
 * replaces, so checks must come before another run. The statuses expected are 0 for a good run, 1
 * for problems, 2 for bad usage or an unreadable script, and 3 for a plugin that ends in
 * mid-script. The companion's UDP port is fixed, so tests that use it need it free of other
 * listeners.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/KeyDatagram.h"
#include "devkit/LoopbackPort.h"
#include "devkit/ProcessStats.h"
#include "devkit/TemporaryFolder.h"
#include "host-sim/Transcript.h"
#include "remote/RemoteConfig.h"
#include "support/Loopback.h"

namespace {

using std::chrono::milliseconds;
// The longest a test waits for the simulator itself, apart from the time-out that the simulator is
// given for its plugin.
constexpr milliseconds kWait(20000);
// For runs whose real plugin must register before the time-out ends a wait on purpose: long
// enough for a sanitizer build on a loaded machine, short enough to keep the test quick.
constexpr const char* kRegisteredTimeout = "2000";

/// How a datagram shows in the transcript, without its time offset.
std::string ShownDatagram(const std::string& action, const char* kind) {
    // The entry is made by the transcript's own formatter with a zero offset, then cut from the
    // datagram label onward, so a change of layout is followed here. The label must occur in the
    // entry, or substr would throw.
    const std::string entry =
        Transcript::Format(milliseconds(0), Transcript::kDatagram, KeyDatagram::Of(action, kind));
    return entry.substr(entry.find(Transcript::kDatagram));
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/// Runs corvane-host-sim in a scratch folder that holds the scripts and stub plugins.
class HostSimRun : public ::testing::Test {
protected:
    // The folder must be declared before the path taken from it, since members are initialised in
    // the order of their declaration.
    TemporaryFolder scratch;
    std::filesystem::path folder = scratch.Path();

    // Runs even when an ASSERT ended the test early, so that a stub's background sleep does not
    // outlive it.
    void TearDown() override { KillRecorded("sleeper.pid"); }

    /// The path of `name` in the scratch folder.
    std::string At(const std::string& name) const { return (folder / name).string(); }

    /// Ends the process whose pid a stub plugin wrote to the file `name`, if it did.
    void KillRecorded(const std::string& name) {
        std::ifstream file(folder / name);
        long pid = 0;
        // Only a positive pid may reach kill: 0 would signal the test's own process group, and a
        // negative number a whole group or more.
        if (file >> pid && pid > 0) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
        // The record goes with the process, so a later call cannot signal a pid that the system
        // has since given to another process.
        std::filesystem::remove(folder / name);
    }

    std::string Write(const std::string& name, const std::string& text, bool executable = false) {
        const std::filesystem::path path = folder / name;
        // The stream is a temporary, closed at the end of this statement. The text is therefore
        // complete, and the file no longer open for writing, before anyone runs it; Linux refuses
        // to execute a file that is open for writing.
        std::ofstream(path) << text;
        if (executable) {
            // The execute bits are only ever added: overwriting an executable file with executable
            // set to false leaves it executable.
            chmod(path.c_str(), 0755);
        }
        return path.string();
    }

    /// Runs the simulator to its end; returns its exit status and keeps its output in `output`.
    int Simulate(const std::vector<std::string>& arguments) {
        ChildProcess simulator(CORVANE_HOST_SIM_PATH, arguments);
        const auto status = simulator.WaitForExit(kWait);
        // Standard error is appended after all of standard output, so comparing positions in the
        // text tells an order in time only within one stream.
        output = simulator.Stdout() + simulator.Stderr();
        EXPECT_TRUE(status) << "the simulator did not end:\n" << output;
        // A simulator that did not end yields -1, a status that no test here expects.
        return status.value_or(-1);
    }

    /// Runs the simulator to its end with its transcript thrown away, for floods too large to
    /// keep; returns what the kernel counted for it, and nothing when it did not end in time.
    std::optional<ProcessStats::Usage> SimulateUnseen(const std::vector<std::string>& arguments,
                                                      int expectedStatus) {
        ChildProcess::Options options;
        options.outputPath = "/dev/null";
        ChildProcess simulator(CORVANE_HOST_SIM_PATH, arguments, options);
        const auto status = simulator.WaitForExit(kWait);
        // An empty status, from a simulator still running, is unequal to any number, so a time-out
        // fails here as well.
        EXPECT_EQ(status, expectedStatus);
        return status ? simulator.FinalUsage() : std::nullopt;
    }

    std::string output;
};

TEST_F(HostSimRun, DemoScriptDrivesTheRealPluginAndShowsEachDatagram) {
    ASSERT_EQ(Simulate({"--companion", "--script", CORVANE_SOURCE_DIR "/scripts/demo.sim"}), 0)
        << output;
    EXPECT_NE(output.find("plugin -> host       registerPlugin  {\"event\":\"registerPlugin\""),
              std::string::npos)
        << output;
    // Each datagram is looked for twice: as the transcript shows its arrival, and as the script's
    // expectation reports it matched.
    for (const char* action : {"com.corvane.remote.play", "com.corvane.remote.next"}) {
        for (const char* kind : {"keyDown", "keyUp"}) {
            SCOPED_TRACE(std::string(action) + " " + kind);
            EXPECT_NE(output.find(ShownDatagram(action, kind)), std::string::npos) << output;
            EXPECT_NE(output.find(std::string("expect datagram ") + action + " " + kind + ": ok"),
                      std::string::npos);
        }
    }
    // The dial: three ticks of volume-up, a push (mute) and a tap (play).
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.volume-up keyDown: ok"), 3u)
        << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.volume-up keyUp: ok"), 3u);
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.mute keyDown: ok"), 1u);
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.play keyUp: ok"), 2u);
    EXPECT_NE(output.find(ShownDatagram("com.corvane.remote.volume-up", "keyDown")),
              std::string::npos);
    // Two keys with keyDown and keyUp make 4 datagrams; three ticks, a push and a tap make 5 more
    // pairs, or 10. That is 14 in all, and also why play's keyUp is expected twice above: once
    // from its key, once from the tap.
    EXPECT_EQ(Count(output, Transcript::kDatagram), 14u) << output;
    EXPECT_NE(output.find("plugin log           Close with reason: the demo is over"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("the plugin exited with status 0"), std::string::npos);
    EXPECT_NE(output.find("datagrams at the companion: 14; all well"), std::string::npos);
}

TEST_F(HostSimRun, CounterExampleKeepsItsCountInItsSettings) {
    ASSERT_EQ(Simulate({"--script", CORVANE_SOURCE_DIR "/examples/counter/counter.sim",
                        CORVANE_COUNTER_EXECUTABLE}),
              0)
        << output;
    // Each text is searched on its own, so this list checks that the messages were sent, not their
    // order. A press on a count of 41 must store 42 and keep the label that came with the
    // settings.
    for (const char* message : {
             R"(plugin -> host       getSettings  {"context":"key-1","event":"getSettings"})",
             // The host answers from the settings the script gave with the key.
             R"(host -> plugin       didReceiveSettings  {"action":"com.corvane.counter.count",)"
             R"("context":"key-1","device":"CORVANE-SIM-DECK-1","event":"didReceiveSettings",)"
             R"("payload":{"coordinates":{"column":0,"row":0},"isInMultiAction":false,)"
             R"("settings":{"count":41,"label":"Cups"}}})",
             R"({"context":"key-1","event":"setTitle","payload":{"target":0,"title":"41"}})",
             R"({"context":"key-1","event":"setSettings","payload":{"count":42,"label":"Cups"}})",
             R"({"context":"key-1","event":"setTitle","payload":{"target":0,"title":"0"}})",
             R"({"context":"key-1","event":"setSettings","payload":{"count":1}})",
             // Shown again, the key carries the settings the plugin set last.
             R"("event":"willAppear","payload":{"coordinates":{"column":0,"row":0},)"
             R"("isInMultiAction":false,"settings":{"count":1},"state":0}})",
             R"(line 18: expect no {"context":"key-1","event":"showAlert"} within 200 ms: ok)",
         }) {
        EXPECT_NE(output.find(message), std::string::npos) << message << " in\n" << output;
    }
    // Registered, it tells the host's log; a key held two seconds starts again.
    for (const char* message :
         {"Counter ready: a key held for 2 s starts again from 0",
          R"({"context":"key-1","event":"setSettings","payload":{"count":0}})"}) {
        EXPECT_NE(output.find(message), std::string::npos) << message << " in\n" << output;
    }
    EXPECT_EQ(Count(output, ": ok"), 14u) << output;
    EXPECT_EQ(Count(output, "expect {\"context\":\"key-1\",\"event\":\"getSettings\"}: ok"), 2u)
        << output;
    EXPECT_NE(output.find("messages from the plugin: 15; all well"), std::string::npos) << output;
}

TEST_F(HostSimRun, AnExpectedCommandMustArriveByteForByte) {
    const std::string script = Write("counter.sim",
                                     "appear com.corvane.counter.count k1\n"
                                     "expect getSettings k2\n"
                                     "appear com.corvane.counter.count k3\n"
                                     "expect getGlobalSettings\n");
    EXPECT_EQ(
        Simulate({"--timeout", kRegisteredTimeout, "--script", script, CORVANE_COUNTER_EXECUTABLE}),
        1)
        << output;
    EXPECT_NE(output.find(
                  std::string(R"(line 2: expect {"context":"k2","event":"getSettings"} failed: no )"
                              "such message within ") +
                  kRegisteredTimeout + " ms"),
              std::string::npos)
        << output;
    // The context in this message is not one the script names, so the text before and after it is
    // checked in two pieces.
    EXPECT_NE(output.find("line 4: expect {\"context\":\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"event\":\"getGlobalSettings\"} failed"), std::string::npos) << output;
}

TEST_F(HostSimRun, ExpectedCommandsMatchOnMeaningAndTheirAbsenceTakesNothing) {
    const std::string script =
        Write("forms.sim",
              "appear com.corvane.counter.count k1 {\"label\":\"x\",\"count\":5}\n"
              "expect getSettings k1\n"
              "expect setTitle k1 5\n"
              "press com.corvane.counter.count k1\n"
              "expect setSettings k1 { \"label\": \"x\", \"count\": 6 }\n"
              "expect no setTitle k1 6 within 5000\n"
              "expect no showAlert k1 within 100\n"
              "expect setTitle k1 6\n"
              "expect no setState k1 1 within 1\n");
    EXPECT_EQ(
        Simulate({"--timeout", kRegisteredTimeout, "--script", script, CORVANE_COUNTER_EXECUTABLE}),
        1)
        << output;
    // The expectations are printed in a normal form with sorted members. A title matches without
    // naming the "target" member that the counter also sends.
    for (const char* text : {
             R"(line 3: expect {"context":"k1","event":"setTitle","payload":{"title":"5"}}: ok)",
             R"(line 5: expect {"context":"k1","event":"setSettings","payload":{"count":6,)"
             R"("label":"x"}}: ok)",
             "line 6: expect no {\"context\":\"k1\",\"event\":\"setTitle\",\"payload\":{\"title\":"
             "\"6\"}} within 5000 ms failed: it came:\n",
             R"(line 7: expect no {"context":"k1","event":"showAlert"} within 100 ms: ok)",
             R"(line 8: expect {"context":"k1","event":"setTitle","payload":{"title":"6"}}: ok)",
             R"(line 9: expect no {"context":"k1","event":"setState","payload":{"state":1}} )"
             "within 1 ms: ok",
             "; problems: 1",
         }) {
        EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
    }
}

TEST_F(HostSimRun, AFailureSaysItsMessageCameBeforeAnEarlierExpectationMatched) {
    // The press sends setSettings, then setTitle: the first expectation passes over setSettings.
    const std::string script = Write("order.sim",
                                     "appear com.corvane.counter.count k1\n"
                                     "press com.corvane.counter.count k1\n"
                                     "expect message \"title\":\"1\"\n"
                                     "expect message \"setSettings\"\n"
                                     "expect message \"showAlert\"\n");
    EXPECT_EQ(
        Simulate({"--timeout", kRegisteredTimeout, "--script", script, CORVANE_COUNTER_EXECUTABLE}),
        1)
        << output;
    EXPECT_NE(output.find(std::string("line 4: expect message \"\"setSettings\"\" failed: no such "
                                      "message within ") +
                          kRegisteredTimeout +
                          " ms; it came earlier, before the expectation of line 3 matched, which "
                          "passed over it:\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(R"({"context":"k1","event":"setSettings","payload":{"count":1}})"),
              std::string::npos);
    // A message that never came says only that.
    EXPECT_NE(output.find(std::string("line 5: expect message \"\"showAlert\"\" failed: no such "
                                      "message within ") +
                          kRegisteredTimeout + " ms\n"),
              std::string::npos)
        << output;
}

TEST_F(HostSimRun, CheckSaysWhichManifestJudgedTheEvents) {
    const std::string script = Write("counter.sim",
                                     "appear com.corvane.counter.count k1 {\"count\":1}\n"
                                     "press com.corvane.counter.count k1\n");
    // Undeclared events do not make a script malformed, so the status stays 0. The three events
    // are the willAppear of the first line and the keyDown and keyUp of the press.
    EXPECT_EQ(Simulate({"--check", script}), 0) << output;
    const std::string remote =
        std::filesystem::path(CORVANE_PLUGIN_EXECUTABLE).parent_path().string() + "/manifest.json";
    EXPECT_NE(output.find("2 commands, every line well formed; 3 events not declared in " + remote +
                          " (corvane-remote's; name another executable after the script to check "
                          "against its own)"),
              std::string::npos)
        << output;

    EXPECT_EQ(Simulate({"--check", script, CORVANE_COUNTER_EXECUTABLE}), 0) << output;
    const std::string counter =
        std::filesystem::path(CORVANE_COUNTER_EXECUTABLE).parent_path().string() + "/manifest.json";
    // The whole output is compared, so a single warning beside the summary would fail this.
    EXPECT_EQ(output, script + ": 2 commands, every line well formed; every event declared in " +
                          counter + "\n");

    ASSERT_EQ(Simulate({"--help"}), 0);
    EXPECT_NE(output.find("corvane-host-sim --check SCRIPT PLUGIN-EXECUTABLE"), std::string::npos)
        << output;
}

TEST_F(HostSimRun, PressingAnotherPluginsKeyAwaitsNoAlertNorDatagram) {
    // The counter's action is not one of the remote's. The simulator must therefore expect neither
    // a datagram nor an alert for it, whether or not it plays the companion.
    for (const bool companion : {false, true}) {
        SCOPED_TRACE(companion ? "with --companion" : "without");
        std::vector<std::string> arguments = {"--press", "com.corvane.counter.count",
                                              CORVANE_COUNTER_EXECUTABLE};
        if (companion) {
            arguments.insert(arguments.begin(), "--companion");
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Simulate(arguments), 0) << output;
        // The time-out (5 s) is not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << output;
        // The session ends right after the presses: what the plugin answers may come too late.
        EXPECT_NE(
            output.find("host -> plugin       keyUp  {\"action\":\"com.corvane.counter.count\""),
            std::string::npos)
            << output;
        // These phrases belong to the waits and checks made for the remote's own keys.
        for (const char* text : {"alerts within", "something may listen", "expect datagram"}) {
            EXPECT_EQ(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        EXPECT_NE(output.find("; all well"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, AWindowsPluginRunsThroughWine) {
    // A stand-in for Wine, first in the search path, tells what it was asked to run.
    std::filesystem::create_directory(folder / "bin");
    Write("bin/wine", "#!/bin/sh\necho \"wine runs $1 $2\" >&2\nexit 5\n", true);
    const std::string plugin = Write("plugin.exe", "MZ");  // Wine needs no execute permission
    const char* searchPath = std::getenv("PATH");
    const std::string saved = searchPath != nullptr ? searchPath : "";
    setenv("PATH", (At("bin") + ":" + saved).c_str(), 1);
    const int status = Simulate({"--timeout", "2000", plugin});
    // Put back before the first check, so that a failure cannot leave the changed path to later
    // tests.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(status, 1) << output;
    for (const std::string& text :
         {"host                 starts " + plugin + " through " + At("bin/wine") + "\n",
          "plugin log           wine runs " + plugin + " -port\n",
          std::string("exited with status 5 before it registered")}) {
        EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
    }
}

TEST_F(HostSimRun, LongImageDataIsShortenedInTheTranscript) {
    const std::string image = "data:image/png;base64," + std::string(7400, 'Q');
    const std::string frame =
        R"({"event":"sendToPlugin","action":"a","context":"k","payload":{"icon":")" + image +
        R"("}})";
    ASSERT_EQ(Simulate({"--script", Write("image.sim", "raw " + frame + "\n")}), 0) << output;
    // The image text has 22 characters of prefix and 7400 of data, 7422 in all. With the first 48
    // shown, 7374 remain to be counted.
    const std::string shown = R"(sendToPlugin  {"event":"sendToPlugin","action":"a","context":"k",)"
                              R"("payload":{"icon":")" +
                              image.substr(0, 48) + "...(7374 more bytes)\"}}\n";
    EXPECT_NE(output.find(shown), std::string::npos) << output;
    // The 48 characters shown hold only 26 of the Qs, so a run of 100 could come only from data
    // printed in full elsewhere.
    EXPECT_EQ(output.find(std::string(100, 'Q')), std::string::npos) << output;
}

TEST_F(HostSimRun, TheRemoteTakesEveryNewEventAndKeepsForwarding) {
    // The last two lines are the real test of the plugin: after all the other events, a key
    // pressed must still reach the companion as a datagram. Expectations count as commands too,
    // which makes the 12 below.
    const std::string script = Write("events.sim",
                                     "appear com.corvane.remote.play k1\n"
                                     "settings com.corvane.remote.play k1 {\"a\":1}\n"
                                     "global-settings {\"b\":2}\n"
                                     "title-changed com.corvane.remote.play k1 Play now\n"
                                     "inspector-appear com.corvane.remote.play k1\n"
                                     "inspector-disappear com.corvane.remote.play k1\n"
                                     "app-launch com.example.music\n"
                                     "app-terminate Music Player.exe\n"
                                     "wake\n"
                                     "deep-link corvane://remote?x=1\n"
                                     "down com.corvane.remote.play k1\n"
                                     "expect datagram com.corvane.remote.play keyDown\n");
    EXPECT_EQ(Simulate({"--check", script}), 0) << output;
    EXPECT_NE(output.find("12 commands, every line well formed"), std::string::npos) << output;

    ASSERT_EQ(Simulate({"--companion", "--script", script}), 0) << output;
    for (const char* event :
         {"didReceiveSettings", "didReceiveGlobalSettings", "titleParametersDidChange",
          "propertyInspectorDidAppear", "propertyInspectorDidDisappear", "applicationDidLaunch",
          "applicationDidTerminate", "systemDidWakeUp", "didReceiveDeepLink"}) {
        EXPECT_NE(output.find(std::string("host -> plugin       ") + event + "  {"),
                  std::string::npos)
            << event << " in\n"
            << output;
    }
    EXPECT_NE(output.find("expect datagram com.corvane.remote.play keyDown: ok"), std::string::npos)
        << output;

    ASSERT_EQ(Simulate({"--wake", "--deep-link", "corvane://remote/a b"}), 0) << output;
    EXPECT_NE(output.find(R"(systemDidWakeUp  {"event":"systemDidWakeUp"})"), std::string::npos)
        << output;
    // The space in the address must reach the plugin as it was given, neither escaped nor cut off.
    EXPECT_NE(
        output.find(R"({"event":"didReceiveDeepLink","payload":{"url":"corvane://remote/a b"}})"),
        std::string::npos)
        << output;
}

TEST_F(HostSimRun, DialOptionsCheckEachDatagram) {
    // "-2" must be taken as the value of --turn and not as an option. Two ticks, a push and a tap
    // make four pairs of keyDown and keyUp, hence the 8 datagrams below.
    ASSERT_EQ(Simulate({"--companion", "--turn", "-2", "--push", "--tap"}), 0) << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.volume-down keyDown: ok"), 2u)
        << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.mute keyUp: ok"), 1u) << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.play keyDown: ok"), 1u) << output;
    EXPECT_NE(output.find("datagrams at the companion: 8; all well"), std::string::npos) << output;
}

TEST_F(HostSimRun, PressOptionChecksEachDatagram) {
    ASSERT_EQ(Simulate({"--companion", "--press", "com.corvane.remote.mute", "--press",
                        "com.corvane.remote.mute"}),
              0)
        << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.mute keyDown: ok"), 2u) << output;
    EXPECT_EQ(Count(output, "expect datagram com.corvane.remote.mute keyUp: ok"), 2u) << output;
}

TEST_F(HostSimRun, WarnsOfEventsTheManifestDoesNotDeclare) {
    // A key for an action the manifest does not list, a dial turned on a key's action, and the
    // dial of the manifest: the first two warned of once each, in the transcript and the summary.
    const std::string script = Write("undeclared.sim",
                                     "press com.corvane.remote.rewind k1\n"
                                     "press com.corvane.remote.rewind k1\n"
                                     "turn com.corvane.remote.play d1 2\n"
                                     "turn com.corvane.remote.volume d2 1\n");
    // Warnings alone leave the status at 0, though the summary may no longer say that all is well.
    ASSERT_EQ(Simulate({"--script", script}), 0) << output;
    const char* const warnings[] = {
        "warning, line 1: keyDown for com.corvane.remote.rewind: the manifest declares no such "
        "action (a host would not send it)",
        "warning, line 1: keyUp for com.corvane.remote.rewind: the manifest declares no such "
        "action",
        "warning, line 3: dialRotate for com.corvane.remote.play: the manifest does not give "
        "this action the \"Encoder\" controller",
    };
    for (const char* warning : warnings) {
        EXPECT_EQ(Count(output, warning), 1u) << warning << " in\n" << output;
    }
    // In a run, the second press of the same undeclared key adds nothing: one keyDown, one keyUp
    // and one dialRotate remain.
    EXPECT_EQ(Count(output, "warning, line"), 3u) << output;
    EXPECT_NE(output.find("; warnings: 3 (events the plugin's manifest does not declare)"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("all well"), std::string::npos) << output;

    EXPECT_EQ(Simulate({"--check", script}), 0) << output;
    EXPECT_NE(output.find(script + ":2: warning: keyDown for com.corvane.remote.rewind: the "
                                   "manifest declares no such action"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(script + ":3: warning: dialRotate for com.corvane.remote.play"),
              std::string::npos)
        << output;
    // A check reports every line instead: two presses of two events each and one turn make 5.
    EXPECT_EQ(Count(output, ": warning: "), 5u) << output;
    EXPECT_NE(output.find("4 commands, every line well formed; 5 events not declared in"),
              std::string::npos)
        << output;
}

TEST_F(HostSimRun, PressWithoutACompanionShowsThePluginsAlert) {
    // Nobody listens on the companion's port in this test's own network.
    ASSERT_EQ(
        Simulate({"--press", "com.corvane.remote.play", "--press", "com.corvane.remote.next"}), 0)
        << output;
    EXPECT_EQ(Count(output, "plugin -> host       showAlert"), 2u) << output;
    // The simulator has to hold the connection open until the alerts have come, or the plugin's
    // answer would be lost.
    EXPECT_LT(output.find("showAlert"), output.find("closes the connection")) << output;
    EXPECT_NE(output.find("; all well"), std::string::npos) << output;

    // With another program on the port no alert comes: the wait ends at the time-out, and says so.
    DatagramReceiver other(corvane::kCompanionPort);
    ASSERT_EQ(Simulate({"--timeout", kRegisteredTimeout, "--press", "com.corvane.remote.play"}), 0)
        << output;
    EXPECT_EQ(Count(output, "showAlert"), 0u) << output;
    // The port is written out in the expected text, so it has to change together with
    // kCompanionPort.
    const auto said = output.find(std::string("0 of 1 alerts within ") + kRegisteredTimeout +
                                  " ms: something may listen on 127.0.0.1:32132");
    EXPECT_NE(said, std::string::npos) << output;
    EXPECT_LT(said, output.find("closes the connection")) << output;
}

TEST_F(HostSimRun, ACompanionPortTakenByAnotherProgramIsSaidSo) {
    // Holding the port for the length of the test keeps the simulator from binding it as the
    // companion.
    DatagramReceiver other(corvane::kCompanionPort);
    EXPECT_EQ(Simulate({"--companion", "--press", "com.corvane.remote.play"}), 1) << output;
    EXPECT_NE(output.find("udp://127.0.0.1:32132: port 32132 is taken by another program; "
                          "datagrams are not shown"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("failed: there is no companion (port 32132 is taken by another program)"),
              std::string::npos)
        << output;
    // The advice to use --companion would mislead here, since the option was given and only the
    // port is missing.
    EXPECT_EQ(output.find("use --companion"), std::string::npos) << output;
}

TEST_F(HostSimRun, PluginsThatNeverRegisterFailWithinTheTimeout) {
    // The stubs use exec so that the sleep takes the shell's pid and gets the simulator's signals
    // directly. An ignored signal stays ignored across exec, which is how the second stub survives
    // SIGTERM and has to be ended by signal 9.
    const struct {
        const char* name;
        std::string program;
        bool executable;
        std::vector<const char*> shown;
    } cases[] = {
        {"silent",
         "#!/bin/sh\nexec sleep 30\n",
         true,
         {"the plugin did not register within 300 ms", "was ended by signal 15"}},
        {"deaf to SIGTERM",
         "#!/bin/sh\ntrap '' TERM\nexec sleep 30\n",
         true,
         {"did not register within 300 ms", "did not exit within 300 ms: killed",
          "was ended by signal 9"}},
        {"quitter",
         "#!/bin/sh\necho 'cannot go on' >&2\nexit 3\n",
         true,
         {"plugin log           cannot go on", "exited with status 3 before it registered"}},
        {"not executable",
         "#!/bin/sh\nexit 0\n",
         false,
         {"cannot run the plugin", "Permission denied"}},
    };
    for (const auto& stub : cases) {
        SCOPED_TRACE(stub.name);
        const std::string plugin = Write("plugin", stub.program, stub.executable);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Simulate({"--timeout", "300", plugin}), 1) << output;
        // Well under the 30 s that the stubs sleep, so the run cannot have ended just because the
        // stub did.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        for (const char* text : stub.shown) {
            EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        // The next stub needs a new file: Write does not take execute bits away, so the last case
        // would otherwise inherit them and run.
        std::filesystem::remove(plugin);
    }
}

TEST_F(HostSimRun, ScriptProblemsAreReportedWithTheirLineAndTheRestRuns) {
    // Every case must go on past its problem. In the second, the down sends a keyDown where keyUp
    // is expected, and the up sends a keyUp where keyDown is expected, so both comparisons fail on
    // a datagram that did arrive.
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> shown;
    } cases[] = {
        {"malformed line",
         "appear com.corvane.remote.play k\npresss com.corvane.remote.play k\n"
         "down com.corvane.remote.play k\nexpect datagram com.corvane.remote.play keyDown\n",
         {"line 2 skipped, unknown command \"presss\": presss com.corvane.remote.play k",
          "line 4: expect datagram com.corvane.remote.play keyDown: ok"}},
        {"failed expectations",
         "expect message setTitle\ndown a k\nexpect datagram a keyUp\nup a k\n"
         "expect datagram a keyDown\n",
         {std::string("line 1: expect message \"setTitle\" failed: no such message within ") +
              kRegisteredTimeout + " ms",
          "line 3: expect datagram a keyUp failed: the datagram differs",
          "line 5: expect datagram a keyDown failed: the datagram differs"}},
        {"events after the close",
         "close early\npress a k\n",
         {"line 2: not sent, the connection is not open"}},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(Simulate({"--companion", "--timeout", kRegisteredTimeout, "--script",
                            Write("script.sim", run.script)}),
                  1)
            << output;
        for (const auto& text : run.shown) {
            EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        // A problem in the script is no reason to leave the plugin behind: it must still be closed
        // properly.
        EXPECT_NE(output.find("the plugin exited with status 0"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, EachWayOfEndingTheSessionEndsThePluginCleanly) {
    // The cases end the session by a close with a reason, a dropped connection, a signal to the
    // plugin and simply the script's end. An empty script is valid and closes with a reason of its
    // own.
    const struct {
        const char* script;
        const char* shown;
    } cases[] = {
        {"close host quits", "plugin log           Close with reason: host quits"},
        {"drop", "the plugin exited with status 0"},
        {"terminate", "the plugin exited with status 0"},  // SIGTERM closes as going away
        {"", "plugin log           Close with reason: end of script"},
    };
    for (const auto& ending : cases) {
        SCOPED_TRACE(ending.script);
        EXPECT_EQ(Simulate({"--script", Write("script.sim", ending.script)}), 0) << output;
        EXPECT_NE(output.find(ending.shown), std::string::npos) << output;
        EXPECT_NE(output.find("; all well"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, APluginsExitIsSeenAtOnceWhateverItsChildrenHoldOpen) {
    // The children live far longer than the simulator may take, and hold the plugin's output.
    const std::string sleeper = "sleep 30 & echo $! > " + At("sleeper.pid") + "\n";
    // The subshell ignores SIGTERM and then becomes the sleep, which keeps both the setting and
    // the pid, so the recorded pid is that of the sleep.
    const std::string deafSleeper =
        "(trap '' TERM; exec sleep 30) & echo $! > " + At("sleeper.pid") + "\n";
    const struct {
        const char* name;
        std::string program;
        int status;
        std::vector<const char*> shown;
    } cases[] = {
        {"quits before registering",
         sleeper + "exit 0\n",
         1,
         {"the plugin exited with status 0 before it registered"}},
        {"quits before registering, child deaf to SIGTERM",
         deafSleeper + "exit 0\n",
         1,
         {"the plugin exited with status 0 before it registered"}},
        {"registers and plays the script",
         sleeper + "exec '" CORVANE_PLUGIN_EXECUTABLE "' \"$@\"\n",
         0,
         {"the plugin exited with status 0", "; all well"}},
    };
    for (const auto& stub : cases) {
        SCOPED_TRACE(stub.name);
        const std::string plugin = Write("plugin", "#!/bin/sh\n" + stub.program, true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(
            Simulate({"--timeout", "5000", "--script", Write("script.sim", "press a k\n"), plugin}),
            stub.status)
            << output;
        // Half the children's 30 s: enough for a slow machine, yet too short for a run that waited
        // for them.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        for (const char* text : stub.shown) {
            EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        // Reported once, and never taken for a plugin that went on running.
        EXPECT_EQ(Count(output, "the plugin exited"), 1u) << output;
        for (const char* text : {"did not register", "did not exit", "could not be stopped"}) {
            EXPECT_EQ(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        // Each case records its child under the same name, so this one must be ended before the
        // next overwrites the record.
        KillRecorded("sleeper.pid");
    }
}

TEST_F(HostSimRun, APluginThatDiesMidScriptEndsTheRunAtOnce) {
    // In the first stub exec keeps the shell's pid, so the recorded pid is the plugin's and the
    // simulator sees signal 9 itself. In the second the shell stays as the parent: the kill ends
    // the plugin, wait returns, and the simulator sees the shell's own status 7.
    const struct {
        const char* name;
        std::string program;  ///< writes the pid to kill to plugin.pid
        const char* shown;
    } cases[] = {
        {"killed",
         "echo $$ > " + At("plugin.pid") + "\nexec '" CORVANE_PLUGIN_EXECUTABLE "' \"$@\"\n",
         "the plugin was ended by signal 9 (Killed) at line 2"},
        {"exits with a status",
         "'" CORVANE_PLUGIN_EXECUTABLE "' \"$@\" &\necho $! > " + At("plugin.pid") +
             "\nwait $!\nexit 7\n",
         "the plugin exited with status 7 at line 2"},
    };
    for (const auto& stub : cases) {
        SCOPED_TRACE(stub.name);
        const std::string plugin = Write("plugin", "#!/bin/sh\n" + stub.program, true);
        // Started directly instead of through Simulate, because the test has to act while the
        // script is still running.
        ChildProcess simulator(
            CORVANE_HOST_SIM_PATH,
            {"--script", Write("script.sim", "appear a k\nwait 6000\npress a k\n"), plugin});
        ASSERT_TRUE(simulator.WaitForStdout("waits 6000 ms", kWait)) << simulator.Stdout();
        const auto killed = std::chrono::steady_clock::now();
        KillRecorded("plugin.pid");
        const auto status = simulator.WaitForExit(kWait);
        // Well before the wait would have ended.
        EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(3));
        output = simulator.Stdout() + simulator.Stderr();
        EXPECT_EQ(status, 3) << output;
        EXPECT_EQ(Count(output, stub.shown), 1u) << output;
        // The report of the registration itself contains "the plugin ", so one more than those
        // leaves exactly one report of the end.
        EXPECT_EQ(Count(output, "the plugin "), Count(output, "the plugin has registered") + 1)
            << "one report of the end in\n"
            << output;
        EXPECT_EQ(output.find("keyDown"), std::string::npos) << "line 3 ran:\n" << output;
        EXPECT_EQ(output.find("not sent"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, ControlBytesFromOutsideAreShownEscaped) {
    // The shell's printf turns \033 and \r into an escape byte and a carriage return, so the stub
    // sends real control bytes.
    const std::string plugin =
        Write("plugin", "#!/bin/sh\nprintf 'a\\033[31mred\\rb\\n' >&2\nexit 3\n", true);
    EXPECT_EQ(Simulate({"--timeout", "300", plugin}), 1) << output;
    EXPECT_NE(output.find("plugin log           a\\x1b[31mred\\rb\n"), std::string::npos) << output;

    // Three ways in for control bytes from a script: an unknown command that is quoted back, a raw
    // frame, and the reason of a close. The first is a problem, hence the status 1.
    EXPECT_EQ(Simulate({"--script", Write("script.sim",
                                          "\x1b[2Jx\nraw \x1b]0;title\x07\n"
                                          "close \x1b[31mred\n")}),
              1)
        << output;
    for (const char* text :
         {"line 1 skipped, unknown command \"\\x1b[2Jx\": \\x1b[2Jx",
          "host -> plugin       \\x1b]0;title\\x07\n", "closes the connection: \"\\x1b[31mred\""}) {
        EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
    }
    // Searched over the whole output, so an unescaped byte fails the test wherever it was printed.
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\x07'), std::string::npos) << output;
}

TEST_F(HostSimRun, WhatAPluginWritesIsShownNotKept) {
    // 100 MB of lines on standard output and 100 MB without a line end on standard error: the
    // simulator held them all before (over 300 MiB), and searched the unfinished line again on
    // every read.
    const std::string plugin = Write("plugin",
                                     "#!/bin/sh\n"
                                     "yes \"$(printf '%0999d' 0)\" | head -c 100000000\n"
                                     "head -c 100000000 /dev/zero | tr '\\0' x >&2\n",
                                     true);
    // The plugin is given 60 s, but SimulateUnseen gives up after kWait, 20 s, so both floods must
    // be read within that. The stub then ends without having registered, which gives the status 1.
    const auto usage = SimulateUnseen({"--timeout", "60000", plugin}, 1);
    ASSERT_TRUE(usage);
    RecordProperty("PeakResidentKiB", std::to_string(usage->peakRssKiB));
    RecordProperty("CpuMilliseconds", std::to_string(static_cast<long>(usage->cpuSeconds * 1000)));
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow and quarantine are memory of its own.
    EXPECT_LT(usage->peakRssKiB, 64 * 1024);
#endif

    // What is shown is all there, a long line in pieces.
    const std::string small = Write("small",
                                    "#!/bin/sh\n"
                                    "printf 'one\\ntwo' >&2\n"
                                    "head -c 70000 /dev/zero | tr '\\0' y\n",
                                    true);
    // The last line on standard error has no line end and must still be shown once the stub is
    // done.
    EXPECT_EQ(Simulate({"--timeout", "300", small}), 1) << output;
    EXPECT_NE(output.find("plugin log           one\n"), std::string::npos) << output;
    EXPECT_NE(output.find("plugin log           two\n"), std::string::npos) << output;
    // A line of 70000 bytes is cut at 65536, which leaves a second piece of 4464.
    EXPECT_NE(output.find("plugin output        " + std::string(65536, 'y') + "\n"),
              std::string::npos);
    EXPECT_NE(output.find("plugin output        " + std::string(70000 - 65536, 'y') + "\n"),
              std::string::npos);
}

TEST_F(HostSimRun, DatagramsThatKeepComingHoldTheEndForOneTimeoutAtMost) {
    // Another program floods the companion's port for as long as the simulator runs: before,
    // the end waited for the flood to stop, and every datagram was kept.
    std::atomic<bool> flooding{true};
    // The senders ignore the result of sendto, so a refused datagram before the simulator listens
    // does not end the flood. They stop only when the flag is cleared.
    const auto flood = [&flooding] {
        const Descriptor socket = NewSocket(SOCK_DGRAM);
        const sockaddr_in companion = LoopbackPort::Address(corvane::kCompanionPort);
        const std::string datagram = KeyDatagram::Of("flood", "keyDown");
        while (flooding) {
            sendto(socket.Get(), datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&companion), sizeof(companion));
        }
    };
    std::array<std::thread, 2> senders{std::thread(flood), std::thread(flood)};
    // The datagrams still come when the script's 500 ms are over. The simulator must end by
    // itself, with status 0, while they do.
    const auto usage = SimulateUnseen(
        {"--companion", "--timeout", "1000", "--script", Write("script.sim", "wait 500\n")}, 0);
    // The threads are stopped and joined before any ASSERT can leave the test: destroying a thread
    // not yet joined would terminate the whole program.
    flooding = false;
    for (auto& sender : senders) {
        sender.join();
    }
    ASSERT_TRUE(usage) << "the simulator did not end while the datagrams came";
    RecordProperty("PeakResidentKiB", std::to_string(usage->peakRssKiB));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(usage->peakRssKiB, 64 * 1024);
#endif
}

TEST_F(HostSimRun, CheckReadsTheWholeScriptAndStartsNothing) {
    const std::string script = Write("script.sim",
                                     "# an hour, then typos\nwait 3600000\npresss a k\n"
                                     "appear a\nclose\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Simulate({"--check", script}), 1) << output;
    // The script asks for a wait of an hour, so ending in time shows that its commands were read
    // and not carried out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(output.find(script + ":3: unknown command \"presss\": presss a k"), std::string::npos)
        << output;
    EXPECT_NE(output.find(script + ":4: expected: appear ACTION CONTEXT [JSON-OBJECT]: appear a"),
              std::string::npos)
        << output;
    // The wait and the close are well formed and stay unmentioned; each of the other two commands
    // gives one line.
    EXPECT_EQ(Count(output, script + ":"), 3u) << "two lines and the summary in\n" << output;
    // Not even the summary may speak of a plugin when the script has malformed lines.
    for (const char* text : {"listens on", "starts", "plugin"}) {
        EXPECT_EQ(output.find(text), std::string::npos) << text << " in\n" << output;
    }

    // The comment and the empty line are no commands, which leaves the 2 counted below.
    EXPECT_EQ(Simulate({"--check", Write("clean.sim", "# nothing wrong\n\npress a k\nclose\n")}), 0)
        << output;
    EXPECT_NE(output.find("2 commands, every line well formed"), std::string::npos) << output;
}

TEST_F(HostSimRun, TheRunChecksTheWholeScriptBeforeStartingThePlugin) {
    EXPECT_EQ(Simulate({"--script", Write("script.sim", "appear a k\nwait 10\npresss a k\n")}), 1)
        << output;
    const auto reported = output.find("line 3 skipped, unknown command \"presss\"");
    ASSERT_NE(reported, std::string::npos) << output;
    // The malformed line must be known before a plugin is started; that the plugin did start and
    // end is checked last.
    EXPECT_LT(reported, output.find("host                 starts")) << output;
    // Found once while checking the script, the line must not be reported again when the run comes
    // to it.
    EXPECT_EQ(Count(output, "line 3 skipped"), 1u) << output;
    EXPECT_NE(output.find("the plugin exited with status 0"), std::string::npos) << output;
}

TEST_F(HostSimRun, ADirectoryIsNoScript) {
    // Both options must fail on reading, with the system's reason, and before anything is started.
    for (const char* option : {"--script", "--check"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Simulate({option, folder.string()}), 2) << output;
        EXPECT_NE(output.find("cannot read the script " + folder.string() + ": Is a directory"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("starts"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, BadUsageIsExplained) {
    EXPECT_EQ(Simulate({"--script", (folder / "missing.sim").string()}), 2);
    EXPECT_NE(output.find("cannot read the script"), std::string::npos) << output;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {"unknown option", {"--frobnicate"}, "unknown option --frobnicate"},
        {"option without its value", {"--timeout"}, "--timeout needs a value"},
        {"two programs", {"a", "b"}, "only one plugin executable can be given"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Simulate(test.arguments), 2);
        // Compared in full, so a usage error prints these two lines and nothing else.
        EXPECT_EQ(output, std::string("corvane-host-sim: ") + test.error +
                              "\nTry 'corvane-host-sim --help'.\n");
    }
}

// A handler that throws shows in the transcript, once however often it throws, and the plugin
// goes on.
TEST_F(HostSimRun, AHandlersErrorShowsInTheTranscriptOnce) {
    // Both presses of k1 make keyDown throw, but only the first is logged. The title awaited at
    // the end can come only from a plugin that is still at work after the errors.
    const std::string script = Write("throw.sim",
                                     "press throw k1\n"
                                     "press throw k1\n"
                                     "press tick k2\n"
                                     "expect message \"title\":\"tick 3\"\n");
    EXPECT_EQ(Simulate({"--script", script, CORVANE_TICKING_PLUGIN}), 0) << output;
    EXPECT_EQ(Count(output, "plugin log           Handler of keyDown failed: no such k1"), 1u)
        << output;
    // The broader text shows that no other event's handler failed, the keyUp of the same presses
    // included.
    EXPECT_EQ(Count(output, "Handler of"), 1u) << output;
}

}  // namespace

namespace {

TEST_F(HostSimRun, ViewFileDrawsTheDeckAsItEnds) {
    // The script waits for the title 42 before it ends, so the picture cannot be drawn from the
    // earlier title.
    const std::string script = Write("counter.sim",
                                     "appear com.corvane.counter.count key-1 {\"count\":41}\n"
                                     "expect getSettings key-1\n"
                                     "expect setTitle key-1 41\n"
                                     "press com.corvane.counter.count key-1\n"
                                     "expect setTitle key-1 42\n");
    const std::string picture = At("deck.html");
    ASSERT_EQ(Simulate({"--script", script, "--view-file", picture, CORVANE_COUNTER_EXECUTABLE}), 0)
        << output;
    EXPECT_NE(output.find("the deck at the end is drawn in " + picture), std::string::npos)
        << output;
    std::ifstream file(picture);
    // The parentheses around the first iterator are needed: without them this would declare a
    // function.
    const std::string html((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // The key with its last title, the manifest's image inside, the transcript.
    EXPECT_NE(html.find(R"("context":"key-1")"), std::string::npos) << html;
    EXPECT_NE(html.find(R"("title":"42")"), std::string::npos) << html;
    EXPECT_NE(html.find(R"("images/keys/count":"data:image/png;base64,)"), std::string::npos);
    EXPECT_NE(html.find("plugin -\\u003e host       setTitle"), std::string::npos);

    // A picture that cannot be written makes the status 1, although the same script succeeded
    // above.
    EXPECT_EQ(Simulate({"--script", script, "--view-file", At("no/such/folder/deck.html"),
                        CORVANE_COUNTER_EXECUTABLE}),
              1)
        << output;
    EXPECT_NE(output.find("cannot write the deck's picture: cannot write " +
                          At("no/such/folder/deck.html")),
              std::string::npos)
        << output;
}

}  // namespace
