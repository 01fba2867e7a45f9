#include "process/PluginProcess.h"

#include <cstddef>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Common/ESDConnectionManager.h"
#include "Common/ESDLocalizer.h"
#include "logging/LogConfig.h"
#include "logging/Logger.h"
#include "platform/ProcessPlatform.h"
#include "process/LaunchArguments.h"
#include "process/ProcessConfig.h"

namespace {

/// `startedByHand` is set when the command line has another length than the host's.
int RunPlugin(int argc, const char* argv[], const std::function<ESDBasePlugin*()>& createPlugin,
              bool& startedByHand) {
    const std::vector<std::string> texts = ProcessPlatform::Arguments(argc, argv);
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
    }
    LaunchArguments arguments;
    const std::string rejection =
        LaunchArguments::Parse(static_cast<int>(pointers.size()), pointers.data(), arguments);
    if (!rejection.empty()) {
        Logger::Instance().Write(rejection);
        startedByHand = pointers.size() != static_cast<std::size_t>(corvane::kLaunchArgumentCount);
        return 1;
    }
    // Created once and never destroyed: they live as long as the process, and stay reachable
    // from here so that leak checkers do not count them as lost.
    static ESDBasePlugin* plugin = nullptr;
    static ESDConnectionManager* connectionManager = nullptr;
    plugin = createPlugin();
    const std::string language = LaunchArguments::LanguageFromInfo(arguments.info);
    ESDLocalizer::Initialize(language);
    connectionManager = new ESDConnectionManager(arguments.port, arguments.pluginUUID,
                                                 arguments.registerEvent, arguments.info, plugin);
    connectionManager->Run();
    return 0;
}

}  // namespace

int PluginProcess::Main(int argc, const char* argv[],
                        const std::function<ESDBasePlugin*()>& createPlugin) {
    // First of all: a request to end that comes before the event loop watches for it must wait
    // for the loop, not kill the process.
    ProcessPlatform::HoldTerminationSignals();
    ProcessPlatform::Prepare();
    int status = 1;
    bool startedByHand = false;
    try {
        status = RunPlugin(argc, argv, createPlugin, startedByHand);
    } catch (const std::exception& exception) {
        Logger::Log("Start-up failed: %s\n", exception.what());
    }
    Logger::Instance().Flush(std::chrono::milliseconds(corvane::kLogFlushMilliseconds));
    if (startedByHand) {
        // For the person at the terminal only, after the log line: not a line of the log.
        std::cerr << corvane::kStartedByHandHint << std::flush;
    }
    return status;
}
