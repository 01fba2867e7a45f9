/*
 * Starts a plugin as a deck's host would, plays a script to it and judges what comes back. Session
 * fixes the order: view and companion first, then launch, registration, the script, the plugin's
 * end and the summary. Step carries out each command and then looks whether the plugin has gone;
 * expectations take the plugin's messages in the order they came. Meanwhile mHost's callback
 * prints and answers each message, and a hand on the page may send events too, so mHostMutex
 * guards the settings and event state they share. Problem counts the failures that decide the
 * result.
 */
#include "host-sim/HostSimulator.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "base/FileContent.h"
#include "devkit/KeyDatagram.h"
#include "devkit/PluginLaunch.h"
#include "host-sim/EventFrames.h"
#include "host-sim/ExpectedCommand.h"
#include "host-sim/ScriptEvent.h"
#include "remote/RemoteConfig.h"

namespace {

using std::chrono::milliseconds;

/// How often a wait for the plugin (its registration, a message, a datagram) looks whether it
/// has exited meanwhile.
constexpr milliseconds kExitCheckInterval(20);

// Made anew for each launch and handed to the plugin, whose registration must name it again; only
// the low eight bits of each random number are used.
std::string NewPluginUUID() {
    std::random_device random;
    std::array<std::uint8_t, 16> bytes{};
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return PluginLaunch::FormatUUID(bytes);
}

/// A frame as the transcript shows it: its event name first, when it has one, and its data
/// URLs shortened.
std::string Labelled(const std::string& frame) {
    const std::string event = HostEvents::EventName(frame);
    const std::string shown = Transcript::Shortened(frame);
    return event.empty() ? shown : event + "  " + shown;
}

// Reads the status as a shell reports it: 128 plus the signal's number for a program ended by a
// signal, so 143 is signal 15, SIGTERM, and 127 for one that could not be executed.
std::string DescribeStatus(int status) {
    if (status > 128) {
        return "was ended by signal " + std::to_string(status - 128) + " (" +
               strsignal(status - 128) + ")";
    }
    if (status == 127) {
        return "exited with status 127 (it could not be executed)";
    }
    return "exited with status " + std::to_string(status);
}

/// The deck view `options` ask for (--view, --view-file), if they ask for one.
std::unique_ptr<DeckView> ViewOf(const SimOptions& options) {
    // A view file alone needs a DeckView as well, to follow the keys during the run, though it is
    // never served then. An unreadable manifest is passed on as an empty text.
    if (!options.view && options.viewFile.empty()) {
        return nullptr;
    }
    const std::string folder = PluginLaunch::PluginFolder(
        std::filesystem::absolute(options.pluginPath).lexically_normal());
    return std::make_unique<DeckView>(FileContent::Read(folder + "/manifest.json").value_or(""),
                                      folder, options.viewAssets, options.columns, options.rows);
}

}  // namespace

HostSimulator::HostSimulator(const SimOptions& options, std::string platform,
                             std::string platformVersion, std::ostream& out)
    : mOptions(options),
      mPlatform(std::move(platform)),
      mPlatformVersion(std::move(platformVersion)),
      mTranscript(out),
      mEvents(kDeviceID, options.columns, options.rows),
      mView(ViewOf(options)),
      mHost(
          [this](const std::string& message) {
              // The message is printed before it is answered, so the transcript shows the question
              // above its reply.
              ++mMessages;
              mTranscript.Print(Transcript::kFromPlugin, Labelled(message));
              Answer(message);
              if (mView) {
                  mView->FromPlugin(message);
              }
          },
          kKeptMessageBytes) {
    // From here on each printed entry also reaches the view's log.
    if (mView) {
        mTranscript.Listen(
            [this](const std::string& who, const std::string& entry) { mView->Log(who, entry); });
    }
}

// Mistakes in the script are reported before the plugin starts, each counting as a problem. The
// other lines are still played, as Play takes only those that parsed as commands.
int HostSimulator::Run(const CheckedScript& script) {
    for (const CheckedScript::Line& line : script.Lines()) {
        if (line.parsed.status == ScriptLine::Status::Malformed) {
            Problem(Transcript::kScript, "line " + std::to_string(line.number) + " skipped, " +
                                             CheckedScript::Mistake(line.parsed, line.text));
        }
    }
    // A negative number means that the script was read to its end.
    if (script.FailedAfter() >= 0) {
        Problem(Transcript::kScript,
                "reading the script failed after line " + std::to_string(script.FailedAfter()));
    }
    return Session([this, &script] { Play(script); });
}

