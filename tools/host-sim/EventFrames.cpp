#include "EventFrames.h"

std::optional<std::vector<std::string>> EventFrames::Of(HostEvents& events,
                                                        const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    using Frames = std::vector<std::string>;
    const std::string& action = command.action;
    const std::string& context = command.context;
    const json settings = CarriesSettings(command.kind) && !command.text.empty()
                              ? json::parse(command.text)
                              : json::object();
    switch (command.kind) {
        case Kind::Appear:
            return Frames{events.KeyEvent("willAppear", action, context, settings)};
        case Kind::Disappear:
            return Frames{events.KeyEvent("willDisappear", action, context, settings)};
        case Kind::Down:
            return Frames{events.KeyEvent("keyDown", action, context, settings)};
        case Kind::Up:
            return Frames{events.KeyEvent("keyUp", action, context, settings)};
        case Kind::Press:
            return Frames{events.KeyEvent("keyDown", action, context, settings),
                          events.KeyEvent("keyUp", action, context, settings)};
        case Kind::Connect:
            return Frames{events.DeviceDidConnect(command.device)};
        case Kind::Disconnect:
            return Frames{events.DeviceDidDisconnect(command.device)};
        case Kind::Send:
            return Frames{events.SendToPlugin(action, context, command.text)};
        case Kind::DialAppear:
            return Frames{
                events.DialEvent("willAppear", action, context, json::object(), settings)};
        case Kind::DialDisappear:
            return Frames{
                events.DialEvent("willDisappear", action, context, json::object(), settings)};
        case Kind::Turn:
            return Frames{events.DialRotate(action, context, command.ticks, settings)};
        case Kind::DialDown:
            return Frames{events.DialEvent("dialDown", action, context, json::object(), settings)};
        case Kind::DialUp:
            return Frames{events.DialEvent("dialUp", action, context, json::object(), settings)};
        case Kind::Push:
            return Frames{events.DialEvent("dialDown", action, context, json::object(), settings),
                          events.DialEvent("dialUp", action, context, json::object(), settings)};
        case Kind::Tap:
            return Frames{events.TouchTap(action, context, settings)};
        case Kind::Settings:
            return Frames{events.DidReceiveSettings(action, context, command.text)};
        case Kind::GlobalSettings:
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
            return Frames{command.text};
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

bool EventFrames::CarriesSettings(ScriptCommand::Kind kind) {
    using Kind = ScriptCommand::Kind;
    switch (kind) {
        case Kind::Appear:
        case Kind::Disappear:
        case Kind::Down:
        case Kind::Up:
        case Kind::Press:
        case Kind::DialAppear:
        case Kind::DialDisappear:
        case Kind::Turn:
        case Kind::DialDown:
        case Kind::DialUp:
        case Kind::Push:
        case Kind::Tap:
            return true;
        default:
            return false;
    }
}
