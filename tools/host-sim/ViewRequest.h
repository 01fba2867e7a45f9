#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// What the deck view's server accepts of a request: only from its own page (Host and Origin
/// name the view's own address), and only files under the folders it serves.
class ViewRequest {
public:
    /// True when the Host header `host` names the view on 127.0.0.1 (or localhost) at `port`:
    /// a page of another site that a rebound name leads here names that site instead.
    static bool HostAllowed(const std::string& host, std::uint16_t port);

    /// True when the Origin header `origin` is the view's own page at `port`. An empty origin
    /// (the browser sends none when the address is typed) passes only where `required` is false.
    static bool OriginAllowed(const std::string& origin, std::uint16_t port, bool required);

    /// The path of the request target `target` below `prefix` ("/plugin/"), its %XX escapes
    /// decoded and its query dropped; nothing when it does not start with `prefix`, or when a
    /// segment is empty, "." or "..", or it holds a backslash or a NUL byte.
    static std::optional<std::string> RelativePath(const std::string& target,
                                                   const std::string& prefix);

    /// The file `relative` names in the folder `root`, with the first of `suffixes` (the empty
    /// one: none) under which a regular file stands there; nothing when none does, or when the
    /// file, its symbolic links resolved, lies outside `root`.
    static std::optional<std::string> Resolve(const std::string& root, const std::string& relative,
                                              const char* const* suffixes);

    /// The media type of a file by its name's ending; "application/octet-stream" for others.
    static std::string ContentType(const std::string& path);
};
