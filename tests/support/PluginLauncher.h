#pragma once

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ChildProcess.h"

/// Whether CORVANE_TEST_LAUNCHER names a program that starts the programs under test.
inline bool LaunchedThroughAnotherProgram() {
    const char* launcher = std::getenv("CORVANE_TEST_LAUNCHER");
    return launcher != nullptr && *launcher != '\0';
}

/// Starts a program under test: `builtPath`, or the build named by the environment variable
/// `pathVariable`. When CORVANE_TEST_LAUNCHER holds the absolute path of a program (such as
/// Wine for a Windows build), that program starts it.
///
/// The launcher itself needs its standard output and error, so `closeOutput` cannot be passed
/// on to it: CORVANE_TEST_WITHOUT_HANDLES then names a program of the target platform that
/// starts the program under test without standard handles.
inline std::unique_ptr<ChildProcess> LaunchProgram(const char* pathVariable,
                                                   const std::string& builtPath,
                                                   std::vector<std::string> arguments,
                                                   ChildProcess::Options options = {}) {
    const char* other = std::getenv(pathVariable);
    std::string path = other != nullptr && *other != '\0' ? other : builtPath;
    if (LaunchedThroughAnotherProgram()) {
        arguments.insert(arguments.begin(), path);
        if (options.closeOutput) {
            const char* withoutHandles = std::getenv("CORVANE_TEST_WITHOUT_HANDLES");
            if (withoutHandles == nullptr || *withoutHandles == '\0') {
                throw std::runtime_error(
                    "closed output through a launcher needs "
                    "CORVANE_TEST_WITHOUT_HANDLES");
            }
            arguments.insert(arguments.begin(), withoutHandles);
            options.closeOutput = false;
        }
        path = std::getenv("CORVANE_TEST_LAUNCHER");
    }
    return std::make_unique<ChildProcess>(path, arguments, options);
}

/// Starts the plugin executable: CORVANE_REMOTE_PATH, or the one CORVANE_TEST_PLUGIN names.
inline std::unique_ptr<ChildProcess> LaunchPlugin(std::vector<std::string> arguments,
                                                  const ChildProcess::Options& options = {}) {
    return LaunchProgram("CORVANE_TEST_PLUGIN", CORVANE_REMOTE_PATH, std::move(arguments), options);
}
