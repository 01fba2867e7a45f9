#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "devkit/HostEvents.h"

/// The host simulator's command line.
class SimOptions {
public:
    std::string pluginPath;                 ///< the plugin executable; empty: the built one
    std::string scriptPath;                 ///< --script FILE
    std::string checkPath;                  ///< --check FILE: only read the script in FILE
    std::vector<std::string> pressActions;  ///< --press ACTION, in order
    std::vector<std::string> dialSteps;     ///< --turn TICKS, --push, --tap, in order:
                                            ///< "turn TICKS", "push", "tap"
    std::vector<std::string> hostSteps;     ///< --wake, --deep-link URL, in order: their
                                            ///< script lines
    bool companion = false;                 ///< --companion: watch the companion's port
    bool view = false;                      ///< --view: serve the deck as a page
    std::string viewFile;                   ///< --view-file FILE: the deck's end, as HTML
    std::string viewAssets;                 ///< the view page's own files (set by main)
    int columns = HostEvents::kColumns;     ///< --deck COLUMNSxROWS: the device's keys
    int rows = HostEvents::kRows;
    std::string language = "en";              ///< --language
    std::chrono::milliseconds timeout{5000};  ///< --timeout MS: every bounded wait
    bool help = false;                        ///< --help
    bool remote = true;  ///< the plugin is corvane-remote: its presses bring datagrams, or
                         ///< alerts when no companion listens (not an option: from its folder)

    /// Reads the arguments (without the program name) into `options`; returns what is wrong
    /// with them, or the empty string.
    static std::string Parse(const std::vector<std::string>& arguments, SimOptions& options);

    /// The usage text.
    static std::string Usage();
};
