#include "instructions/InstructionCount.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "BenchEvent.h"
#include "base/FileContent.h"
#include "devkit/ChildProcess.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/HostServer.h"
#include "devkit/PluginLaunch.h"
#include "remote/RemoteConfig.h"

namespace {

using std::chrono::milliseconds;

// Under valgrind everything is some fifty times slower than natively.
constexpr milliseconds kRegistrationWait(60000);
constexpr milliseconds kEventWait(10000);
constexpr milliseconds kFloodIdleLimit(20000);
constexpr milliseconds kExitWait(120000);
constexpr int kCompanionBuffer = 64 << 20;

// The value after `label` on the line that starts with it, or 0.
std::uint64_t NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t line = text.rfind("\n" + label);
    if (line == std::string::npos) {
        return 0;
    }
    return std::stoull(text.substr(line + 1 + label.size()));
}

}  // namespace

InstructionCount::InstructionCount(std::string valgrind, std::string outputFolder)
    : mValgrind(std::move(valgrind)), mOutputFolder(std::move(outputFolder)) {}

std::uint64_t InstructionCount::TotalOf(const std::string& callgrindOutput) {
    const std::string text = "\n" + callgrindOutput;
    const std::uint64_t totals = NumberAfter(text, "totals:");
    return totals != 0 ? totals : NumberAfter(text, "summary:");
}

InstructionCount::Count InstructionCount::Run(const Subject& subject, Mode mode,
                                              std::size_t events) {
    const std::string name = mOutputFolder + "/" + subject.name + "-" + std::to_string(++mRuns);
    std::unique_ptr<DatagramReceiver> companion;
    if (mode != Mode::NobodyListening) {
        companion = std::make_unique<DatagramReceiver>(corvane::kCompanionPort, kCompanionBuffer);
    }
    // Seen on the server's thread, read once the subject has exited.
    std::atomic<std::size_t> alerts{0};
    HostServer host([&alerts](const std::string& message) {
        if (message.find(R"("event":"showAlert")") != std::string::npos) {
            ++alerts;
        }
    });
    std::vector<std::string> arguments = {"--tool=callgrind",
                                          "--callgrind-out-file=" + name + ".out", subject.path};
    arguments.insert(arguments.end(), subject.leading.begin(), subject.leading.end());
    for (const std::string& parameter :
         PluginLaunch::Arguments(std::to_string(host.Port()), bench::kPluginUUID)) {
        arguments.push_back(parameter);
    }
    ChildProcess::Options options;
    options.outputPath = name + ".log";
    ChildProcess plugin(mValgrind, arguments, options);
    if (host.NextMessage(kRegistrationWait) != std::string(bench::kRegistration)) {
        throw std::runtime_error(subject.name + " did not register; see " + options.outputPath);
    }

    const std::vector<std::string>& frames = bench::FourKeysFrames();
    if (mode == Mode::Flood) {
        std::vector<std::string> flood;
        flood.reserve(events);
        for (std::size_t index = 0; index < events; ++index) {
            flood.push_back(frames[index % frames.size()]);
        }
        host.SendTogether(flood);
        const std::size_t arrived =
            companion->ReceiveBurst(events, kFloodIdleLimit, [](std::string_view) {});
        if (arrived != events) {
            throw std::runtime_error(subject.name + ": " + std::to_string(arrived) + " of " +
                                     std::to_string(events) + " datagrams arrived");
        }
    }
    for (std::size_t index = 0; mode != Mode::Flood && index < events; ++index) {
        host.Send(frames[index % frames.size()]);
        bool handled = true;
        if (mode != Mode::OneAtATime) {
            host.SendPings(1, std::to_string(index));
            handled = host.WaitForPong(std::to_string(index), kEventWait);
        }
        if (handled && companion != nullptr) {
            handled = companion->Receive(kEventWait).has_value();
        }
        if (!handled) {
            throw std::runtime_error(subject.name + " did not handle event " +
                                     std::to_string(index) + "; see " + options.outputPath);
        }
    }

    host.Close(websocketpp::close::status::normal, "");
    if (plugin.WaitForExit(kExitWait) != 0) {
        throw std::runtime_error(subject.name + " did not exit with 0; see " + options.outputPath);
    }
    // Every frame the subject sent has been seen once the server has seen the connection end.
    if (!host.WaitForDisconnect(kExitWait)) {
        throw std::runtime_error(subject.name + ": the host did not see the connection end");
    }
    const std::uint64_t total = TotalOf(FileContent::Read(name + ".out").value_or(""));
    if (total == 0) {
        throw std::runtime_error("no instruction count in " + name + ".out");
    }
    return {static_cast<double>(total), static_cast<double>(alerts.load())};
}

InstructionCount::Count InstructionCount::PerEvent(const Subject& subject, Mode mode,
                                                   std::size_t small, std::size_t large) {
    const Count few = Run(subject, mode, small);
    const Count many = Run(subject, mode, large);
    const auto events = static_cast<double>(large - small);
    return {(many.instructions - few.instructions) / events, (many.alerts - few.alerts) / events};
}
