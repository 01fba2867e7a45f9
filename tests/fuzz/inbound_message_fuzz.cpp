#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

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
// reads; a key event gives exactly its datagram and anything else none; the shown contexts
// follow willAppear and willDisappear.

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
    if (outcome == Outcome::Handled && (event == "keyDown" || event == "keyUp")) {
        const auto datagram = harness.companion.Receive(std::chrono::milliseconds(1000));
        // Built by the JSON library, so that the plugin's own writer is checked against it.
        FuzzCheck(datagram == KeyDatagram::Of(action, event),
                  "a key event gives the datagram of its action and type");
    }
    FuzzCheck(!harness.companion.Receive(std::chrono::milliseconds(0)),
              "one datagram per key event, none for anything else");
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