// Typed lines are read one at a time while the plugin runs, so a mistake is reported when its turn
// comes.
int HostSimulator::Run(std::istream& typed) {
    return Session([this, &typed] { Play(typed); });
}

// Runs a session from start to end with `play` as its middle part, and turns the outcome into the
// exit status. The view and the companion open before the launch, so that they miss nothing the
// plugin does at its start.
int HostSimulator::Session(const std::function<void()>& play) {
    mTranscript.Print(Transcript::kHost,
                      "listens on ws://127.0.0.1:" + std::to_string(mHost.Port()));
    if (mOptions.view) {
        ServeView();
    }
    if (mOptions.companion) {
        OpenCompanion();
    }
    // Without a started process mPlugin is empty, so EndPlugin and the steps after it must not be
    // reached.
    if (!Launch()) {
        Summarize();
        return kProblems;
    }
    const bool registered = AwaitRegistration();
    if (registered) {
        play();
        // Applies to remote presses made without the simulator's own companion: each press action
        // is then expected to bring one alert. An exit during the script makes the wait pointless.
        if (mOptions.remote && !mOptions.companion && !mOptions.pressActions.empty() &&
            mExitedAtLine == 0) {
            AwaitAlerts(static_cast<int>(mOptions.pressActions.size()));
        }
        if (mOptions.view && mExitedAtLine == 0) {
            AwaitViewEnd();
        }
    }
    EndPlugin(registered);
    Summarize();
    // Comes once the plugin has ended, so that the drawing holds its last changes. A failure to
    // write still affects the result, which is worked out below.
    WriteViewFile();
    // An exit in the middle of the script outranks the count of problems, which it has raised as
    // well.
    if (mExitedAtLine > 0) {
        return kPluginExited;
    }
    return mProblems == 0 ? kAllWell : kProblems;
}

// A port that cannot be opened is no problem in itself: the reason is kept in mCompanionError, and
// only a line that expects a datagram fails because of it.
void HostSimulator::OpenCompanion() {
    const std::string address = std::string("udp://") + corvane::kCompanionAddress + ":" +
                                std::to_string(corvane::kCompanionPort);
    try {
        mCompanion = std::make_unique<CompanionMonitor>(
            corvane::kCompanionPort, [this](const std::string& datagram) {
                ++mDatagrams;
                mTranscript.Print(Transcript::kDatagram, datagram);
            });
        mTranscript.Print(Transcript::kCompanion, "listens on " + address);
    } catch (const std::system_error& error) {
        // Another companion (the real application, perhaps) has the port: run without one.
        mCompanionError =
            error.code() == std::errc::address_in_use
                ? "port " + std::to_string(corvane::kCompanionPort) + " is taken by another program"
                : std::string("it cannot listen: ") + error.what();
        mTranscript.Print(Transcript::kCompanion,
                          address + ": " + mCompanionError + "; datagrams are not shown");
    }
}

