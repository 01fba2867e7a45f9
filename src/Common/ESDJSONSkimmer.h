#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

/// Checks JSON text in one pass without building a value: the grammar, UTF-8 in strings and
/// nesting up to corvane::kJsonDepthLimit. Unlike the JSON library it lets numbers of any size
/// and escaped lone surrogates pass: they are well-formed text that only a reader of that very
/// value cannot represent, so they are left to whoever parses a member on its own.
class ESDJSONSkimmer {
public:
    /// Sees one member of the top-level object: its key as written between the quotes (escapes
    /// not decoded) and the whole text of its value.
    using MemberHandler = std::function<void(std::string_view key, std::string_view value)>;

    /// Whether `text` is one well-formed value (white space around it allowed). When it is an
    /// object, `onMember` is called for each of its members in order, as they are checked: a
    /// false answer can come after some calls.
    static bool Members(std::string_view text, const MemberHandler& onMember);

private:
    explicit ESDJSONSkimmer(std::string_view text) : mText(text) {}

    std::string_view mText;
    std::size_t mAt = 0;

    void SkipSpace();
    bool Consume(char expected);
    bool Value(int depth);
    bool Object(int depth, const MemberHandler* onMember);
    bool Array(int depth);
    bool String();
    bool Escape();
    bool Utf8Sequence();
    bool Number();
    bool Digits();
    bool Literal(std::string_view word);
};
