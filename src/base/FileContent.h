#pragma once

#include <optional>
#include <string>

/// Whole files read as bytes.
class FileContent {
public:
    /// The bytes of the file at `path` (UTF-8 on every platform), or nothing when it cannot be
    /// opened.
    static std::optional<std::string> Read(const std::string& path);
};
