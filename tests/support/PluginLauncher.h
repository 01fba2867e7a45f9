#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

/// Whether CORVANE_TEST_LAUNCHER names a program that starts the programs under test.
inline bool LaunchedThroughAnotherProgram() {
    const char* launcher = std::getenv("CORVANE_TEST_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

/// Starts a program under test: `builtPath`, or the build named by the environment variable
/// `pathVariable`. When CORVANE_TEST_LAUNCHER holds the absolute path of a program (such as
/// Wine for a Windows build), that program starts it.
inline std::unique_ptr<ChildProcess> LaunchProgram(const char* pathVariable,
                                                   const std::string& builtPath,
                                                   std::vector<std::string> arguments,
                                                   const ChildProcess::Options& options = {}) {
    const char* other = std::getenv(pathVariable);
    std::string path = other != nullptr && *other != '\0' ? other : builtPath;
    if (LaunchedThroughAnotherProgram()) {
        arguments.insert(arguments.begin(), path);
        path = std::getenv("CORVANE_TEST_LAUNCHER");
    }
    return std::make_unique<ChildProcess>(path, arguments, options);
}

/// Starts the plugin executable: CORVANE_REMOTE_PATH, or the one CORVANE_TEST_PLUGIN names.
inline std::unique_ptr<ChildProcess> LaunchPlugin(std::vector<std::string> arguments,
                                                  const ChildProcess::Options& options = {}) {
    return LaunchProgram("CORVANE_TEST_PLUGIN", CORVANE_REMOTE_PATH, std::move(arguments), options);
}
