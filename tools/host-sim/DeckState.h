#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "host-sim/ScriptParser.h"

/// What each key and dial of the simulated deck shows, as a host would draw it: the actions of
/// the plugin's manifest, where the events to the plugin placed them, and what the plugin's
/// commands (titles, images, states, alerts, feedback) made of them. Not thread-safe.
class DeckState {
public:
    /// The deck of the plugin whose manifest.json holds `manifest` (a text that is no manifest
    /// declares no actions), with `columns` × `rows` keys and `dials` dials.
    DeckState(const std::string& manifest, int columns, int rows, int dials);

    /// Takes in one frame the host sent: "willAppear" places a key or dial, "willDisappear"
    /// takes it off. Returns the context whose drawing changed, if one did.
    std::optional<std::string> FromHost(const std::string& frame);

    /// Takes in one message from the plugin ("setTitle", "setImage", "setState", "showAlert",
    /// "showOk", "setFeedback", "setFeedbackLayout"). Returns the context whose drawing changed.
    std::optional<std::string> FromPlugin(const std::string& message);

    /// One placed key or dial as the page draws it, or null when `context` is not placed.
    json Drawing(const std::string& context) const;

    /// The whole deck: its size, the manifest's actions, every placed key and dial.
    json Snapshot() const;

    /// The script command a hand on the page asks for (`request`: {"do": "down", "up",
    /// "turn", "dial-down", "dial-up", "tap" or "place", "context", "ticks", "action"}), or
    /// nothing when it names no placed key or dial of the right kind, or is malformed.
    std::optional<ScriptCommand> HandCommand(const json& request);

    /// The largest number of ticks one turn by hand takes.
    static constexpr int kMaxHandTicks = 100;

    /// The longest image kept and drawn; a longer one is "not shown".
    static constexpr std::size_t kMaxImageBytes = 1 << 20;
    /// The longest other message drawn (titles, feedback); a longer one is passed over.
    static constexpr std::size_t kMaxMessageBytes = 65536;

    /// A data URL that the page may show as an image (PNG, JPEG or SVG): true for those only.
    static bool ShownImage(const std::string& url);

private:
    struct Action {
        std::string name;
        std::string icon;
        bool key = false;
        bool dial = false;
        json states = json::array();  ///< the manifest's states: image, title, title look
        json encoder = json::object();
    };
    struct Placed {
        std::string action;
        bool dial = false;
        int position = 0;  ///< key: row × columns + column; dial: its index
        int state = 0;
        std::vector<std::optional<std::string>> titles;  ///< per state; none: the manifest's
        std::vector<std::optional<std::string>> images;
        int alerts = 0;
        int oks = 0;
        std::string lastSign;  ///< "alert" or "ok": the latest of the two
        json feedback = json::object();
        std::string layout;
    };

    int mColumns;
    int mRows;
    int mDials;
    std::map<std::string, Action> mActions;  ///< by UUID
    std::vector<std::string> mActionOrder;
    std::map<std::string, Placed> mPlaced;  ///< by context
    int mHandPlaced = 0;                    ///< contexts made for keys placed by hand

    void ReadManifest(const std::string& manifest);
    std::optional<std::string> Appear(const json& frame, bool dial);
    bool SetText(Placed& placed, const json& payload, bool image);
    bool FreePosition(bool dial) const;
};
