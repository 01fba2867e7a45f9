#include "platform/windows/LongPathName.h"

#include <windows.h>

#include "platform/windows/WideText.h"

std::string LongPathName::Of(const std::string& path) {
    const std::wstring shortPath = WideText::FromUtf8(path);
    std::wstring buffer(shortPath.size() + 1, L'\0');
    for (;;) {
        // The length without the terminator when it fits, the size needed with it when not.
        const DWORD length =
            GetLongPathNameW(shortPath.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return path;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return WideText::ToUtf8(buffer);
        }
        buffer.resize(length);
    }
}
