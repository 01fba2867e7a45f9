#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// Bytes a peer sends to a socket class, and what the class prints of them.
struct ReceivedTextCase {
    const char* name;
    std::string sent;
    std::string printed;
};

/// What every socket class prints of what it receives: the bytes up to the first NUL, and no
/// more than its receive buffer (`buffer` bytes) holds.
inline std::vector<ReceivedTextCase> ReceivedTextCases(std::size_t buffer) {
    return {
        {"plain", "hello", "hello"},
        {"NUL inside", std::string("abc\0def", 7), "abc"},
        {"NUL first", std::string("\0abc", 4), ""},
        {"exactly the buffer", std::string(buffer - 1, 'b') + "c",
         std::string(buffer - 1, 'b') + "c"},
        {"longer than the buffer, the rest dropped", std::string(buffer, 'a') + "tail",
         std::string(buffer, 'a')},
    };
}
