#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "devkit/ChildProcess.h"
#include "devkit/HostEvents.h"
#include "devkit/HostServer.h"
#include "host-sim/CheckedScript.h"
#include "host-sim/CompanionMonitor.h"
#include "host-sim/DeckView.h"
#include "host-sim/ManifestCheck.h"
#include "host-sim/ScriptParser.h"
#include "host-sim/SettingsStore.h"
#include "host-sim/SimOptions.h"
#include "host-sim/Transcript.h"

/// A host on loopback: starts a plugin, waits for its registration, plays a script of events
/// and expectations, ends the session, and prints all that passes.
class HostSimulator {
public:
    /// The device the simulated host has connected.
    static constexpr const char* kDeviceID = "CORVANE-SIM-DECK-1";

    /// How often the open view looks whether the plugin has gone.
    static constexpr std::chrono::milliseconds kViewCheckInterval{20};

    /// A host for `options` on the platform `platform` ("mac" or "linux") in the version
    /// `platformVersion`, printing to `out`.
    HostSimulator(const SimOptions& options, std::string platform, std::string platformVersion,
                  std::ostream& out);

    /// What Run returns.
    static constexpr int kAllWell = 0;
    static constexpr int kProblems = 1;
    static constexpr int kPluginExited = 3;  ///< the plugin exited while the script ran

    /// Runs the whole session with `script`, whose malformed lines are reported before the
    /// plugin starts. Returns kAllWell, kProblems, or kPluginExited when the plugin exited while
    /// the session was open (the run then ends at once).
    int Run(const CheckedScript& script);

    /// The same with the lines of `typed`, each run as soon as it is read.
    int Run(std::istream& typed);

    /// The most bytes of the plugin's messages kept after an expectation passed over them, so
    /// that a later one that fails can say its message came before.
    static constexpr std::size_t kPassedOverBytes = std::size_t{4} << 20;

    /// The most bytes of the plugin's messages kept for expectations not yet made: two of the
    /// largest a WebSocket message may be. Those beyond are shown, not kept.
    static constexpr std::size_t kKeptMessageBytes = std::size_t{64} << 20;

private:
    /// A message an expectation took and passed over.
    struct PassedOver {
        int line;  ///< the expectation's
        std::string message;
    };

    SimOptions mOptions;
    std::string mPlatform;
    std::string mPlatformVersion;
    Transcript mTranscript;
    std::mutex
        mHostMutex;  ///< guards mEvents and mSettings: the answers go from the server's thread
    HostEvents mEvents;
    SettingsStore mSettings;
    std::string mPluginUUID;
    std::atomic<int> mMessages{0};
    std::atomic<int> mDatagrams{0};
    std::atomic<int> mEventsSent{0};
    std::atomic<int> mProblems{0};
    std::deque<PassedOver> mPassedOver;  ///< the latest, up to kPassedOverBytes
    std::size_t mPassedOverBytes = 0;
    std::optional<ManifestCheck> mManifest;  ///< the launched plugin folder's, when it has one
    std::set<std::string> mWarnings;         ///< what the manifest lacks, each said once
    bool mClosed = false;
    bool mTerminated = false;
    bool mExitReported = false;
    int mExitedAtLine = 0;  ///< the line at which the plugin was seen to have exited, if it did
    std::unique_ptr<DeckView> mView;  ///< --view or --view-file: the deck drawn
    std::mutex mSending;              ///< the script's events and those of a hand on the page
    HostServer mHost;
    std::unique_ptr<CompanionMonitor> mCompanion;
    std::string mCompanionError;  ///< why --companion could not listen
    std::unique_ptr<ChildProcess> mPlugin;

    int Session(const std::function<void()>& play);
    void OpenCompanion();
    bool Launch();
    bool AwaitRegistration();
    void Play(const CheckedScript& script);
    void Play(std::istream& typed);
    bool Step(const ScriptCommand& command, int line);
    bool PluginExited(int line);
    void Pause(std::chrono::milliseconds duration);
    std::optional<std::string> Await(
        const std::function<std::optional<std::string>(std::chrono::milliseconds)>& next,
        std::chrono::steady_clock::time_point deadline, int line);
    void Execute(const ScriptCommand& command, int line);
    /// Sends the events of `command`, with the settings the host keeps for its key (`line` 0:
    /// from a hand on the page).
    void SendEvents(const ScriptCommand& command, int line);
    /// Keeps what the plugin sets, and answers what it asks, as a host does.
    void Answer(const std::string& message);
    /// Waits (up to the time-out) for the alerts of `presses` keys pressed with no companion.
    void AwaitAlerts(int presses);
    void Send(const std::string& frame, int line);
    void ExpectDatagram(const ScriptCommand& command, int line);
    void ExpectMessage(const ScriptCommand& command, int line);
    void ExpectCommand(const ScriptCommand& command, int line);
    /// Takes the plugin's messages in order until one `matches`; reports `what` either way.
    void AwaitMessage(const std::string& what,
                      const std::function<bool(const std::string&)>& matches, int line);
    /// Looks through the messages not taken yet and those that come within `window`, taking
    /// none: a problem when one `matches`.
    void AwaitAbsence(const std::string& what,
                      const std::function<bool(const std::string&)>& matches,
                      std::chrono::milliseconds window, int line);
    void PassOver(const std::string& message, int line);
    void Warn(const std::string& undeclared, int line);
    void Problem(const char* who, const std::string& text);
    void EndPlugin(bool registered);
    void Summarize();
    std::string Timeout() const;
    /// "line N", or "by hand" for line 0.
    static std::string Where(int line);
    void ServeView();
    /// Keeps the session open for the hands on the page until it asks to end, or the plugin
    /// exits.
    void AwaitViewEnd();
    void WriteViewFile();
};
