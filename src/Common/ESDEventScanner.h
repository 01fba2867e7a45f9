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
    // Texts in the payload, read whether or not the payload is built.
    std::string application;  ///< "applicationDidLaunch", "applicationDidTerminate"
    std::string url;          ///< "didReceiveDeepLink"
};

/// Reads the fields of a host message: the plain messages hosts send with ESDPlainJSONReader in
/// one pass, anything else with ESDJSONSkimmer and the JSON parser. Both ways give the same
/// fields: what the parser and the tolerant lookups would give. Only the members read must be
/// readable by the parser: a number out of its range or a lone surrogate elsewhere is passed
/// over. Without `readObjects` the objects read as null and are only checked, never built.
class ESDEventScanner {
public:
    /// The fields of `message`: read quickly when it has the plain form, by the general way
    /// otherwise. Raises the parser's errors on malformed text, std::length_error for text
    /// nested deeper than corvane::kJsonDepthLimit.
    static ESDEventFields Read(std::string_view message, bool readObjects = true);

    /// Fills `fields` from `message` and returns true when the message has the plain form;
    /// returns false (leaving `fields` unspecified) for anything else.
    static bool Scan(std::string_view message, ESDEventFields& fields, bool readObjects = true);

    /// The general way: checks the message with ESDJSONSkimmer and parses only the members it
    /// reads (EPLJSONUtils::Parse); text the skimmer refuses is parsed whole, so that the
    /// parser's own error is raised.
    static ESDEventFields Parse(std::string_view message, bool readObjects = true);

private:
    /// The whole message parsed strictly, the members looked up with the tolerant lookups.
    static ESDEventFields ParseWhole(std::string_view message);
};
