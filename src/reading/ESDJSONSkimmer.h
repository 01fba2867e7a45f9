#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "reading/ESDJSONCursor.h"

/// Checks JSON text in one pass without building a value: the grammar, UTF-8 in strings and
/// nesting up to corvane::kJsonDepthLimit. Unlike the JSON library it lets numbers of any size
/// and escaped lone surrogates pass: they are well-formed text that only a reader of that very
/// value cannot represent, so they are left to whoever parses a member on its own. Like the
/// library it passes over a UTF-8 byte-order mark in front of the text; unlike it, it takes no
/// NUL for the end of the text.
class ESDJSONSkimmer : private ESDJSONCursor {
public:
    /// What a skim found: one well-formed value, or where and why it stopped.
    struct Result {
        bool wellFormed = false;
        bool tooDeep = false;  ///< refused for nesting deeper than corvane::kJsonDepthLimit
        std::size_t at = 0;    ///< the offset of the byte where a refused text stopped being JSON
    };

    /// Sees one member of the top-level object: its key as written between the quotes (escapes
    /// not decoded) and the whole text of its value.
    using MemberHandler = std::function<void(std::string_view key, std::string_view value)>;

    /// Whether `text` is one well-formed value (white space around it allowed). When it is an
    /// object, `onMember` is called for each of its members in order, as they are checked: a
    /// refusal can come after some calls.
    static Result Members(std::string_view text, const MemberHandler& onMember);

    /// Whether `text` is one well-formed value, as Members, seeing no member.
    static Result Check(std::string_view text);

    /// The error for text nested deeper than corvane::kJsonDepthLimit.
    static std::length_error NestingError();

private:
    explicit ESDJSONSkimmer(std::string_view text) : ESDJSONCursor(text) {}

    static Result Skim(std::string_view text, const MemberHandler* onMember);

    bool mTooDeep = false;

    bool Deeper(int depth);
    bool Value(int depth);
    bool Object(int depth, const MemberHandler* onMember);
    bool Array(int depth);
    bool String();
    bool Escape();
    bool Utf8Sequence();
    bool Number();
    bool OneOrMoreDigits();
};
