#include "Transcript.h"

#include <cstdio>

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
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        entry += text.substr(start, end - start) + "\n" + indent;
        start = end + 1;
    }
    return entry + text.substr(start) + "\n";
}
