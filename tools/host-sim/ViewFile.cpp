/*
 * Builds a self-contained HTML page in memory. Html embeds its state through ScriptData, while
 * DataUrl separately turns raw bytes into text that such a state can carry as an image.
 */
#include "host-sim/ViewFile.h"

#include <cstdint>

std::string ViewFile::ScriptData(const json& value) {
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string data;
    data.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '<':
                data += "\\u003c";
                break;
            case '>':
                data += "\\u003e";
                break;
            case '&':
                data += "\\u0026";
                break;
            default:
                data += c;
        }
    }
    return data;
}

std::string ViewFile::DataUrl(const std::string& type, const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:" + type + ";base64,";
    url.reserve(url.size() + (bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Three bytes form 24 bits, read as four 6-bit digits. The single byte 0x4D gives
        // 0x4D0000, so digits 19 and 16, then padding: "TQ==". Without the unsigned casts, a byte
        // from 0x80 up could become negative and spoil the group.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        group |= left > 1 ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0;
        group |= left > 2 ? static_cast<std::uint8_t>(bytes[i + 2]) : 0;
        url += kDigits[(group >> 18) & 63];
        url += kDigits[(group >> 12) & 63];
        url += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        url += left > 2 ? kDigits[group & 63] : '=';
    }
    return url;
}

// `style` and `script` go in verbatim, so neither may contain its own closing tag. The data
// element comes first, so it already exists when the script runs.
std::string ViewFile::Html(const json& end, const std::string& style, const std::string& script) {
    // Nothing is fetched: the images are inside, and the policy lets only the file's own
    // style and script run.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
           "<title>corvane-host-sim: the deck at the end of the run</title>\n<style>\n" +
           style +
           "</style>\n</head>\n<body>\n<script id=\"end-state\" type=\"application/json\">" +
           ScriptData(end) + "</script>\n<script>\n" + script + "</script>\n</body>\n</html>\n";
}