// Prepares and starts the plugin, leaving mPluginUUID, mManifest and mPlugin set for the later
// steps. A false return means that the reason has already been reported as a problem.
bool HostSimulator::Launch() {
    const std::string path = std::filesystem::absolute(mOptions.pluginPath).lexically_normal();
    const bool windows = PluginLaunch::IsWindowsExecutable(path);
    // A Windows executable is only read, by Wine, so it needs no execute permission here; any
    // other plugin does.
    if (access(path.c_str(), windows ? R_OK : X_OK) != 0) {
        Problem(Transcript::kHost, "cannot run the plugin " + path + ": " + std::strerror(errno));
        return false;
    }
    std::string wine;
    // Wine is looked for only when it is needed; an empty `wine` further down means that the
    // plugin is started directly.
    if (windows) {
        const char* searchPath = std::getenv("PATH");
        wine = PluginLaunch::Wine(
            searchPath != nullptr ? searchPath : "",
            [](const std::string& program) { return access(program.c_str(), X_OK) == 0; });
        if (wine.empty()) {
            Problem(Transcript::kHost,
                    "cannot run the plugin " + path +
                        ": it is a Windows executable, and running it here needs Wine "
                        "(wine or wine64 in the PATH, or /usr/lib/wine/wine64), which is not "
                        "installed");
            return false;
        }
    }
    const std::string folder = PluginLaunch::PluginFolder(path);
    const std::string manifest = FileContent::Read(folder + "/manifest.json").value_or("");
    const auto [pluginID, pluginVersion] = PluginLaunch::PluginIdentity(folder, manifest);
    mPluginUUID = NewPluginUUID();
    const std::string info =
        PluginLaunch::InfoRecord({mOptions.language, mPlatform, mPlatformVersion, pluginID,
                                  pluginVersion, kDeviceID, mOptions.columns, mOptions.rows});
    std::vector<std::string> arguments =
        PluginLaunch::Arguments(std::to_string(mHost.Port()), mPluginUUID, info);

    mTranscript.Print(
        Transcript::kHost,
        "starts " + path + (wine.empty() ? "" : " through " + wine) + "\nin " + folder);
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += (commandLine.empty() ? "" : " ") + argument;
    }
    mTranscript.Print(Transcript::kHost, "with " + commandLine);
    // An empty mManifest tells Send to check nothing. Keeping one without readable actions would
    // leave nothing to judge the events by.
    mManifest.emplace(manifest);
    if (!mManifest->Readable()) {
        mTranscript.Print(Transcript::kHost, "no manifest.json with actions in " + folder +
                                                 ": the events are not checked against it");
        mManifest.reset();
    }

    ChildProcess::Options options;
    options.workingDirectory = folder;
    options.keepOutput = false;  // shown as it comes, never kept
    // Lines are printed as they arrive, and the stream they came from decides the name they appear
    // under.
    options.onLine = [this](ChildProcess::Stream stream, const std::string& line) {
        mTranscript.Print(stream == ChildProcess::Stream::Error ? Transcript::kPluginLog
                                                                : Transcript::kPluginOutput,
                          line);
    };
    try {
        // Under Wine the program started is wine itself, and the plugin's path becomes its first
        // argument. This happens after the command line was printed, which therefore shows the
        // plugin's own arguments only.
        if (!wine.empty()) {
            arguments.insert(arguments.begin(), path);
        }
        mPlugin = std::make_unique<ChildProcess>(wine.empty() ? path : wine, arguments, options);
    } catch (const std::system_error& error) {
        Problem(Transcript::kHost, std::string("cannot start the plugin: ") + error.what());
        return false;
    }
    return true;
}

// Waits in slices of kExitCheckInterval, so that a plugin that dies early is noticed within about
// 20 ms and not at the time-out. The first message decides: anything but a valid registration with
// this launch's UUID ends the wait with false.
bool HostSimulator::AwaitRegistration() {
    const auto deadline = std::chrono::steady_clock::now() + mOptions.timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto message = mHost.NextMessage(kExitCheckInterval)) {
            const std::string wrong =
                HostEvents::CheckRegistration(*message, PluginLaunch::kRegisterEvent, mPluginUUID);
            if (!wrong.empty()) {
                Problem(Transcript::kHost,
                        "the plugin's first message is no registration: " + wrong);
                return false;
            }
            mTranscript.Print(Transcript::kHost, "the plugin has registered");
            return true;
        }
        if (const auto status = mPlugin->WaitForExit(milliseconds(0))) {
            Problem(Transcript::kHost,
                    "the plugin " + DescribeStatus(*status) + " before it registered");
            // Keeps EndPlugin from reporting the same exit a second time.
            mExitReported = true;
            return false;
        }
    }
    Problem(Transcript::kHost, "the plugin did not register within " + Timeout());
    return false;
}

// Passes over lines that are no commands and stops at the first one after which the plugin is
// found to have gone.
void HostSimulator::Play(const CheckedScript& script) {
    for (const CheckedScript::Line& line : script.Lines()) {
        if (line.parsed.status == ScriptLine::Status::Command &&
            !Step(line.parsed.command, line.number)) {
            return;
        }
    }
}

