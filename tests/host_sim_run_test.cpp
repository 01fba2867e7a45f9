#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "KeyDatagram.h"
#include "Transcript.h"

namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait(20000);

/// How a datagram shows in the transcript, without its time offset.
std::string ShownDatagram(const std::string& action, const char* kind) {
    const std::string entry =
        Transcript::Format(milliseconds(0), Transcript::kDatagram, KeyDatagram::Of(action, kind));
    return entry.substr(entry.find(Transcript::kDatagram));
}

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
    std::filesystem::path folder;

    void SetUp() override {
        char pattern[] = "/tmp/corvane-host-sim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string Write(const std::string& name, const std::string& text, bool executable = false) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path) << text;
        if (executable) {
            chmod(path.c_str(), 0755);
        }
        return path.string();
    }

    /// Runs the simulator to its end; returns its exit status and keeps its output in `output`.
    int Simulate(const std::vector<std::string>& arguments) {
        ChildProcess simulator(CORVANE_HOST_SIM_PATH, arguments);
        const auto status = simulator.WaitForExit(kWait);
        output = simulator.Stdout() + simulator.Stderr();
        EXPECT_TRUE(status) << "the simulator did not end:\n" << output;
        return status.value_or(-1);
    }

    std::string output;
};

TEST_F(HostSimRun, DemoScriptDrivesTheRealPluginAndShowsEachDatagram) {
    ASSERT_EQ(Simulate({"--companion", "--script", CORVANE_SOURCE_DIR "/scripts/demo.sim"}), 0)
        << output;
    EXPECT_NE(output.find("plugin -> host       registerPlugin  {\"event\":\"registerPlugin\""),
              std::string::npos)
        << output;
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
    EXPECT_EQ(Count(output, Transcript::kDatagram), 14u) << output;
    EXPECT_NE(output.find("plugin log           Close with reason: the demo is over"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("the plugin exited with status 0"), std::string::npos);
    EXPECT_NE(output.find("datagrams at the companion: 14; all well"), std::string::npos);
}

TEST_F(HostSimRun, DialOptionsCheckEachDatagram) {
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

TEST_F(HostSimRun, PluginsThatNeverRegisterFailWithinTheTimeout) {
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
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        for (const char* text : stub.shown) {
            EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        std::filesystem::remove(plugin);
    }
}

TEST_F(HostSimRun, ScriptProblemsAreReportedWithTheirLineAndTheRestRuns) {
    const struct {
        const char* name;
        std::string script;
        std::vector<const char*> shown;
    } cases[] = {
        {"malformed line",
         "appear com.corvane.remote.play k\npresss com.corvane.remote.play k\n"
         "down com.corvane.remote.play k\nexpect datagram com.corvane.remote.play keyDown\n",
         {"line 2 skipped, unknown command \"presss\": presss com.corvane.remote.play k",
          "line 4: expect datagram com.corvane.remote.play keyDown: ok"}},
        {"failed expectations",
         "expect message setTitle\ndown a k\nexpect datagram a keyUp\nup a k\n"
         "expect datagram a keyDown\n",
         {"line 1: expect message \"setTitle\" failed: no such message within 300 ms",
          "line 3: expect datagram a keyUp failed: the datagram differs",
          "line 5: expect datagram a keyDown failed: the datagram differs"}},
        {"events after the close",
         "close early\npress a k\n",
         {"line 2: not sent, the connection is not open"}},
    };
    for (const auto& run : cases) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(Simulate({"--companion", "--timeout", "300", "--script",
                            Write("script.sim", run.script)}),
                  1)
            << output;
        for (const char* text : run.shown) {
            EXPECT_NE(output.find(text), std::string::npos) << text << " in\n" << output;
        }
        EXPECT_NE(output.find("the plugin exited with status 0"), std::string::npos) << output;
    }
}

TEST_F(HostSimRun, EachWayOfEndingTheSessionEndsThePluginCleanly) {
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

TEST_F(HostSimRun, BadUsageIsExplained) {
    EXPECT_EQ(Simulate({"--script", (folder / "missing.sim").string()}), 2);
    EXPECT_NE(output.find("cannot read the script"), std::string::npos) << output;
    EXPECT_EQ(Simulate({"--frobnicate"}), 2);
    EXPECT_NE(output.find("unknown option --frobnicate"), std::string::npos) << output;
    EXPECT_NE(output.find("usage: corvane-host-sim"), std::string::npos) << output;
}

}  // namespace
