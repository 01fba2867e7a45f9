/*
 * Models what a simulated deck shows, from the JSON that passes between host and plugin. The
 * manifest supplies the actions; FromHost then places and removes keys and dials by context, and
 * FromPlugin changes the titles, images, states and feedback of those placed. Both return the
 * context that changed, or nothing. Drawing merges one placed entry with its manifest defaults,
 * and Snapshot gathers the entire deck. HandCommand goes the other way: it turns a person's
 * request into a script command, checked against the same state.
 */
#include "host-sim/DeckState.h"

#include <algorithm>
#include <array>

#include "host-sim/ScriptEvent.h"

namespace {

/// The member `key` of `object` when it is a string, else the empty string.
std::string Text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

/// The member `key` of `object` when it is a whole number, else nothing.
std::optional<long long> Whole(const json& object, const char* key) {
    const auto found = object.find(key);
    // A number written with a fraction, such as 1.0, does not count as whole.
    if (found == object.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    return found->get<long long>();
}

/// A key has two states at most.
constexpr int kStates = 2;

}  // namespace

DeckState::DeckState(const std::string& manifest, int columns, int rows, int dials)
    : mColumns(columns), mRows(rows), mDials(dials) {
    ReadManifest(manifest);
}

void DeckState::ReadManifest(const std::string& manifest) {
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // object; the deck then simply has no actions.
    const json parsed = json::parse(manifest, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("Actions") || !parsed["Actions"].is_array()) {
        return;
    }
    for (const json& entry : parsed["Actions"]) {
        const std::string uuid = entry.is_object() ? Text(entry, "UUID") : "";
        // The first entry with a UUID wins. A later duplicate is skipped, so mActionOrder names
        // each action once.
        if (uuid.empty() || mActions.count(uuid) > 0) {
            continue;
        }
        Action action;
        action.name = Text(entry, "Name");
        action.icon = Text(entry, "Icon");
        // An action that names no controllers is for keys only.
        const json controllers = entry.value("Controllers", json::array({"Keypad"}));
        if (controllers.is_array()) {
            action.key = std::count(controllers.begin(), controllers.end(), "Keypad") > 0;
            action.dial = std::count(controllers.begin(), controllers.end(), "Encoder") > 0;
        }
        if (entry.contains("States") && entry["States"].is_array()) {
            for (const json& state : entry["States"]) {
                // States beyond the second are ignored, matching the two title and image slots of
                // a placed key.
                if (state.is_object() && action.states.size() < kStates) {
                    action.states.push_back(state);
                }
            }
        }
        if (entry.contains("Encoder") && entry["Encoder"].is_object()) {
            action.encoder = entry["Encoder"];
        }
        mActionOrder.push_back(uuid);
        mActions.emplace(uuid, std::move(action));
    }
}

std::optional<std::string> DeckState::FromHost(const std::string& frame) {
    const json parsed = json::parse(frame, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    const std::string event = Text(parsed, "event");
    const std::string context = Text(parsed, "context");
    const json payload = parsed.value("payload", json::object());
    if (event == "willAppear" && payload.is_object()) {
        return Appear(parsed, Text(payload, "controller") == "Encoder");
    }
    // Erasing a context that is not placed removes nothing, and so reports no change.
    if (event == "willDisappear" && mPlaced.erase(context) > 0) {
        return context;
    }
    return std::nullopt;
}

std::optional<std::string> DeckState::Appear(const json& frame, bool dial) {
    const json& payload = frame["payload"];
    const json coordinates = payload.value("coordinates", json::object());
    if (!coordinates.is_object()) {
        return std::nullopt;
    }
    const auto column = Whole(coordinates, "column");
    const auto row = Whole(coordinates, "row");
    const std::string context = Text(frame, "context");
    // Dials form a single row, so their row must be 0 and their column is checked against mDials.
    // Anything outside the deck is refused before a position is worked out from it.
    if (context.empty() || !column || !row || *column < 0 || *row < 0 ||
        *column >= (dial ? mDials : mColumns) || *row >= (dial ? 1 : mRows)) {
        return std::nullopt;
    }
    Placed placed;
    placed.action = Text(frame, "action");
    placed.dial = dial;
    // Keys are numbered row by row: with 5 columns, row 1 and column 2 give 1 * 5 + 2 = 7. Drawing
    // reverses this with 7 % 5 and 7 / 5.
    placed.position = static_cast<int>(dial ? *column : *row * mColumns + *column);
    // Any state other than 1 becomes 0, so the state can index the two slots below.
    placed.state = Whole(payload, "state").value_or(0) == 1 ? 1 : 0;
    placed.titles.resize(kStates);
    placed.images.resize(kStates);
    // A context placed again elsewhere moves: whatever stood at the new place is covered.
    for (auto entry = mPlaced.begin(); entry != mPlaced.end();) {
        // Keys and dials are numbered separately: a key at position 2 and a dial at position 2 do
        // not cover each other. Leaving one entry per position also lets FreePosition find room by
        // counting.
        const bool covered = entry->first != context && entry->second.dial == dial &&
                             entry->second.position == placed.position;
        entry = covered ? mPlaced.erase(entry) : std::next(entry);
    }
    // Replaces the entry whole, so titles, images, feedback and signs from an earlier appearance
    // are lost.
    mPlaced[context] = std::move(placed);
    return context;
}

std::optional<std::string> DeckState::FromPlugin(const std::string& message) {
    const json parsed = json::parse(message, nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    const std::string event = Text(parsed, "event");
    // What the deck keeps stays bounded, whatever the plugin sends: an image too large is
    // shown as such, any other message too large is passed over.
    if (event != "setImage" && message.size() > kMaxMessageBytes) {
        return std::nullopt;
    }
    const std::string context = Text(parsed, "context");
    const auto found = mPlaced.find(context);
    // Messages for a context that is not on the deck, or no longer on it, are ignored.
    if (found == mPlaced.end()) {
        return std::nullopt;
    }
    Placed& placed = found->second;
    const json payload = parsed.value("payload", json::object());
    bool changed = false;
    if (event == "showAlert" || event == "showOk") {
        // Signs are handled before the payload is looked at, as they need none. The counts let two
        // alerts in a row be told apart, which lastSign alone would not.
        ++(event == "showAlert" ? placed.alerts : placed.oks);
        placed.lastSign = event == "showAlert" ? "alert" : "ok";
        changed = true;
    } else if (!payload.is_object()) {
        changed = false;
    } else if (event == "setTitle" || event == "setImage") {
        changed = SetText(placed, payload, event == "setImage");
    } else if (event == "setState") {
        const auto state = Whole(payload, "state");
        // A state other than 0 or 1 leaves the current one in place and reports no change.
        changed = state && (*state == 0 || *state == 1);
        placed.state = changed ? static_cast<int>(*state) : placed.state;
    } else if (event == "setFeedback") {
        // Merges at the top level: {"value":1} followed by {"title":"A"} keeps both members.
        placed.feedback.update(payload);
        changed = true;
    } else if (event == "setFeedbackLayout") {
        placed.layout = Text(payload, "layout");
        // Feedback sent for the previous layout does not carry over to the new one.
        placed.feedback = json::object();
        changed = true;
    }
    return changed ? std::optional<std::string>(context) : std::nullopt;
}

bool DeckState::SetText(Placed& placed, const json& payload, bool image) {
    const char* member = image ? "image" : "title";
    std::optional<std::string> value;
    // A member of another type, null included, changes nothing; a missing one goes on to reset the
    // text.
    if (payload.contains(member) && !payload[member].is_string()) {
        return false;
    }
    const std::string text = Text(payload, member);
    // No text, or an empty one, gives the key back its manifest's.
    if (!text.empty()) {
        // The replacement text has none of the prefixes ShownImage accepts, so Drawing reports an
        // oversized image as refused.
        value = image && text.size() > kMaxImageBytes ? "(too large)" : text;
    }
    auto& slots = image ? placed.images : placed.titles;
    const auto state = Whole(payload, "state");
    if (state && (*state == 0 || *state == 1)) {
        // A payload naming state 0 or 1 sets that slot alone; without a valid state, both slots
        // get the value.
        slots[static_cast<std::size_t>(*state)] = value;
    } else {
        std::fill(slots.begin(), slots.end(), value);
    }
    return true;
}

bool DeckState::ShownImage(const std::string& url) {
    static const std::array<const char*, 4> kPrefixes = {
        "data:image/png;base64,", "data:image/jpeg;base64,", "data:image/svg+xml;base64,",
        "data:image/svg+xml;"};
    // Only the start of the URL is compared, case included; the image data itself is not checked.
    // A URL shorter than a prefix just fails to match.
    return std::any_of(kPrefixes.begin(), kPrefixes.end(), [&url](const char* prefix) {
        return url.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
    });
}

json DeckState::Drawing(const std::string& context) const {
    const auto found = mPlaced.find(context);
    if (found == mPlaced.end()) {
        return nullptr;
    }
    const Placed& placed = found->second;
    const auto action = mActions.find(placed.action);
    json state = json::object();
    if (action != mActions.end() && !action->second.states.empty()) {
        const json& states = action->second.states;
        // An action may list fewer states than the key can take: with one state in the manifest,
        // state 1 still uses entry 0.
        state = states[std::min<std::size_t>(placed.state, states.size() - 1)];
    }
    const auto index = static_cast<std::size_t>(placed.state);
    // An unset image and a refused one both give an empty "image" below; "imageRefused" tells them
    // apart.
    const std::optional<std::string>& image = placed.images[index];
    json drawing = {
        {"context", context},
        {"action", placed.action},
        {"name", action != mActions.end() ? action->second.name : ""},
        {"dial", placed.dial},
        {"state", placed.state},
        {"manifestImage", Text(state, "Image")},
        {"title", placed.titles[index].value_or(Text(state, "Title"))},
        {"titleAlignment", state.value("TitleAlignment", "bottom")},
        {"fontSize", state.value("FontSize", 12)},
        {"titleColor", state.value("TitleColor", "#ffffff")},
        {"showTitle", state.value("ShowTitle", true)},
        {"image", image && ShownImage(*image) ? *image : ""},
        {"imageRefused", image && !ShownImage(*image)},
        {"alerts", placed.alerts},
        {"oks", placed.oks},
        {"lastSign", placed.lastSign},
    };
    if (placed.dial) {
        drawing["position"] = placed.position;
        drawing["feedback"] = placed.feedback;
        // The plugin's layout comes first; the manifest's is used while none is set, or after the
        // plugin sends an empty one.
        drawing["layout"] = placed.layout.empty() && action != mActions.end()
                                ? Text(action->second.encoder, "layout")
                                : placed.layout;
        drawing["encoderIcon"] =
            action != mActions.end() ? Text(action->second.encoder, "Icon") : "";
    } else {
        drawing["column"] = placed.position % mColumns;
        drawing["row"] = placed.position / mColumns;
    }
    return drawing;
}

json DeckState::Snapshot() const {
    json actions = json::array();
    bool dials = false;
    for (const std::string& uuid : mActionOrder) {
        const Action& action = mActions.at(uuid);
        dials = dials || action.dial;
        actions.push_back({{"uuid", uuid},
                           {"name", action.name},
                           {"icon", action.icon},
                           {"key", action.key},
                           {"dial", action.dial}});
    }
    json placed = json::array();
    for (const auto& [context, entry] : mPlaced) {
        // A placed dial counts even when its action is not in the manifest. Without any dial
        // action or placed dial, Snapshot reports 0 dials whatever mDials is.
        dials = dials || entry.dial;
        placed.push_back(Drawing(context));
    }
    return {{"columns", mColumns},
            {"rows", mRows},
            {"dials", dials ? mDials : 0},
            {"actions", actions},
            {"placed", placed}};
}

bool DeckState::FreePosition(bool dial) const {
    const auto used = std::count_if(mPlaced.begin(), mPlaced.end(), [dial](const auto& entry) {
        return entry.second.dial == dial;
    });
    // Keys and dials fill up separately: a deck of 5 by 3 has room for another key until 15 are
    // placed.
    return used < (dial ? mDials : mColumns * mRows);
}

// Only builds the command and leaves mPlaced alone: a key placed or removed by hand changes the
// deck once the matching frame reaches FromHost.
std::optional<ScriptCommand> DeckState::HandCommand(const json& request) {
    if (!request.is_object()) {
        return std::nullopt;
    }
    const std::string what = Text(request, "do");
    ScriptCommand command;
    command.kind = ScriptCommand::Kind::Event;
    if (what == "place") {
        const auto action = mActions.find(Text(request, "action"));
        const bool dial = Text(request, "as") == "dial";
        // The action must support the kind of place asked for; any "as" other than "dial" means a
        // key.
        if (action == mActions.end() || !(dial ? action->second.dial : action->second.key) ||
            !FreePosition(dial)) {
            return std::nullopt;
        }
        command.event = ScriptEvent::Named(dial ? "dial-appear" : "appear");
        command.action = action->first;
        // The counter rises with each accepted placing, so a context is not given out again after
        // its key is removed.
        command.context = "hand-" + std::to_string(++mHandPlaced);
        return command;
    }
    // What a hand does, by the name of the script's event, and whether a dial does it; a hand
    // removes a key or a dial alike.
    static const std::map<std::string, bool> kHands = {
        {"down", false},   {"up", false}, {"turn", true},    {"dial-down", true},
        {"dial-up", true}, {"tap", true}, {"remove", false},
    };
    const auto hand = kHands.find(what);
    command.context = Text(request, "context");
    const auto placed = mPlaced.find(command.context);
    // The gesture must fit what stands there: "turn" on a key or "down" on a dial is refused,
    // while "remove" skips that test.
    if (hand == kHands.end() || placed == mPlaced.end() ||
        (what != "remove" && placed->second.dial != hand->second)) {
        return std::nullopt;
    }
    const std::string removed = placed->second.dial ? "dial-disappear" : "disappear";
    command.event = ScriptEvent::Named(what == "remove" ? removed : what);
    command.action = placed->second.action;
    if (what == "turn") {
        const auto ticks = Whole(request, "ticks");
        // The range is checked on the long long, before the cast to int could cut it; a turn of
        // zero ticks is no turn and is refused.
        if (!ticks || *ticks == 0 || *ticks < -kMaxHandTicks || *ticks > kMaxHandTicks) {
            return std::nullopt;
        }
        command.ticks = static_cast<int>(*ticks);
    }
    return command;
}
