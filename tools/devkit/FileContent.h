#pragma once

#include <optional>
#include <string>

/// Whole files read as bytes.
class FileContent {
public:
    /// The bytes of the file at `path`, or nothing when it cannot be opened.
    static std::optional<std::string> Read(const std::string& path);
};
