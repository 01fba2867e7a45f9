#include "base/FileContent.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> FileContent::Read(const std::string& path) {
    // Our paths are UTF-8: as a file system path, it reaches the system as the system's file
    // API spells it, whatever the narrow API's code page.
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
