#include "Common/PluginProcess.h"
#include "CounterPlugin.h"

int main(int argc, const char* argv[]) {
    return PluginProcess::Main(argc, argv, [] { return new CounterPlugin(); });
}
