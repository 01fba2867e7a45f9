/*
 * Judges a request by its headers and turns its target into a file and media type. The path is
 * checked twice: RelativePath works on the text alone, and Resolve then asks the file system where
 * the name really leads. A refusal is a plain false or an empty optional, without a reason.
 */
#include "host-sim/ViewRequest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

/// `text` with its %XX escapes decoded; nothing when an escape is incomplete.
std::optional<std::string> Decoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end is refused, while "%2F" gives 2 *
        // 16 + 15 = 47, a slash. Decoding is done once, so "%252e" becomes "%2e" and stays so.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

}  // namespace

bool ViewRequest::HostAllowed(const std::string& host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    // The match is exact, so a host without its port is refused too.
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool ViewRequest::OriginAllowed(const std::string& origin, std::uint16_t port, bool required) {
    if (origin.empty()) {
        return !required;
    }
    const std::string suffix = ":" + std::to_string(port);
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
}

std::optional<std::string> ViewRequest::RelativePath(const std::string& target,
                                                     const std::string& prefix) {
    if (target.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    // The query is cut before decoding, so an escaped "%3F" stays part of the path. Without a
    // query the count is huge and substr stops at the end. The checks below need the decoded text,
    // or "%2e%2e" would pass as a name.
    auto path = Decoded(target.substr(prefix.size(), target.find('?') - prefix.size()));
    if (!path || path->empty() ||
        path->find_first_of(std::string("\\\0", 2)) != std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path->find('/', start);
        const std::string segment = path->substr(start, end - start);
        // A leading, doubled or trailing slash shows up here as an empty segment. Refusing the
        // leading one matters to Resolve, where joining an absolute path would replace the base
        // folder.
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        if (end == std::string::npos) {
            return path;
        }
        start = end + 1;
    }
}

std::optional<std::string> ViewRequest::Resolve(const std::string& root,
                                                const std::string& relative,
                                                const char* const* suffixes) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error) {
        return std::nullopt;
    }
    // The list must end with a null pointer. Its order is the priority, and a candidate that is
    // missing or outside the folder only moves the search on to the next suffix.
    for (const char* const* suffix = suffixes; *suffix != nullptr; ++suffix) {
        const fs::path file = fs::canonical(base / (relative + *suffix), error);
        if (error || !fs::is_regular_file(file, error)) {
            continue;
        }
        // The symbolic links resolved, the file must still lie in the folder.
        const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin());
        // Whole path components are compared, so "/srv/ui-old/a.js" does not count as inside
        // "/srv/ui".
        if (rootEnd == base.end() && fileAt != file.end()) {
            return file.string();
        }
    }
    return std::nullopt;
}

std::string ViewRequest::ContentType(const std::string& path) {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
    };
    // Only the last ending counts, and its case matters: "a.min.js" is found as ".js", but "A.PNG"
    // gets the fallback.
    const auto type = kTypes.find(std::filesystem::path(path).extension().string());
    return type == kTypes.end() ? "application/octet-stream" : type->second;
}
