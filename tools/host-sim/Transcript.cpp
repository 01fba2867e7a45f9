#include "host-sim/Transcript.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/LogEscaping.h"

namespace {

constexpr int kWhoWidth = 20;

}  // namespace

Transcript::Transcript(std::ostream& out) : mOut(out), mStart(std::chrono::steady_clock::now()) {}

void Transcript::Print(const std::string& who, const std::string& text) {
    const std::string entry = Format(std::chrono::steady_clock::now() - mStart, who, text);
    std::lock_guard<std::mutex> lock(mMutex);
    mOut << entry << std::flush;
    if (mListener) {
        mListener(who, entry);
    }
}

void Transcript::Listen(
    std::function<void(const std::string& who, const std::string& entry)> listener) {
    mListener = std::move(listener);
}

std::string Transcript::Format(std::chrono::steady_clock::duration elapsed, const std::string& who,
                               const std::string& text) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char head[64];
    std::snprintf(head, sizeof(head), "%8.3fs  %-*s ", seconds, kWhoWidth, who.c_str());
    const std::string indent(std::string(head).size(), ' ');
    std::string entry = head;
    // Much of the text comes from outside (script lines, the plugin's messages and output): its
    // control bytes are escaped as in the plugin's log, and its line feeds start indented lines,
    // so that nothing in it moves the terminal or looks like an entry of its own.
    LogEscaping::AppendIndented(entry, text, indent);
    return entry + "\n";
}

std::string Transcript::Shortened(const std::string& frame) {
    const std::string start = "\"data:";
    std::string shown;
    std::size_t from = 0;
    for (std::size_t at = frame.find(start); at != std::string::npos;
         at = frame.find(start, at + 1)) {
        if (at < from || (at > 0 && frame[at - 1] == '\\')) {
            continue;  // inside a string cut before, or an escaped quote inside a string
        }
        std::size_t end = at + 1;  // the closing quote, past the escapes
        while (end < frame.size() && frame[end] != '"') {
            end += frame[end] == '\\' ? 2 : 1;
        }
        end = std::min(end, frame.size());
        const std::size_t length = end - (at + 1);
        if (length <= kShownData) {
            continue;
        }
        const std::size_t cut = at + 1 + kShownData;
        shown.append(frame, from, cut - from);
        shown += "...(" + std::to_string(length - kShownData) + " more bytes)";
        from = end;
    }
    return shown.append(frame, from, std::string::npos);
}
