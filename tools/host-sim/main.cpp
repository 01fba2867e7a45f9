#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "HostSimulator.h"
#include "ScriptParser.h"
#include "SimOptions.h"

int main(int argc, char* argv[]) {
    // A reader of our output that goes away (`| head`) must not kill us before the plugin ends.
    std::signal(SIGPIPE, SIG_IGN);
    SimOptions options;
    const std::string error = SimOptions::Parse({argv + 1, argv + argc}, options);
    if (!error.empty()) {
        std::cerr << "corvane-host-sim: " << error << "\n\n" << SimOptions::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << SimOptions::Usage();
        return 0;
    }
    if (options.pluginPath.empty()) {
        options.pluginPath = CORVANE_PLUGIN_EXECUTABLE;
    }

    std::ifstream file;
    std::istringstream pressed;
    std::istream* script = &std::cin;
    if (!options.scriptPath.empty()) {
        file.open(options.scriptPath);
        if (!file) {
            std::cerr << "corvane-host-sim: cannot read the script " << options.scriptPath << ": "
                      << std::strerror(errno) << "\n";
            return 2;
        }
        script = &file;
    } else if (!options.pressActions.empty() || !options.dialSteps.empty()) {
        std::string lines;
        if (!options.pressActions.empty()) {
            for (const std::string& line :
                 ScriptParser::PressScript(options.pressActions, options.companion)) {
                lines += line + "\n";
            }
        }
        if (!options.dialSteps.empty()) {
            for (const std::string& line :
                 ScriptParser::DialScript(options.dialSteps, options.companion)) {
                lines += line + "\n";
            }
        }
        pressed.str(lines);
        script = &pressed;
    } else if (isatty(STDIN_FILENO)) {
        std::cerr << "corvane-host-sim: reading the script from standard input; "
                     "end it with Ctrl-D (--help lists the commands)\n";
    }

    utsname system{};
    uname(&system);
    HostSimulator simulator(options, CORVANE_HOST_PLATFORM, system.release, std::cout);
    return simulator.Run(*script);
}
