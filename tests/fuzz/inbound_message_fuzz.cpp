#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDEventDispatcher.h"
#include "Common/ShownKeys.h"
#include "CorvaneRemotePlugin.h"
#include "devkit/DatagramReceiver.h"
#include "devkit/KeyDatagram.h"
#include "fuzz/FuzzCheck.h"
#include "reading/ESDEventScanner.h"

// One text message from the host, through parsing and dispatch into the real plugin, whose
// datagrams go to a receiver of our own. Besides what the sanitizers catch: only the JSON
// library's errors for text that is not JSON and the nesting limit leave the dispatcher, and a
// value the library cannot represent (a number out of range, a lone surrogate) only where the
// plugin reads it, of whatever type the member is, and always there; the quick reader of plain
// messages reads what the general way reads; a key event gives exactly its datagram, an event of
// the volume dial exactly the key datagrams it stands for, and anything else none; the shown
// contexts follow willAppear and willDisappear.

namespace {

// Inputs follow each other faster than any hand turns a dial: the rate of its presses is lifted,
// so that each turn sends all it stands for.
struct Harness {
    DatagramReceiver companion{0};
    CorvaneRemotePlugin plugin{companion.Port(), corvane::kCompanionAddress,
                               std::numeric_limits<int>::max()};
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

// When the quick reader takes the message, the general way must take it too and read the same
// fields, with the objects built or only checked.
void CheckQuickReader(const std::string& message) {
    for (const bool readObjects : {true, false}) {
        ESDEventFields quick;
        if (!ESDEventScanner::Scan(message, quick, readObjects)) {
            return;
        }
        const ESDEventFields general = ESDEventScanner::Parse(message, readObjects);
        FuzzCheck(quick.event == general.event && quick.context == general.context &&
                      quick.action == general.action && quick.device == general.device &&
                      quick.payload == general.payload && quick.deviceInfo == general.deviceInfo &&
                      quick.payloadText == general.payloadText &&
                      quick.application == general.application && quick.url == general.url,
                  "the quick reader reads what the general way reads");
    }
}

// The text the JSON library refuses although the dispatcher took it: only a number out of its
// range or an escape of a lone surrogate, in a member the dispatcher does not read.
bool OnlyUnrepresentableValues(const std::string& message) {
    try {
        const json value = json::parse(message);
        return value.is_discarded();
    } catch (const json::out_of_range&) {
        return true;
    } catch (const json::parse_error& error) {
        return std::string(error.what()).find("surrogate") != std::string::npos;
    }
    return false;
}

// Where the library first refuses a value it cannot represent: the name of the top-level member
// whose value holds it, and the offset where it stopped. Read by the library alone.
struct Refusal {
    int depth = 0;
    bool inValue = false;  // between a top-level member's name and the end of its value
    std::string member;
    std::string refusedIn;
    std::size_t at = 0;

