#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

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

/// A quick reader for the plain messages hosts send: a JSON object whose strings are printable
/// ASCII without escapes, whose numbers are integers of up to 18 digits, nested at most 32 deep.
/// It never accepts text the JSON parser would reject, and what it reads equals what the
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
