#include "base/LogPrivacy.h"

namespace {
constexpr std::string_view kMarks("\x01\x02", 2);
}  // namespace

void LogPrivacy::AppendUnmarked(std::string& out, std::string_view line) {
    for (std::size_t mark = line.find_first_of(kMarks); mark != std::string_view::npos;
         mark = line.find_first_of(kMarks)) {
        out.append(line.substr(0, mark));
        line.remove_prefix(mark + 1);
    }
    out.append(line);
}

LogPrivacy::Parts LogPrivacy::Split(std::string_view line) {
    Parts result;
    const std::size_t lastClose = line.rfind(kClose);
    std::size_t part = 0;
    std::size_t start = 0;
    while (part < result.parts.size() - 1) {
        const std::size_t mark = line.find(part % 2 == 0 ? kOpen : kClose, start);
        if (mark == std::string_view::npos) {
            break;
        }
        // An outside text is never made public; own words between outside texts may be kept
        // private with them.
        const std::size_t end = part == 3 ? lastClose : mark;
        AppendUnmarked(result.parts[part], line.substr(start, end - start));
        start = end + 1;
        ++part;
    }
    AppendUnmarked(result.parts[part], line.substr(start));
    result.privateCount = (part + 1) / 2;
    return result;
}
