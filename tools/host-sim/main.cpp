#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "base/FileContent.h"
#include "base/LogEscaping.h"
#include "devkit/PluginLaunch.h"
#include "host-sim/CheckedScript.h"
#include "host-sim/EventFrames.h"
#include "host-sim/HostSimulator.h"
#include "host-sim/ManifestCheck.h"
#include "host-sim/ScriptParser.h"
#include "host-sim/SimOptions.h"

namespace {

// Also returned for a script that cannot be read; the usage text promises 2 for both.
constexpr int kUsageError = 2;

/// `text` with its control bytes escaped, for the terminal.
std::string Shown(const std::string& text) {
    std::string shown;
    LogEscaping::Append(shown, text);
    return shown;
}

/// Opens the script at `path`; explains on standard error why it cannot, a folder included.
bool OpenScript(const std::string& path, std::ifstream& file) {
    // A folder is looked for first because opening one for reading can succeed on some systems and
    // fail only at the first read. Setting `errno` by hand lets the message below serve both
    // cases. When `stat` itself fails, the open is still tried and supplies the reason.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
    } else {
        file.open(path);
        if (file) {
            return true;
        }
    }
    std::cerr << "corvane-host-sim: cannot read the script " << Shown(path) << ": "
              << std::strerror(errno) << "\n";
    return false;
}

/// The plugin folder of the executable at `path`.
std::string FolderOf(const std::string& path) {
    return PluginLaunch::PluginFolder(std::filesystem::absolute(path).lexically_normal());
}

/// The warnings of --check: each event of the script's lines that the manifest in `folder` does
/// not declare, as PATH:LINE: warning: WHAT; how many, or nothing when there is no manifest.
std::optional<int> Warnings(const CheckedScript& script, const std::string& name,
                            const std::string& folder) {
    const ManifestCheck manifest(FileContent::Read(folder + "/manifest.json").value_or(""));
    if (!manifest.Readable()) {
        std::cout << name << ": no manifest.json with actions in " << Shown(folder)
                  << ": the events are not checked against it\n";
        return std::nullopt;
    }
    HostEvents events(HostSimulator::kDeviceID);
    int warnings = 0;
    for (const CheckedScript::Line& line : script.Lines()) {
        if (line.parsed.status != ScriptLine::Status::Command) {
            continue;
        }
        for (const std::string& frame :
             EventFrames::Of(events, line.parsed.command).value_or(std::vector<std::string>{})) {
            const std::string undeclared = manifest.Undeclared(frame);
            if (!undeclared.empty()) {
                ++warnings;
                std::cout << name << ":" << line.number << ": warning: " << Shown(undeclared)
                          << "\n";
            }
        }
    }
    return warnings;
}

/// --check: lists every malformed line of the script as PATH:LINE: ERROR: TEXT, and every event
/// the manifest of the plugin `plugin` does not declare; `builtIn` when the plugin is the
/// default one, not named on the command line.
int Check(const std::string& path, const std::string& plugin, bool builtIn) {
    std::ifstream file;
    if (!OpenScript(path, file)) {
        return kUsageError;
    }
    const CheckedScript script(file);
    const std::string name = Shown(path);
    if (script.FailedAfter() >= 0) {
        std::cerr << "corvane-host-sim: reading the script " << name << " failed after line "
                  << script.FailedAfter() << "\n";
        return kUsageError;
    }
    const std::string folder = FolderOf(plugin);
    const std::optional<int> warnings = Warnings(script, name, folder);
    // Which manifest judged the events, so that a script for another plugin is not taken for
    // one checked against its own.
    std::string against;
    if (warnings) {
        const std::string manifest = Shown(folder) + "/manifest.json";
        against = *warnings == 0
                      ? "; every event declared in " + manifest
                      : "; " + std::to_string(*warnings) + (*warnings == 1 ? " event" : " events") +
                            " not declared in " + manifest;
        if (builtIn) {
            against +=
                " (corvane-remote's; name another executable after the script to check against its "
                "own)";
        }
    }
    int mistakes = 0;
    for (const CheckedScript::Line& line : script.Lines()) {
        if (line.parsed.status == ScriptLine::Status::Malformed) {
            ++mistakes;
            std::cout << name << ":" << line.number << ": "
                      << Shown(CheckedScript::Mistake(line.parsed, line.text)) << "\n";
        }
    }
    if (mistakes > 0) {
        std::cout << name << ": " << mistakes << (mistakes == 1 ? " line" : " lines")
                  << " would be skipped" << against << "\n";
        return 1;
    }
    std::cout << name << ": " << script.Commands() << " commands, every line well formed" << against
              << "\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A reader of our output that goes away (`| head`) must not kill us before the plugin ends.
    std::signal(SIGPIPE, SIG_IGN);
    SimOptions options;
    const std::string error = SimOptions::Parse({argv + 1, argv + argc}, options);
    if (!error.empty()) {
        std::cerr << "corvane-host-sim: " << error << "\nTry 'corvane-host-sim --help'.\n";
        return kUsageError;
    }
    if (options.help) {
        std::cout << SimOptions::Usage();
        return 0;
    }
    const bool builtIn = options.pluginPath.empty();
    if (builtIn) {
        options.pluginPath = CORVANE_PLUGIN_EXECUTABLE;
    }
    options.viewAssets = CORVANE_VIEW_ASSETS;
    if (!options.checkPath.empty()) {
        return Check(options.checkPath, options.pluginPath, builtIn);
    }
    // Only corvane-remote's presses bring datagrams to the companion, or alerts without one.
    options.remote = PluginLaunch::PluginIdentity(FolderOf(options.pluginPath), "").first ==
                     PluginLaunch::PluginIdentity(FolderOf(CORVANE_PLUGIN_EXECUTABLE), "").first;

    // A script file is read and checked whole before the plugin starts; typed lines run as they
    // come.
    std::optional<CheckedScript> script;
    if (!options.scriptPath.empty()) {
        std::ifstream file;
        if (!OpenScript(options.scriptPath, file)) {
            return kUsageError;
        }
        script.emplace(file);
    } else if (!options.pressActions.empty() || !options.dialSteps.empty() ||
               !options.hostSteps.empty()) {
        std::string lines;
        if (!options.pressActions.empty()) {
            for (const std::string& line : ScriptParser::PressScript(
                     options.pressActions, options.companion && options.remote)) {
                lines += line + "\n";
            }
        }
        if (!options.dialSteps.empty()) {
            for (const std::string& line :
                 ScriptParser::DialScript(options.dialSteps, options.companion)) {
                lines += line + "\n";
            }
        }
        for (const std::string& line : options.hostSteps) {
            lines += line + "\n";
        }
        std::istringstream pressed(lines);
        script.emplace(pressed);
    } else if (options.view) {
        std::istringstream none;  // the page is the input
        script.emplace(none);
    } else if (isatty(STDIN_FILENO)) {
        std::cerr << "corvane-host-sim: reading the script from standard input; "
                     "end it with Ctrl+D (--help lists the commands)\n";
    }

    utsname system{};
    uname(&system);
    HostSimulator simulator(options, CORVANE_HOST_PLATFORM, system.release, std::cout);
    return script ? simulator.Run(*script) : simulator.Run(std::cin);
}
