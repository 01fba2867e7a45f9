#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

/// Which parts of a log line are outside text, for the system log that keeps such text private
/// (macOS's unified log). The logger encloses each outside text of a system-log line in two
/// control bytes, which an escaped text never holds; every sink takes the marks out again.
class LogPrivacy {
public:
    static constexpr char kOpen = '\x01';
    static constexpr char kClose = '\x02';

    /// A marked line cut for a log whose format must be fixed in advance: `parts` alternate own
    /// words (public) and outside text (private), starting and ending with own words.
    /// `privateCount` (0 to 2) says how many private parts are used; beyond two outside texts,
    /// the second private part runs from the second to the last, own words between them included.
    struct Parts {
        std::size_t privateCount = 0;
        std::array<std::string, 5> parts;
    };

    /// Appends `line` to `out` without its marks.
    static void AppendUnmarked(std::string& out, std::string_view line);

    /// `line` in parts, without its marks.
    static Parts Split(std::string_view line);
};