void HostSimulator::Play(std::istream& typed) {
    std::string text;
    int number = 0;
    while (std::getline(typed, text)) {
        // Blank and malformed lines count too, so that the reported numbers are those of the lines
        // as typed.
        ++number;
        const ScriptLine line = ScriptParser::Parse(text);
        if (line.status == ScriptLine::Status::Malformed) {
            Problem(Transcript::kScript, "line " + std::to_string(number) + " skipped, " +
                                             CheckedScript::Mistake(line, text));
        } else if (line.status == ScriptLine::Status::Command && !Step(line.command, number)) {
            return;
        }
    }
    // The normal end of the input does not set bad(); only a real read error does.
    if (typed.bad()) {
        Problem(Transcript::kScript,
                "reading the script failed after line " + std::to_string(number));
    }
}

// The exit is looked for after the command, so it is put down to the line that was just carried
// out. False tells Play to stop.
bool HostSimulator::Step(const ScriptCommand& command, int line) {
    Execute(command, line);
    return !PluginExited(line);
}

// Asks without waiting whether the plugin has exited, and reports an exit nobody asked for. The
// line kept in mExitedAtLine answers later calls at once and makes Session return kPluginExited.
bool HostSimulator::PluginExited(int line) {
    if (mExitedAtLine > 0) {
        return true;
    }
    if (mClosed || mTerminated) {
        return false;  // the script has ended the session: the plugin is meant to go
    }
    const auto status = mPlugin->WaitForExit(milliseconds(0));
    if (!status) {
        return false;
    }
    mExitedAtLine = line;
    mExitReported = true;
    Problem(Transcript::kHost,
            "the plugin " + DescribeStatus(*status) + " at line " + std::to_string(line));
    return true;
}

// Waiting on the process cuts the pause short when the plugin dies. After a close or SIGTERM its
// exit is expected, so a plain sleep keeps the full length the script asked for.
void HostSimulator::Pause(milliseconds duration) {
    if (mClosed || mTerminated) {
        std::this_thread::sleep_for(duration);
    } else {
        mPlugin->WaitForExit(duration);  // ends early when the plugin exits: Step tells
    }
}

// Calls `next` in slices until it gives a text, the deadline passes or the plugin exits. With 50
// ms left, the slices are about 20, 20 and 10 ms. A deadline already past still allows one call
// with 0 ms, so that something already waiting is found. An empty result does not tell a time-out
// from an exit: callers look at mExitedAtLine for that.
std::optional<std::string> HostSimulator::Await(
    const std::function<std::optional<std::string>(milliseconds)>& next,
    std::chrono::steady_clock::time_point deadline, int line) {
    for (;;) {
        const auto left = std::max(
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()),
            milliseconds(0));
        if (auto text = next(std::min(left, kExitCheckInterval))) {
            return text;
        }
        if (left <= kExitCheckInterval || PluginExited(line)) {
            return std::nullopt;
        }
    }
}

void HostSimulator::Execute(const ScriptCommand& command, int line) {
    using Kind = ScriptCommand::Kind;
    switch (command.kind) {
        case Kind::Event:
        case Kind::Raw:
            return SendEvents(command, line);
        case Kind::Wait:
            mTranscript.Print(Transcript::kHost,
                              "waits " + std::to_string(command.milliseconds) + " ms");
            return Pause(milliseconds(command.milliseconds));
        case Kind::Close:
            mTranscript.Print(Transcript::kHost, "closes the connection: \"" + command.text + "\"");
            // Set whether or not a connection was open: from now on the plugin's exit is expected,
            // and EndPlugin does not close again.
            mClosed = true;
            if (!mHost.Close(websocketpp::close::status::normal, command.text)) {
                Problem(Transcript::kHost,
                        "line " + std::to_string(line) + ": no open connection to close");
            }
            return;
        case Kind::Drop:
            mTranscript.Print(Transcript::kHost, "drops the connection (no closing handshake)");
            mClosed = true;
            return mHost.Drop(false);
        case Kind::Terminate:
            mTranscript.Print(Transcript::kHost, "sends SIGTERM to the plugin");
            // Makes the exit expected, and lets EndPlugin accept a death by this signal.
            mTerminated = true;
            return mPlugin->Signal(SIGTERM);
        case Kind::ExpectDatagram:
            return ExpectDatagram(command, line);
        case Kind::ExpectMessage:
            return ExpectMessage(command, line);
        case Kind::ExpectCommand:
            return ExpectCommand(command, line);
    }
}

