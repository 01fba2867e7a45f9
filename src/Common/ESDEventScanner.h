#pragma once

#include <string>
#include <string_view>

#include "Common/EPLJSONUtils.h"

/// The members of one host message that the dispatcher reads: a member that is missing or of
/// another type reads as the empty string (texts) or as null (objects).
struct ESDEventFields {
    std::string event;
    std::string context;
    std::string action;
    std::string device;
    json payload;
    json deviceInfo;
};

/// Reads the fields of a host message: the plain messages hosts send with ESDPlainJSONReader in
/// one pass, anything else with the JSON parser. Both ways give the same fields: what the
/// parser and the tolerant lookups would give.
class ESDEventScanner {
public:
    /// The fields of `message`: read quickly when it has the plain form, by the JSON parser
    /// otherwise. Raises the parser's errors on malformed text, std::length_error for text
    /// nested deeper than corvane::kJsonDepthLimit.
    static ESDEventFields Read(std::string_view message);

    /// Fills `fields` from `message` and returns true when the message has the plain form;
    /// returns false (leaving `fields` unspecified) for anything else.
    static bool Scan(std::string_view message, ESDEventFields& fields);

    /// The general way: parses strictly (EPLJSONUtils::Parse) and looks the members up with the
    /// tolerant lookups.
    static ESDEventFields Parse(std::string_view message);
};
