// A plugin of one key that answers each press with the host's check mark.
#include <string>

#include "Common/ESDBasePlugin.h"
#include "Common/ESDConnectionManager.h"
#include "process/PluginProcess.h"

// Handles a single event, the key press, by passing its context on to the connection manager, and
// leaves the other handlers empty; main supplies a factory for the plugin, not a finished object.
class HelloPlugin : public ESDBasePlugin {
public:
    void KeyDownForAction(const std::string&, const std::string& context, const json&,
                          const std::string&) override {
        // The action is not checked, so a press of any action gets the same answer, addressed by
        // the context it came with.
        mConnectionManager->ShowOKForContext(context);
    }
    void KeyUpForAction(const std::string&, const std::string&, const json&,
                        const std::string&) override {}
    void WillAppearForAction(const std::string&, const std::string&, const json&,
                             const std::string&) override {}
    void WillDisappearForAction(const std::string&, const std::string&, const json&,
                                const std::string&) override {}
    void DeviceDidConnect(const std::string&, const json&) override {}
    void DeviceDidDisconnect(const std::string&) override {}
    void SendToPlugin(const std::string&, const std::string&, const json&,
                      const std::string&) override {}
};

int main(int argc, const char* argv[]) {
    // The plugin is constructed only when the lambda is called, and main keeps no pointer to it;
    // the result of Main becomes the exit status.
    return PluginProcess::Main(argc, argv, [] { return new HelloPlugin(); });
}
