/*
 * Runs the counter plugin through PluginProcess::Main, which gets a factory for it.
 */
#include "CounterPlugin.h"
#include "process/PluginProcess.h"

int main(int argc, const char* argv[]) {
    return PluginProcess::Main(argc, argv, [] { return new CounterPlugin(); });
}
