#include <csignal>
#include <exception>
#include <memory>

#include "../CorvaneConfig.h"
#include "../CorvaneRemotePlugin.h"
#include "ESDConnectionManager.h"
#include "ESDLocalizer.h"
#include "LaunchArguments.h"
#include "Logger.h"

namespace {

int RunPlugin(int argc, const char* argv[]) {
    LaunchArguments arguments;
    const std::string rejection = LaunchArguments::Parse(argc, argv, arguments);
    if (!rejection.empty()) {
        Logger::Log("%s", rejection.c_str());
        return 1;
    }
    // Created once and never destroyed: they live as long as the process.
    auto* plugin = new CorvaneRemotePlugin();
    const std::string language = LaunchArguments::LanguageFromInfo(arguments.info);
    ESDLocalizer::Initialize(language);
    auto* connectionManager = new ESDConnectionManager(
        arguments.port, arguments.pluginUUID, arguments.registerEvent, arguments.info, plugin);
    connectionManager->Run();
    return 0;
}

}  // namespace

int main(int argc, const char* argv[]) {
    // A log reader or peer that goes away must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 1;
    try {
        status = RunPlugin(argc, argv);
    } catch (const std::exception& exception) {
        Logger::Log("Start-up failed: %s\n", exception.what());
    }
    Logger::Instance().Flush(std::chrono::milliseconds(corvane::kLogFlushMilliseconds));
    return status;
}
