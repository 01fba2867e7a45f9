#include "Transcript.h"

#include <cstdio>
#include <string_view>

#include "logging/LogEscaping.h"

namespace {

constexpr int kWhoWidth = 20;

}  // namespace

Transcript::Transcript(std::ostream& out) : mOut(out), mStart(std::chrono::steady_clock::now()) {}

void Transcript::Print(const std::string& who, const std::string& text) {
    const std::string entry = Format(std::chrono::steady_clock::now() - mStart, who, text);
    std::lock_guard<std::mutex> lock(mMutex);
    mOut << entry << std::flush;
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
    const std::string_view rest(text);
    std::size_t start = 0;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos;
         end = rest.find('\n', start)) {
        LogEscaping::Append(entry, rest.substr(start, end - start));
        entry += "\n" + indent;
        start = end + 1;
    }
    LogEscaping::Append(entry, rest.substr(start));
    return entry + "\n";
}
