#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <memory>

#include "Common/ESDConnectionManager.h"
#include "Common/ESDLocalizer.h"
#include "Common/LaunchArguments.h"
#include "Common/Logger.h"
#include "CorvaneConfig.h"
#include "CorvaneRemotePlugin.h"

namespace {

int RunPlugin(int argc, const char* argv[]) {
    LaunchArguments arguments;
    const std::string rejection = LaunchArguments::Parse(argc, argv, arguments);
    if (!rejection.empty()) {
        Logger::Log("%s", rejection.c_str());
        return 1;
    }
    // Created once and never destroyed: they live as long as the process, and stay reachable
    // from here so that leak checkers do not count them as lost.
    static CorvaneRemotePlugin* plugin = nullptr;
    static ESDConnectionManager* connectionManager = nullptr;
    plugin = new CorvaneRemotePlugin();
    const std::string language = LaunchArguments::LanguageFromInfo(arguments.info);
    ESDLocalizer::Initialize(language);
    connectionManager = new ESDConnectionManager(arguments.port, arguments.pluginUUID,
                                                 arguments.registerEvent, arguments.info, plugin);
    connectionManager->Run();
    return 0;
}

// A host may start us with standard output or error closed: the next socket would then take
// descriptor 1 or 2 and receive our log lines. /dev/null takes their place instead.
void KeepStandardDescriptorsOpen() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && open("/dev/null", O_RDWR) != descriptor) {
            return;
        }
    }
}

}  // namespace

int main(int argc, const char* argv[]) {
    KeepStandardDescriptorsOpen();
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