// Sends the frames of one command, from the script or from the page, where `line` is 0. mSending
// is held throughout, so that the frames of two commands never mix. mHostMutex is held only while
// the settings and events are read or changed, which leaves Answer free to work during the
// sending.
void HostSimulator::SendEvents(const ScriptCommand& command, int line) {
    // The script and a hand on the page send from different threads.
    std::lock_guard<std::mutex> sending(mSending);
    // Keep may change the command it is given, so it works on a copy and the script's own stays as
    // it was.
    ScriptCommand sent = command;
    std::string refusal;
    std::vector<std::string> frames;
    {
        std::lock_guard<std::mutex> lock(mHostMutex);
        if (command.event != nullptr) {
            refusal = command.event->Keep(mSettings, sent);
        }
        frames = EventFrames::Of(mEvents, sent).value_or(std::vector<std::string>{});
    }
    // A refusal is reported and counted, but the frames that were made are still sent.
    if (!refusal.empty()) {
        Problem(Transcript::kHost, Where(line) + ": " + refusal);
    }
    for (const std::string& frame : frames) {
        Send(frame, line);
    }
}

// Called for each message of the plugin, whether or not the script expects it. The settings are
// changed under mHostMutex, while reporting and sending follow after its release. A reply may hold
// a refusal, an answer, both or neither.
void HostSimulator::Answer(const std::string& message) {
    SettingsStore::Reply reply;
    {
        std::lock_guard<std::mutex> lock(mHostMutex);
        reply = mSettings.Take(message, mEvents);
    }
    if (!reply.refusal.empty()) {
        Problem(Transcript::kHost, reply.refusal);
    }
    // Once the host has begun to close, it answers no more, as a host going away would not.
    if (!reply.answer.empty() && mHost.Send(reply.answer)) {
        ++mEventsSent;
        mTranscript.Print(Transcript::kToPlugin, Labelled(reply.answer));
    }
}

// Takes messages until as many "showAlert" have come as there were presses, with one deadline for
// all of them. Falling short is only noted in the transcript and does not change the result.
void HostSimulator::AwaitAlerts(int presses) {
    const auto deadline = std::chrono::steady_clock::now() + mOptions.timeout;
    int alerts = 0;
    while (alerts < presses) {
        const auto message =
            Await([this](milliseconds limit) { return mHost.NextMessage(limit); }, deadline, 0);
        if (!message) {
            mTranscript.Print(Transcript::kHost, std::to_string(alerts) + " of " +
                                                     std::to_string(presses) + " alerts within " +
                                                     Timeout() + ": something may listen on " +
                                                     corvane::kCompanionAddress + ":" +
                                                     std::to_string(corvane::kCompanionPort));
            return;
        }
        if (HostEvents::EventName(*message) == "showAlert") {
            ++alerts;
        }
    }
}

// Warns, prints and then sends, so that the frame stands in the transcript before anything the
// plugin says in return. An undeclared event is sent all the same.
void HostSimulator::Send(const std::string& frame, int line) {
    if (mManifest) {
        Warn(mManifest->Undeclared(frame), line);
    }
    mTranscript.Print(Transcript::kToPlugin, Labelled(frame));
    if (mHost.Send(frame)) {
        ++mEventsSent;
        // The view takes in only frames that went out, so a key never appears on the page through
        // a frame the plugin was not sent.
        if (mView) {
            mView->FromHost(frame);
        }
    } else {
        Problem(Transcript::kHost, Where(line) + ": not sent, the connection is not open");
    }
}

