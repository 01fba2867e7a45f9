#pragma once

#include <istream>
#include <string>
#include <vector>

#include "host-sim/ScriptParser.h"

/// A script read to its end and parsed before anything runs, so that every malformed line is
/// known at once, not when the run reaches it.
class CheckedScript {
public:
    /// A line that holds a command or a mistake.
    struct Line {
        int number = 0;
        std::string text;
        ScriptLine parsed;
    };

    /// Reads `script` to its end.
    explicit CheckedScript(std::istream& script);

    /// The lines with a command or a mistake, in order; blank lines and comments are left out.
    const std::vector<Line>& Lines() const { return mLines; }

    /// The number of lines that hold a command.
    int Commands() const;

    /// The number of the last line read when reading failed before the end, or -1.
    int FailedAfter() const { return mFailedAfter; }

    /// How a malformed line is reported: "ERROR: TEXT".
    static std::string Mistake(const ScriptLine& line, const std::string& text);

private:
    std::vector<Line> mLines;
    int mFailedAfter = -1;
};
