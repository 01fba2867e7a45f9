/*
 * Parses a whole script up front and keeps its commands and mistakes, each with its line number
 * and text.
 */
#include "host-sim/CheckedScript.h"

#include <algorithm>
#include <utility>

CheckedScript::CheckedScript(std::istream& script) {
    std::string text;
    int number = 0;
    while (std::getline(script, text)) {
        // Blank lines count too, so numbers match the script's own lines.
        ++number;
        ScriptLine parsed = ScriptParser::Parse(text);
        if (parsed.status != ScriptLine::Status::Blank) {
            mLines.push_back({number, std::move(text), std::move(parsed)});
        }
    }
    // Reaching the end sets eof and fail but not bad, so only a read error gets here.
    if (script.bad()) {
        mFailedAfter = number;
    }
}

int CheckedScript::Commands() const {
    return static_cast<int>(std::count_if(mLines.begin(), mLines.end(), [](const Line& line) {
        return line.parsed.status == ScriptLine::Status::Command;
    }));
}

std::string CheckedScript::Mistake(const ScriptLine& line, const std::string& text) {
    return line.error + ": " + text;
}