    bool Scalar() {
        inValue = inValue && depth > 1;
        return true;
    }
    bool null() { return Scalar(); }
    bool boolean(bool /*value*/) { return Scalar(); }
    bool number_integer(json::number_integer_t /*value*/) { return Scalar(); }
    bool number_unsigned(json::number_unsigned_t /*value*/) { return Scalar(); }
    bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) {
        return Scalar();
    }
    bool string(json::string_t& /*value*/) { return Scalar(); }
    bool binary(json::binary_t& /*value*/) { return Scalar(); }
    bool start_object(std::size_t /*size*/) { return ++depth > 0; }
    bool start_array(std::size_t /*size*/) { return ++depth > 0; }
    bool end_object() { return End(); }
    bool end_array() { return End(); }
    bool End() {
        --depth;
        return Scalar();
    }
    bool key(json::string_t& name) {
        if (depth == 1) {
            member = name;
            inValue = true;
        }
        return true;
    }
    bool parse_error(std::size_t position, const std::string& /*token*/,
                     const json::exception& error) {
        const bool unrepresentable =
            error.id == 406 || std::string(error.what()).find("surrogate") != std::string::npos;
        if (unrepresentable && inValue) {
            refusedIn = member;
            at = position;
        }
        return false;
    }
};

// Whether the library refuses `message` for a value it cannot represent in a member the
// dispatcher always reads, and no later member can take that name's place (none is written
// after it, escaped or not).
bool RefusedInAMemberRead(const std::string& message) {
    Refusal refusal;
    json::sax_parse(message, &refusal);
    const std::string& name = refusal.refusedIn;
    if (name != "event" && name != "action" && name != "context" && name != "device") {
        return false;
    }
    const std::string rest = message.substr(std::min(refusal.at, message.size()));
    return rest.find('\\') == std::string::npos && rest.find('"' + name + '"') == std::string::npos;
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
    // The library ends its input at a NUL, where JSON has none outside a string (nor in one).
    const json reading = message.find('\0') != std::string::npos
                             ? json(json::value_t::discarded)
                             : json::parse(message, nullptr, false);
    FuzzCheck(outcome != Outcome::NotJson || reading.is_discarded(),
              "the dispatcher refuses no text the library reads");
    FuzzCheck(outcome != Outcome::Handled || !reading.is_discarded() ||
                  OnlyUnrepresentableValues(message),
              "the dispatcher refuses all text that is not JSON");
    FuzzCheck(outcome != Outcome::Handled || !reading.is_discarded() ||
                  message.find('\0') != std::string::npos || !RefusedInAMemberRead(message),
              "a member read that the library cannot represent refuses the message");

    // Where the library refuses a value the dispatcher never reads, the three members come
    // from the general way, which the quick reader is checked against above.
    const bool read = !reading.is_discarded();
    const ESDEventFields fields = read || outcome != Outcome::Handled
                                      ? ESDEventFields{}
                                      : ESDEventScanner::Parse(message, false);
    const std::string event = read ? EPLJSONUtils::GetStringByName(reading, "event") : fields.event;
    const std::string action =
        read ? EPLJSONUtils::GetStringByName(reading, "action") : fields.action;
    const std::string context =
        read ? EPLJSONUtils::GetStringByName(reading, "context") : fields.context;
    if (outcome == Outcome::Handled) {
        // A dial's payload the library cannot read has no independent reading: its datagrams
        // are taken, not checked.
        const bool known =
            read || event == "keyDown" || event == "keyUp" || action != "com.corvane.remote.volume";
        const std::vector<std::string> expected =
            read ? ExpectedDatagrams(reading)
            : (event == "keyDown" || event == "keyUp")
                ? std::vector<std::string>{KeyDatagram::Of(action, event)}
                : std::vector<std::string>{};
        for (const std::string& datagram : expected) {
            // Built by the JSON library, so that the plugin's own writer is checked against it.
            FuzzCheck(harness.companion.Receive(std::chrono::milliseconds(1000)) == datagram,
                      "a key or dial event gives the datagrams of its action and type");
        }
        while (!known && harness.companion.Receive(std::chrono::milliseconds(50))) {
        }
    }
    FuzzCheck(!harness.companion.Receive(std::chrono::milliseconds(0)),
              "the datagrams of key and dial events, none for anything else");
    if (outcome == Outcome::Handled && event == "willAppear") {
        const std::set<std::string> shown = harness.plugin.VisibleContexts();
        std::size_t bytes = 0;
        for (const std::string& key : shown) {
            bytes += key.size();
        }
        FuzzCheck(shown.count(context) == 1 || shown.size() == ShownKeys::kKept ||
                      bytes + context.size() > ShownKeys::kContextBytes,
                  "willAppear shows the context, within the bound of the keys shown");
    }
    if (outcome == Outcome::Handled && event == "willDisappear") {
        FuzzCheck(harness.plugin.VisibleContexts().count(context) == 0,
                  "willDisappear hides the context");
    }
    return 0;
}
