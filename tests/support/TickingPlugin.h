#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "Common/ESDPlugin.h"

/// A plugin written all in its header, as an author may: it calls the connection's commands and
/// timers inline, through the light interface alone. It greets the host once registered; a
/// press of a key starts a timer tied to it that shows "tick 1" to "tick 3" and then ends; a
/// press of the action "throw" throws.
class TickingPlugin : public ESDPlugin {
public:
    void PluginDidRegister() override {
        ++registrations;
        Connection().SetTitle("registered", "plugin", 0);
    }

    void KeyDownForAction(const std::string& action, const std::string& context, const json&,
                          const std::string&) override {
        if (action == "throw") {
            throw std::runtime_error("no such " + context);
        }
        auto ticks = std::make_shared<int>(0);
        auto timer = std::make_shared<ESDPluginConnection::TimerID>(0);
        *timer = Connection().StartRepeatingTimer(
            std::chrono::milliseconds(1),
            [this, context, ticks, timer] {
                Connection().SetTitle("tick " + std::to_string(++*ticks), context, 0);
                if (*ticks == 3) {
                    Connection().CancelTimer(*timer);
                }
            },
            context);
    }

    /// A key that goes takes its timers with it.
    void WillDisappearForAction(const std::string&, const std::string& context, const json&,
                                const std::string&) override {
        Connection().CancelTimers(context);
    }

    int registrations = 0;
};
