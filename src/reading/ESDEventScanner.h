#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/Json.h"

/// The members of one host message that the dispatcher reads: a member that is missing or of
/// another type reads as the empty string (texts) or as null (objects), when the JSON library
/// can represent it.
struct ESDEventFields {
    std::string event;
    std::string context;
    std::string action;
    std::string device;
    json payload;
    json deviceInfo;
    /// The text of "payload" as the message writes it, when it is an object (empty otherwise),
    /// read or not: for the few members of it an event means (ObjectMembers). It views the
    /// message.
    std::string_view payloadText;
    // Texts in the payload, read whether or not the payload is built.
    std::string application;  ///< "applicationDidLaunch", "applicationDidTerminate"
    std::string url;          ///< "didReceiveDeepLink"

    /// Empties every field as a new one is; texts keep their memory for the next message, up to
    /// corvane::kKeptFieldBytes each.
    void Clear();
};

/// Reads the fields of a host message: the plain messages hosts send with ESDPlainJSONReader in
/// one pass, anything else with ESDJSONSkimmer and the JSON parser. Both ways give the same
/// fields: what the parser and the tolerant lookups would give. Only the members read must be
/// readable by the parser, whatever their type: a number out of its range or a lone surrogate
/// elsewhere is passed over. Inside the payload an escaped lone surrogate reads as U+FFFD.
/// Without `readObjects` the objects read as null and are only checked, never built.
/// Text the skimmer refuses is refused as it stands: nothing of it is built.
class ESDEventScanner {
public:
    /// The fields of `message`: read quickly when it has the plain form, by the general way
    /// otherwise. Raises json::parse_error (at the byte where the text stops being JSON) on
    /// malformed text, std::length_error for text nested deeper than corvane::kJsonDepthLimit,
    /// and the parser's errors for a member read that it cannot represent.
    static ESDEventFields Read(std::string_view message, bool readObjects = true);

    /// Reads `message` as Read does into `fields`, cleared first (ESDEventFields::Clear), so
    /// that the texts of a plain message reuse the memory of the message before.
    static void ReadInto(std::string_view message, ESDEventFields& fields, bool readObjects = true);

    /// Fills `fields` from `message` and returns true when the message has the plain form;
    /// returns false (leaving `fields` unspecified) for anything else.
    static bool Scan(std::string_view message, ESDEventFields& fields, bool readObjects = true);

    /// The general way: checks the message with ESDJSONSkimmer and parses only the members it
    /// reads with the JSON parser, the depth checked already; raises the errors of Read.
    static ESDEventFields Parse(std::string_view message, bool readObjects = true);

    /// The members `names` of `object`, the text of an object already checked (such as a
    /// payloadText), as an object of their own; the rest is skimmed, never built. Only a number,
    /// true, false or null is taken: a member holding a string, an array or an object is left
    /// out, like a missing one. Null for an empty text. Raises the parser's error for a member
    /// taken that it cannot represent (a number out of its range).
    static json ObjectMembers(std::string_view object,
                              std::initializer_list<std::string_view> names);
};
