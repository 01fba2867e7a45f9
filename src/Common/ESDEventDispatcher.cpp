#include "Common/ESDEventDispatcher.h"

#include <optional>
#include <string_view>

#include "Common/ESDBasePlugin.h"
#include "connection/HandlerFailures.h"
#include "reading/ESDEventScanner.h"

namespace {

// Hosts before dialDown and dialUp send one event for both, with "pressed" telling which.
void DispatchDialPress(const std::string& action, const std::string& context, const json& payload,
                       const std::string& deviceID, ESDBasePlugin& plugin) {
    const auto pressed = payload.find("pressed");  // end() for a payload that is no object
    // Without a boolean there is no telling down from up, so neither handler runs; "pressed": 1 is
    // a number and is ignored too. The check also keeps get<bool>() below from raising a type
    // error.
    if (pressed == payload.end() || !pressed->is_boolean()) {
        return;
    }
    if (pressed->get<bool>()) {
        plugin.DialDownForAction(action, context, payload, deviceID);
    } else {
        plugin.DialUpForAction(action, context, payload, deviceID);
    }
}

// Events whose meaning is in their payload: a turn's ticks, a press's "pressed".
bool MeansItsPayload(std::string_view event) {
    return event == "dialRotate" || event == "dialPress";
}

// The fields of the message before, kept so that the next one's texts need no memory of their
// own, and emptied once handled (the objects, a large text) so that they hold nothing between
// messages. A handler that dispatches a message of its own gets fields of its own.
class KeptFields {
public:
    KeptFields() : mFields(sInUse ? mOwn.emplace() : sKept), mKept(!sInUse) { sInUse = true; }
    ~KeptFields() {
        mFields.Clear();
        sInUse = sInUse && !mKept;
    }
    KeptFields(const KeptFields&) = delete;
    KeptFields& operator=(const KeptFields&) = delete;

    ESDEventFields& Fields() { return mFields; }

private:
    inline static thread_local ESDEventFields sKept;
    inline static thread_local bool sInUse = false;
    std::optional<ESDEventFields> mOwn;  // built only for a message dispatched from a handler
    ESDEventFields& mFields;
    bool mKept;
};

// Reads `message` into `fields`, with a payload fit for the plugin.
void ReadFields(std::string_view message, const ESDBasePlugin& plugin, ESDEventFields& fields) {
    const bool readsObjects = plugin.ReadsEventObjects();
    ESDEventScanner::ReadInto(message, fields, readsObjects);
    if (!readsObjects && MeansItsPayload(fields.event)) {
        // Only the members that say what happened: the rest of the payload is never built.
        fields.payload = ESDEventScanner::ObjectMembers(fields.payloadText, {"ticks", "pressed"});
    }
}

void CallHandler(const ESDEventFields& fields, ESDBasePlugin& plugin) {
    // Compared as a view: inline, where the string's comparison with a C string is a call.
    const std::string_view event = fields.event;
    const std::string& action = fields.action;
    const std::string& context = fields.context;
    const std::string& deviceID = fields.device;
    const json& payload = fields.payload;

    if (event == "keyDown") {
        plugin.KeyDownForAction(action, context, payload, deviceID);
    } else if (event == "keyUp") {
        plugin.KeyUpForAction(action, context, payload, deviceID);
    } else if (event == "willAppear") {
        plugin.WillAppearForAction(action, context, payload, deviceID);
    } else if (event == "willDisappear") {
        plugin.WillDisappearForAction(action, context, payload, deviceID);
    } else if (event == "deviceDidConnect") {
        plugin.DeviceDidConnect(deviceID, fields.deviceInfo);
    } else if (event == "deviceDidDisconnect") {
        plugin.DeviceDidDisconnect(deviceID);
    } else if (event == "sendToPlugin") {
        plugin.SendToPlugin(action, context, payload, deviceID);
    } else if (event == "dialRotate") {
        plugin.DialRotateForAction(action, context, payload, deviceID);
    } else if (event == "dialDown") {
        plugin.DialDownForAction(action, context, payload, deviceID);
    } else if (event == "dialUp") {
        plugin.DialUpForAction(action, context, payload, deviceID);
    } else if (event == "dialPress") {
        DispatchDialPress(action, context, payload, deviceID, plugin);
    } else if (event == "touchTap") {
        plugin.TouchTapForAction(action, context, payload, deviceID);
    } else if (event == "didReceiveSettings") {
        plugin.DidReceiveSettingsForAction(action, context, payload, deviceID);
    } else if (event == "didReceiveGlobalSettings") {
        plugin.DidReceiveGlobalSettings(payload);
    } else if (event == "titleParametersDidChange") {
        plugin.TitleParametersDidChangeForAction(action, context, payload, deviceID);
    } else if (event == "propertyInspectorDidAppear") {
        plugin.PropertyInspectorDidAppearForAction(action, context, deviceID);
    } else if (event == "propertyInspectorDidDisappear") {
        plugin.PropertyInspectorDidDisappearForAction(action, context, deviceID);
    } else if (event == "applicationDidLaunch") {
        plugin.ApplicationDidLaunch(fields.application);
    } else if (event == "applicationDidTerminate") {
        plugin.ApplicationDidTerminate(fields.application);
    } else if (event == "systemDidWakeUp") {
        plugin.SystemDidWakeUp();
    } else if (event == "didReceiveDeepLink") {
        plugin.DidReceiveDeepLink(fields.url);
    }
}

}  // namespace

void ESDEventDispatcher::Dispatch(std::string_view message, ESDBasePlugin& plugin) {
    KeptFields kept;
    ReadFields(message, plugin, kept.Fields());
    CallHandler(kept.Fields(), plugin);
}

void ESDEventDispatcher::Dispatch(std::string_view message, ESDBasePlugin& plugin,
                                  HandlerFailures& failures) {
    KeptFields kept;
    const ESDEventFields& fields = kept.Fields();
    ReadFields(message, plugin, kept.Fields());
    failures.Run(fields.event, [&] { CallHandler(fields, plugin); });
}
