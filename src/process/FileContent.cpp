#include "process/FileContent.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> FileContent::Read(const std::string& path) {
    // As a file system path it opens on Windows too, where the narrow file API would read the
    // path in the local code page.
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
