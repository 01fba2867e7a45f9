#pragma once

#include <stdexcept>
#include <string_view>

/// The lead of a log line as the code writes it ("OnMessage: "): printable ASCII without a
/// backslash, which LogEscaping writes as it stands, so the line need not measure it for
/// escapes. Defined `constexpr`, a lead that holds anything else does not compile; built at run
/// time, it raises std::invalid_argument.
class LogLead {
public:
    /// `text`, checked plain.
    constexpr explicit LogLead(std::string_view text) : mText(Checked(text)) {}

    /// The lead's text.
    constexpr std::string_view Text() const { return mText; }

    /// Whether every byte of `text` is printable ASCII other than the backslash.
    static constexpr bool IsPlain(std::string_view text) {
        for (const char byte : text) {
            if (byte < 0x20 || byte > 0x7e || byte == '\\') {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr std::string_view Checked(std::string_view text) {
        return IsPlain(text) ? text : throw std::invalid_argument("a log lead must be plain ASCII");
    }

    std::string_view mText;
};
