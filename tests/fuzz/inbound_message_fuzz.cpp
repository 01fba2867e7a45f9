#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDEventDispatcher.h"
#include "Common/ESDEventScanner.h"
#include "CorvaneRemotePlugin.h"
#include "DatagramReceiver.h"
#include "FuzzCheck.h"
#include "KeyDatagram.h"

// One text message from the host, through parsing and dispatch into the real plugin, whose
// datagrams go to a receiver of our own. Besides what the sanitizers catch: only the JSON
// library's errors for text that is not JSON (a syntax error, a number too large) and the
// nesting limit leave the dispatcher; the quick reader of plain messages reads what the parser
// reads; a key event gives exactly its datagram, an event of the volume dial exactly the key
// datagrams it stands for, and anything else none; the shown contexts follow willAppear and
// willDisappear.

namespace {

struct Harness {
    DatagramReceiver companion{0};
    CorvaneRemotePlugin plugin{companion.Port()};
};

Harness& TheHarness() {
    static Harness* harness = new Harness();
    return *harness;
}

enum class Outcome { Handled, NotJson, TooDeep };

Outcome Dispatch(const std::string& message, CorvaneRemotePlugin& plugin) {
    try {
        ESDEventDispatcher::Dispatch(message, plugin);
        return Outcome::Handled;
    } catch (const std::length_error&) {
        return Outcome::TooDeep;
    } catch (const json::exception&) {
        return Outcome::NotJson;
    }
}

// When the quick reader takes the message, the general parser must take it too and read the
// same fields.
void CheckQuickReader(const std::string& message) {
    ESDEventFields quick;
    if (!ESDEventScanner::Scan(message, quick)) {
        return;
    }
    const ESDEventFields parsed = ESDEventScanner::Parse(message);
    FuzzCheck(quick.event == parsed.event && quick.context == parsed.context &&
                  quick.action == parsed.action && quick.device == parsed.device &&
                  quick.payload == parsed.payload && quick.deviceInfo == parsed.deviceInfo,
              "the quick reader reads what the parser reads");
}

void AddPresses(std::vector<std::string>& datagrams, const std::string& action, long long count) {
    for (long long press = 0; press < count; ++press) {
        datagrams.push_back(KeyDatagram::Of(action, "keyDown"));
        datagrams.push_back(KeyDatagram::Of(action, "keyUp"));
    }
}

// The datagrams the message stands for, read from the JSON value by rules of its own: a key
// event gives its own; the volume dial's turn one press of volume-up or volume-down per tick
// (at most 50; ticks a 32-bit integer), its push and release mute's, its tap one press of play.
std::vector<std::string> ExpectedDatagrams(const json& reading) {
    const std::string event = EPLJSONUtils::GetStringByName(reading, "event");
    const std::string action = EPLJSONUtils::GetStringByName(reading, "action");
    if (event == "keyDown" || event == "keyUp") {
        return {KeyDatagram::Of(action, event)};
    }
    std::vector<std::string> datagrams;
    if (action != "com.corvane.remote.volume") {
        return datagrams;
    }
    json payload;
    EPLJSONUtils::GetObjectByName(reading, "payload", payload);
    const json ticks = payload.is_object() ? payload.value("ticks", json()) : json();
    const json pressed = payload.is_object() ? payload.value("pressed", json()) : json();
    if (event == "dialRotate" && ticks.is_number_integer()) {
        const bool fits = ticks.is_number_unsigned()
                              ? ticks.get<std::uint64_t>() <= 2147483647U
                              : ticks.get<std::int64_t>() >= -2147483648LL &&
                                    ticks.get<std::int64_t>() <= 2147483647LL;
        if (fits) {
            const long long count = ticks.get<std::int64_t>();
            AddPresses(
                datagrams,
                count < 0 ? "com.corvane.remote.volume-down" : "com.corvane.remote.volume-up",
                std::min(count < 0 ? -count : count, 50LL));
        }
    }
    if (event == "dialDown" || (event == "dialPress" && pressed == true)) {
        datagrams.push_back(KeyDatagram::Of("com.corvane.remote.mute", "keyDown"));
    }
    if (event == "dialUp" || (event == "dialPress" && pressed == false)) {
        datagrams.push_back(KeyDatagram::Of("com.corvane.remote.mute", "keyUp"));
    }
    if (event == "touchTap") {
        AddPresses(datagrams, "com.corvane.remote.play", 1);
    }
    return datagrams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& harness = TheHarness();
    const std::string message(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = Dispatch(message, harness.plugin);
    CheckQuickReader(message);

    // An independent reading, without the nesting limit (parsing and reading do not recurse).
    const json reading = json::parse(message, nullptr, false);
    FuzzCheck(
        (outcome == Outcome::NotJson) == reading.is_discarded() || outcome == Outcome::TooDeep,
        "the dispatcher refuses exactly the text that is not JSON");

    const std::string event = EPLJSONUtils::GetStringByName(reading, "event");
    const std::string action = EPLJSONUtils::GetStringByName(reading, "action");
    const std::string context = EPLJSONUtils::GetStringByName(reading, "context");
    if (outcome == Outcome::Handled) {
        for (const std::string& expected : ExpectedDatagrams(reading)) {
            const auto datagram = harness.companion.Receive(std::chrono::milliseconds(1000));
            // Built by the JSON library, so that the plugin's own writer is checked against it.
            FuzzCheck(datagram == expected,
                      "a key or dial event gives the datagrams of its action and type");
        }
    }
    FuzzCheck(!harness.companion.Receive(std::chrono::milliseconds(0)),
              "the datagrams of key and dial events, none for anything else");
    if (outcome == Outcome::Handled && event == "willAppear") {
        FuzzCheck(harness.plugin.VisibleContexts().count(context) == 1,
                  "willAppear shows the context");
    }
    if (outcome == Outcome::Handled && event == "willDisappear") {
        FuzzCheck(harness.plugin.VisibleContexts().count(context) == 0,
                  "willDisappear hides the context");
    }
    return 0;
}