// Takes exactly one datagram, the next in line, and compares it whole with the one built from the
// command. Unlike AwaitMessage it passes over nothing: a datagram that differs fails the line and
// is used up.
void HostSimulator::ExpectDatagram(const ScriptCommand& command, int line) {
    const std::string what =
        "line " + std::to_string(line) + ": expect datagram " + command.action + " " + command.text;
    if (!mCompanion) {
        Problem(Transcript::kScript,
                what + " failed: there is no companion (" +
                    (mOptions.companion ? mCompanionError : std::string("use --companion")) + ")");
        return;
    }
    const std::string expected = KeyDatagram::Of(command.action, command.text);
    const auto datagram = Await([this](milliseconds limit) { return mCompanion->Next(limit); },
                                std::chrono::steady_clock::now() + mOptions.timeout, line);
    if (!datagram) {
        // When the plugin has exited, PluginExited has already reported why nothing came; a second
        // problem would only repeat it.
        if (mExitedAtLine == 0) {
            Problem(Transcript::kScript, what + " failed: no datagram within " + Timeout());
        }
    } else if (const std::size_t lost = mCompanion->NotKeptBeforeLast(); lost > 0) {
        // With a gap before it, this datagram may not be the one that was due, so the gap is
        // reported and no comparison made. The shift by 20 turns bytes into MiB: 1048576 >> 20 is
        // 1.
        Problem(Transcript::kScript, what + " failed: " + std::to_string(lost) +
                                         " datagrams before it were not kept (" +
                                         std::to_string(CompanionMonitor::kKeptBytes >> 20) +
                                         " MiB of them waited for expectations)");
    } else if (*datagram != expected) {
        Problem(Transcript::kScript, what + " failed: the datagram differs from\n" + expected);
    } else {
        mTranscript.Print(Transcript::kScript, what + ": ok");
    }
}

// Looks for the text anywhere in the raw message, so spacing and the order of members matter,
// unlike in ExpectCommand.
void HostSimulator::ExpectMessage(const ScriptCommand& command, int line) {
    const std::string what = "line " + std::to_string(line) + ": expect " +
                             (command.absent ? "no " : "") + "message \"" + command.text + "\"";
    const auto matches = [&command](const std::string& message) {
        return message.find(command.text) != std::string::npos;
    };
    // An absence is watched for the time its own line gives; a presence gets the session's
    // time-out.
    if (command.absent) {
        return AwaitAbsence(what, matches, milliseconds(command.milliseconds), line);
    }
    AwaitMessage(what, matches, line);
}

// Compares by meaning through ExpectedCommand, whose description of the checked members also names
// the expectation in the transcript.
void HostSimulator::ExpectCommand(const ScriptCommand& command, int line) {
    const ExpectedCommand expected(command, mPluginUUID);
    const std::string what = "line " + std::to_string(line) + ": expect " +
                             (command.absent ? "no " : "") + expected.Describe();
    const auto matches = [&expected](const std::string& message) {
        return expected.Matches(message);
    };
    if (command.absent) {
        return AwaitAbsence(what, matches, milliseconds(command.milliseconds), line);
    }
    AwaitMessage(what, matches, line);
}

void HostSimulator::AwaitMessage(const std::string& what,
                                 const std::function<bool(const std::string&)>& matches, int line) {
    const auto deadline = std::chrono::steady_clock::now() + mOptions.timeout;
    for (;;) {
        const auto message =
            Await([this](milliseconds limit) { return mHost.NextMessage(limit); }, deadline, line);
        if (message && matches(*message)) {
            mTranscript.Print(Transcript::kScript, what + ": ok");
            return;
        }
        if (message) {
            PassOver(*message, line);
            continue;
        }
        // The exit itself has been reported as the problem.
        if (mExitedAtLine > 0) {
            return;
        }
        std::string failure = what + " failed: no such message within " + Timeout();
        // This counts the whole session's losses, not just those during this wait, so it is added
        // as a possible reason and not given as the cause.
        if (const std::size_t lost = mHost.MessagesNotKept(); lost > 0) {
            failure += "; " + std::to_string(lost) + " of the plugin's messages were not kept (" +
                       std::to_string(kKeptMessageBytes >> 20) +
                       " MiB of them waited for expectations)";
        }
        // Searches from the oldest, so the first match that was passed over is the one named.
        const auto earlier =
            std::find_if(mPassedOver.begin(), mPassedOver.end(),
                         [&matches](const PassedOver& passed) { return matches(passed.message); });
        if (earlier != mPassedOver.end()) {
            failure += "; it came earlier, before the expectation of line " +
                       std::to_string(earlier->line) + " matched, which passed over it:\n" +
                       Transcript::Shortened(earlier->message);
        }
        Problem(Transcript::kScript, failure);
        return;
    }
}

