#pragma once

#include <atomic>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "ChildProcess.h"
#include "CompanionMonitor.h"
#include "HostEvents.h"
#include "HostServer.h"
#include "ScriptParser.h"
#include "SimOptions.h"
#include "Transcript.h"

/// A host on loopback: starts a plugin, waits for its registration, plays a script of events
/// and expectations, ends the session, and prints all that passes.
class HostSimulator {
public:
    /// The device the simulated host has connected.
    static constexpr const char* kDeviceID = "CORVANE-SIM-DECK-1";

    /// A host for `options` on the platform `platform` ("mac" or "linux") in the version
    /// `platformVersion`, printing to `out`.
    HostSimulator(const SimOptions& options, std::string platform, std::string platformVersion,
                  std::ostream& out);

    /// Runs the whole session with `script`; returns 0 when all went well, 1 otherwise.
    int Run(std::istream& script);

private:
    SimOptions mOptions;
    std::string mPlatform;
    std::string mPlatformVersion;
    Transcript mTranscript;
    HostEvents mEvents{kDeviceID};
    std::string mPluginUUID;
    std::atomic<int> mMessages{0};
    std::atomic<int> mDatagrams{0};
    int mEventsSent = 0;
    int mProblems = 0;
    bool mClosed = false;
    bool mTerminated = false;
    HostServer mHost;
    std::unique_ptr<CompanionMonitor> mCompanion;
    std::unique_ptr<ChildProcess> mPlugin;

    void OpenCompanion();
    bool Launch();
    bool AwaitRegistration();
    void Play(std::istream& script);
    void Execute(const ScriptCommand& command, int line);
    void Send(const std::string& frame, int line);
    void ExpectDatagram(const ScriptCommand& command, int line);
    void ExpectMessage(const ScriptCommand& command, int line);
    void Problem(const char* who, const std::string& text);
    void EndPlugin(bool registered);
    void Summarize();
    std::string Timeout() const;
};
