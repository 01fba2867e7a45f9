#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

/// What the host simulator saw, printed in order of arrival with the time since it started.
/// Safe to use from several threads.
class Transcript {
public:
    /// Who says what: the column before each entry's text.
    static constexpr const char* kHost = "host";
    static constexpr const char* kToPlugin = "host -> plugin";
    static constexpr const char* kFromPlugin = "plugin -> host";
    static constexpr const char* kDatagram = "plugin -> companion";
    static constexpr const char* kPluginLog = "plugin log";
    static constexpr const char* kPluginOutput = "plugin output";
    static constexpr const char* kScript = "script";
    static constexpr const char* kCompanion = "companion";

    /// Prints to `out`; time runs from now.
    explicit Transcript(std::ostream& out);

    /// Prints one entry and flushes it.
    void Print(const std::string& who, const std::string& text);

    /// Hands each entry, as printed, also to `listener`, in order; set before any Print.
    void Listen(std::function<void(const std::string& who, const std::string& entry)> listener);

    /// One entry as printed `elapsed` after the start: the offset in seconds, `who`, then
    /// `text`; further lines of the text are indented to where the text starts, and its other
    /// control bytes are escaped ("\x1b", "\r", ...).
    static std::string Format(std::chrono::steady_clock::duration elapsed, const std::string& who,
                              const std::string& text);

    /// How many characters of a data URL (an image's, most often) the transcript shows.
    static constexpr std::size_t kShownData = 48;

    /// `frame` with each JSON string that holds a data URL longer than kShownData cut there,
    /// ending in "...(N more bytes)": an image would fill many screens.
    static std::string Shortened(const std::string& frame);

private:
    std::ostream& mOut;
    std::mutex mMutex;
    std::function<void(const std::string& who, const std::string& entry)> mListener;
    const std::chrono::steady_clock::time_point mStart;
};
