#include <windows.h>

#include <string>

#include "platform/ESDUtilitiesPlatform.h"
#include "platform/windows/LongPathName.h"
#include "platform/windows/WideText.h"

std::string ESDUtilitiesPlatform::ExecutablePath() {
    // The loader's path may exceed MAX_PATH: grow the buffer until the whole path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return "";
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            // The loader keeps the path it was started with, 8.3 short names included; the
            // plugin folder's extension is only seen in the long names.
            return LongPathName::Of(WideText::ToUtf8(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string_view ESDUtilitiesPlatform::PathDelimiters() {
    return "\\/";
}

ESDUtilitiesPlatform::NameCase ESDUtilitiesPlatform::PlatformNameCase() {
    // NTFS and FAT ignore letter case.
    return NameCase::Ignored;
}
