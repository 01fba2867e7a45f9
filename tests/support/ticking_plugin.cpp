// TickingPlugin as a plugin executable, for the tools' runs: its handler errors show in the
// simulator's transcript.
#include "process/PluginProcess.h"
#include "support/TickingPlugin.h"

int main(int argc, const char* argv[]) {
    return PluginProcess::Main(argc, argv, [] { return new TickingPlugin(); });
}
