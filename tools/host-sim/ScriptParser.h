#pragma once

#include <optional>
#include <string>
#include <vector>

struct ScriptEvent;

/// One step of a host script.
struct ScriptCommand {
    /// What the step does: sends an event of the table of them, or one of the host's own steps.
    enum class Kind {
        Event,
        Raw,
        Wait,
        Close,
        Drop,
        Terminate,
        ExpectDatagram,
        ExpectMessage,
        ExpectCommand,
    };

    Kind kind = Kind::Raw;
    const ScriptEvent* event = nullptr;  ///< Event: the event sent
    std::string action;                  ///< key commands, send, expect datagram
    std::string context;                 ///< key commands, send
    std::string device;                  ///< connect, disconnect
    std::string text;      ///< send: the JSON payload; raw: the frame; close: the reason;
                           ///< expect message: the text looked for; expect datagram: the kind;
                           ///< settings, global settings: the JSON settings; title changed: the
                           ///< title; app launch, app terminate: the application; deep link: the
                           ///< URL; expect command: what follows its context (its JSON,
                           ///< title, state or URL); appear, dial-appear: the key's settings
                           ///< (a JSON object, empty: none given)
    std::string command;   ///< expect command: the command's event name
    int milliseconds = 0;  ///< wait; expect no: how long the message must not come
    bool absent = false;   ///< expect no: the message must not come
    int ticks = 0;         ///< turn: positive clockwise
};

/// What one line of a script says.
struct ScriptLine {
    enum class Status { Blank, Command, Malformed };

    Status status = Status::Blank;
    ScriptCommand command;
    std::string error;  ///< why a malformed line was rejected
};

/// Reads the host simulator's scripts, one command per line.
class ScriptParser {
public:
    /// The longest wait a script may ask for.
    static constexpr int kMaxWaitMilliseconds = 3600000;
    /// The longest close reason the WebSocket protocol carries, in bytes.
    static constexpr std::size_t kMaxCloseReason = 123;

    /// Reads one line; blank lines and lines starting with `#` are Blank.
    static ScriptLine Parse(const std::string& line);

    /// The script of `--press`: the actions' keys appear, each action's key is pressed in turn
    /// (followed by the expected datagrams when `expectDatagrams`), and the keys disappear.
    static std::vector<std::string> PressScript(const std::vector<std::string>& actions,
                                                bool expectDatagrams);

    /// The largest number of ticks a turn line takes either way: the host's 32-bit range.
    static constexpr unsigned kMaxTicks = 2147483647;

    /// `text` as a number of ticks: a whole number, "-" in front for counter-clockwise.
    static std::optional<int> Ticks(const std::string& text);

    /// The script of `--turn`, `--push` and `--tap`: the plugin's volume dial appears, takes
    /// `steps` ("turn N", "push", "tap") in turn (each followed by the datagrams the plugin
    /// sends for it when `expectDatagrams`), and disappears.
    static std::vector<std::string> DialScript(const std::vector<std::string>& steps,
                                               bool expectDatagrams);
};
