/*
 * Copies a file's bytes unchanged into a string; an empty file gives an empty string.
 */
#include "FileContent.h"

#include <fstream>
#include <sstream>

std::optional<std::string> FileContent::Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