// Watches for a message that must not come during `window`. It peeks and takes nothing off the
// queue, so the messages seen here remain for later expectations. The index starts at 0: a
// matching message that was already waiting, not yet taken by an earlier line, fails the
// expectation as well.
void HostSimulator::AwaitAbsence(const std::string& what,
                                 const std::function<bool(const std::string&)>& matches,
                                 milliseconds window, int line) {
    const auto deadline = std::chrono::steady_clock::now() + window;
    // Only messages lost from here on can spoil this answer, so earlier losses are subtracted.
    const std::size_t lostBefore = mHost.MessagesNotKept();
    for (std::size_t index = 0;; ++index) {
        const auto message =
            Await([this, index](milliseconds limit) { return mHost.PeekMessage(index, limit); },
                  deadline, line);
        // A message that was not kept might have been the unwanted one, so its absence cannot be
        // confirmed.
        if (!message && mHost.MessagesNotKept() > lostBefore) {
            Problem(Transcript::kScript,
                    what + " within " + std::to_string(window.count()) +
                        " ms failed: " + std::to_string(mHost.MessagesNotKept() - lostBefore) +
                        " of the plugin's messages were not kept meanwhile (" +
                        std::to_string(kKeptMessageBytes >> 20) +
                        " MiB of them waited for expectations)");
            return;
        }
        if (!message) {
            // A window cut short by the plugin's exit is not called ok; that exit has been
            // reported.
            if (mExitedAtLine == 0) {
                mTranscript.Print(Transcript::kScript,
                                  what + " within " + std::to_string(window.count()) + " ms: ok");
            }
            return;
        }
        if (matches(*message)) {
            Problem(Transcript::kScript, what + " within " + std::to_string(window.count()) +
                                             " ms failed: it came:\n" +
                                             Transcript::Shortened(*message));
            return;
        }
    }
}

// Remembers a message with the line that skipped it, for the explanation in AwaitMessage.
// mPassedOverBytes is the sum of the sizes kept, so the loop ends at the latest when the list is
// empty: a message larger than the whole limit is itself dropped again.
void HostSimulator::PassOver(const std::string& message, int line) {
    mPassedOverBytes += message.size();
    mPassedOver.push_back({line, message});
    while (mPassedOverBytes > kPassedOverBytes) {
        mPassedOverBytes -= mPassedOver.front().message.size();
        mPassedOver.pop_front();
    }
}

void HostSimulator::Warn(const std::string& undeclared, int line) {
    // Once for each: a dial turned tick by tick would repeat it on every line.
    if (undeclared.empty() || !mWarnings.insert(undeclared).second) {
        return;
    }
    // Printed directly and not through Problem: a warning shows in the summary but leaves the
    // result as it is.
    mTranscript.Print(Transcript::kHost, "warning, " + Where(line) + ": " + undeclared +
                                             " (a host would not send it)");
}

// One call is enough to turn the result from kAllWell into kProblems, so notes that should not do
// so are printed directly.
void HostSimulator::Problem(const char* who, const std::string& text) {
    ++mProblems;
    mTranscript.Print(who, text);
}

// Brings the plugin to its end in growing steps: a closed connection or SIGTERM, a wait of one
// time-out, then SIGKILL and another wait. A plugin that has already gone skips all of these, and
// its status is judged at the end.
void HostSimulator::EndPlugin(bool registered) {
    auto status = mPlugin->WaitForExit(milliseconds(0));
    if (!status) {
        // An unregistered plugin may have no connection that could be closed, so it gets the
        // signal instead.
        if (!registered) {
            mTranscript.Print(Transcript::kHost, "sends SIGTERM to the plugin");
            mTerminated = true;
            mPlugin->Signal(SIGTERM);
        } else if (!mClosed && !mTerminated) {
            mTranscript.Print(Transcript::kHost, "closes the connection: \"end of script\"");
            mHost.Close(websocketpp::close::status::normal, "end of script");
        }
        // Also reached when the script itself closed, dropped or terminated: nothing further is
        // sent then, and the plugin just gets its time to leave.
        status = mPlugin->WaitForExit(mOptions.timeout);
    }
    if (!status) {
        Problem(Transcript::kHost, "the plugin did not exit within " + Timeout() + ": killed");
        mPlugin->Signal(SIGKILL);
        status = mPlugin->WaitForExit(mOptions.timeout);
    }
    // Every datagram sent before the exit is shown before the summary; a program that keeps
    // sending holds the end up for one time-out at most.
    if (mCompanion && !mCompanion->Stop(mOptions.timeout)) {
        mTranscript.Print(Transcript::kCompanion, "datagrams still arrive after " + Timeout() +
                                                      ": the later ones are not shown");
    }
    if (!status) {
        Problem(Transcript::kHost, "the plugin could not be stopped");
        return;
    }
    // The exit was already reported, at registration or at a script line, and must not count
    // twice.
    if (mExitReported) {
        return;
    }
    // A plugin that hosts end with SIGTERM may well die of it.
    const bool clean = *status == 0 || (mTerminated && *status == 128 + SIGTERM);
    const std::string text = "the plugin " + DescribeStatus(*status);
    // Status 143 is therefore clean only after this simulator sent SIGTERM; without that it counts
    // as a problem, like any other status but 0.
    if (clean) {
        mTranscript.Print(Transcript::kHost, text);
    } else {
        Problem(Transcript::kHost, text);
    }
}

