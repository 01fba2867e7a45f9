#pragma once

#include <string>
#include <vector>

/// One step of a host script.
struct ScriptCommand {
    enum class Kind {
        Appear,
        Disappear,
        Down,
        Up,
        Press,
        Connect,
        Disconnect,
        Send,
        Raw,
        Wait,
        Close,
        Drop,
        Terminate,
        ExpectDatagram,
        ExpectMessage,
    };

    Kind kind = Kind::Raw;
    std::string action;    ///< key commands, send, expect datagram
    std::string context;   ///< key commands, send
    std::string device;    ///< connect, disconnect
    std::string text;      ///< send: the JSON payload; raw: the frame; close: the reason;
                           ///< expect message: the text looked for; expect datagram: the kind
    int milliseconds = 0;  ///< wait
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
};
