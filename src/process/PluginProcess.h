#pragma once

#include <functional>

class ESDBasePlugin;

/// The life of a plugin's process, the same for every plugin: the host's command line checked,
/// the plugin created, the localized strings loaded, the connection to the host run until it
/// ends.
class PluginProcess {
public:
    /// What `main` returns for the plugin that `createPlugin` makes with `new`: 1 when the
    /// command line is rejected or start-up fails, 0 once the connection to the host has ended.
    static int Main(int argc, const char* argv[],
                    const std::function<ESDBasePlugin*()>& createPlugin);
};