// Datagrams are named only if a companion was listening, and problems and warnings only if there
// were some.
void HostSimulator::Summarize() {
    std::string summary = "events sent: " + std::to_string(mEventsSent) +
                          ", messages from the plugin: " + std::to_string(mMessages);
    if (mCompanion) {
        summary += ", datagrams at the companion: " + std::to_string(mDatagrams);
    }
    if (mProblems > 0) {
        summary += "; problems: " + std::to_string(mProblems);
    }
    if (!mWarnings.empty()) {
        summary += "; warnings: " + std::to_string(mWarnings.size()) +
                   " (events the plugin's manifest does not declare)";
    }
    // Asks for more than the result does: warnings alone leave the result at kAllWell, but keep
    // these words out.
    if (mProblems == 0 && mWarnings.empty()) {
        summary += "; all well";
    }
    mTranscript.Print(Transcript::kHost, summary);
}

std::string HostSimulator::Where(int line) {
    return line > 0 ? "line " + std::to_string(line) : std::string("by hand");
}

std::string HostSimulator::Timeout() const {
    return std::to_string(mOptions.timeout.count()) + " ms";
}

// The hand given here runs on the view's server thread, at the same time as the script. When the
// port cannot be opened, this counts as a problem, but the session goes on without a page.
void HostSimulator::ServeView() {
    try {
        const std::string address =
            mView->Serve([this](const ScriptCommand& command) { SendEvents(command, 0); });
        mTranscript.Print(Transcript::kHost, "shows the deck at " + address);
    } catch (const std::system_error& error) {
        Problem(Transcript::kHost, std::string("cannot serve the deck's view: ") + error.what());
    }
}

// Keeps the session open for presses on the page after the script. An End pressed while the script
// still ran ends the wait at once. The loop also ends when the plugin exits, and either way Stop
// makes the page's later presses have no effect.
void HostSimulator::AwaitViewEnd() {
    mTranscript.Print(Transcript::kHost,
                      "the script has run; the view takes presses until its End button ends "
                      "the session");
    // Emptying both queues in each round keeps them from filling up while no expectation takes
    // anything from them.
    while (!mView->WaitForEnd(kViewCheckInterval)) {
        // The page shows what the plugin sends: nothing here waits for it.
        while (mHost.NextMessage(std::chrono::milliseconds(0))) {
        }
        while (mCompanion && mCompanion->Next(std::chrono::milliseconds(0))) {
        }
        if (mPlugin->WaitForExit(std::chrono::milliseconds(0))) {
            mTranscript.Print(Transcript::kHost, "the plugin has gone: the session ends");
            break;
        }
    }
    mView->Stop();
}

// The constructor makes a view whenever a view file is asked for, so mView is set once this check
// has passed.
void HostSimulator::WriteViewFile() {
    if (mOptions.viewFile.empty()) {
        return;
    }
    const std::string error = mView->WriteFile(mOptions.viewFile);
    if (error.empty()) {
        mTranscript.Print(
            Transcript::kHost,
            "the deck at the end is drawn in " +
                std::filesystem::absolute(mOptions.viewFile).lexically_normal().string());
    } else {
        Problem(Transcript::kHost, "cannot write the deck's picture: " + error);
    }
}
