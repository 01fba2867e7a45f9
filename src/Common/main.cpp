/*
 * Starts the plugin through PluginProcess::Main, passing a factory for its object.
 */
#include "Common/PluginProcess.h"
#include "CorvaneRemotePlugin.h"

int main(int argc, const char* argv[]) {
    return PluginProcess::Main(argc, argv, [] { return new CorvaneRemotePlugin(); });
}
