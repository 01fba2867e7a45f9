/*
 * Maps one script command to the event frames a host would send for it. Each kind picks a builder
 * of HostEvents and passes on the fields of the command that the event needs; the caller sends the
 * returned frames in order. An empty optional marks a command that sends no event.
 */
#include "EventFrames.h"

std::optional<std::vector<std::string>> EventFrames::Of(HostEvents& events,
                                                        const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    using Frames = std::vector<std::string>;
    const std::string& action = command.action;
    const std::string& context = command.context;
    switch (command.kind) {
        case Kind::Appear:
            return Frames{events.KeyEvent("willAppear", action, context)};
        case Kind::Disappear:
            return Frames{events.KeyEvent("willDisappear", action, context)};
        case Kind::Down:
            return Frames{events.KeyEvent("keyDown", action, context)};
        case Kind::Up:
            return Frames{events.KeyEvent("keyUp", action, context)};
        case Kind::Press:
            // A braced list is evaluated from left to right, so the down event is built before the
            // up event even if building one changes the state of `events`.
            return Frames{events.KeyEvent("keyDown", action, context),
                          events.KeyEvent("keyUp", action, context)};
        case Kind::Connect:
            return Frames{events.DeviceDidConnect(command.device)};
        case Kind::Disconnect:
            return Frames{events.DeviceDidDisconnect(command.device)};
        case Kind::Send:
            return Frames{events.SendToPlugin(action, context, command.text)};
        case Kind::DialAppear:
            // Keys and dials share the names of the appear and disappear events; the builder makes
            // the difference, so a dial must not go through KeyEvent.
            return Frames{events.DialEvent("willAppear", action, context)};
        case Kind::DialDisappear:
            return Frames{events.DialEvent("willDisappear", action, context)};
        case Kind::Turn:
            return Frames{events.DialRotate(action, context, command.ticks)};
        case Kind::DialDown:
            return Frames{events.DialEvent("dialDown", action, context)};
        case Kind::DialUp:
            return Frames{events.DialEvent("dialUp", action, context)};
        case Kind::Push:
            return Frames{events.DialEvent("dialDown", action, context),
                          events.DialEvent("dialUp", action, context)};
        case Kind::Tap:
            return Frames{events.TouchTap(action, context)};
        case Kind::Settings:
            return Frames{events.DidReceiveSettings(action, context, command.text)};
        case Kind::GlobalSettings:
            // Built by a static function, like the application, wake and deep link events below:
            // these name no action or context and leave `events` untouched.
            return Frames{HostEvents::DidReceiveGlobalSettings(command.text)};
        case Kind::TitleChanged:
            return Frames{events.TitleParametersDidChange(action, context, command.text)};
        case Kind::InspectorAppear:
            return Frames{
                events.PropertyInspectorEvent("propertyInspectorDidAppear", action, context)};
        case Kind::InspectorDisappear:
            return Frames{
                events.PropertyInspectorEvent("propertyInspectorDidDisappear", action, context)};
        case Kind::AppLaunch:
            return Frames{HostEvents::ApplicationEvent("applicationDidLaunch", command.text)};
        case Kind::AppTerminate:
            return Frames{HostEvents::ApplicationEvent("applicationDidTerminate", command.text)};
        case Kind::Wake:
            return Frames{HostEvents::SystemDidWakeUp()};
        case Kind::DeepLink:
            return Frames{HostEvents::DidReceiveDeepLink(command.text)};
        case Kind::Raw:
            // Passed on unchanged, so a script can also send text that no builder would produce.
            return Frames{command.text};
        // These kinds are listed rather than covered by a default, so a compiler that warns about
        // unhandled enumerators points here when a kind is added.
        case Kind::Wait:
        case Kind::Close:
        case Kind::Drop:
        case Kind::Terminate:
        case Kind::ExpectDatagram:
        case Kind::ExpectMessage:
        case Kind::ExpectCommand:
            break;
    }
    return std::nullopt;
}
