/*
 * Walks JSON text by recursive descent to decide whether it is one well-formed value. Members and
 * Check both end in Skim, which starts at depth 1 and turns the final position into the Result;
 * Value picks a reader by the first byte, and Object and Array come back to it one level deeper. A
 * false return makes the callers give up at once and must leave the cursor where reading stopped,
 * because Result::at is taken from it.
 */
#include "reading/ESDJSONSkimmer.h"

#include <string>

#include "base/Utf8.h"
#include "reading/ReadingLimits.h"

ESDJSONSkimmer::Result ESDJSONSkimmer::Members(std::string_view text,
                                               const MemberHandler& onMember) {
    return Skim(text, &onMember);
}

ESDJSONSkimmer::Result ESDJSONSkimmer::Check(std::string_view text) {
    return Skim(text, nullptr);
}

std::length_error ESDJSONSkimmer::NestingError() {
    return std::length_error("JSON nested deeper than " + std::to_string(corvane::kJsonDepthLimit) +
                             " levels");
}

ESDJSONSkimmer::Result ESDJSONSkimmer::Skim(std::string_view text, const MemberHandler* onMember) {
    ESDJSONSkimmer skimmer(text);
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        // Moves the cursor instead of trimming the text, so reported offsets still count the
        // mark's three bytes.
        skimmer.Advance(kByteOrderMark.size());
    }
    Result result;
    // A top-level object is read directly because Value passes no handler on, which keeps nested
    // members unreported. AtEnd then refuses anything but white space after the value: for `{} x`
    // the offset ends at 3.
    if (skimmer.Peek() == '{' ? skimmer.Object(1, onMember) : skimmer.Value(1)) {
        result.wellFormed = skimmer.AtEnd();
    }
    result.tooDeep = skimmer.mTooDeep;
    result.at = skimmer.Offset();
    return result;
}

// Asked before the opening bracket is taken, so a refusal for depth stops at that bracket. Depth
// equal to the limit still passes.
bool ESDJSONSkimmer::Deeper(int depth) {
    if (depth > corvane::kJsonDepthLimit) {
        mTooDeep = true;
    }
    return mTooDeep;
}

bool ESDJSONSkimmer::Value(int depth) {
    switch (Peek()) {
        case '{':
            return Object(depth, nullptr);
        case '[':
            return Array(depth);
        case '"':
            return String();
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        // Also takes unexpected bytes and the NUL of an ended text: Number finds no digit and
        // refuses.
        default:
            return Number();
    }
}

bool ESDJSONSkimmer::Object(int depth, const MemberHandler* onMember) {
    return !Deeper(depth) && List('{', '}', [&] {
        SkipSpace();
        // Leaves the quotes out: in `{"a": 1}` the key spans offsets 2 to 3 and the value, its
        // leading space skipped below, 6 to 7.
        const std::size_t keyStart = Offset() + 1;
        if (!String()) {
            return false;
        }
        const std::size_t keyEnd = Offset() - 1;
        if (!Consume(':')) {
            return false;
        }
        SkipSpace();
        const std::size_t valueStart = Offset();
        if (!Value(depth + 1)) {
            return false;
        }
        // Runs only once the value has passed, and again for each repeat of a key.
        if (onMember != nullptr) {
            (*onMember)(Text().substr(keyStart, keyEnd - keyStart),
                        Text().substr(valueStart, Offset() - valueStart));
        }
        return true;
    });
}

bool ESDJSONSkimmer::Array(int depth) {
    return !Deeper(depth) && List('[', ']', [&] { return Value(depth + 1); });
}

bool ESDJSONSkimmer::String() {
    if (!Take('"')) {
        return false;
    }
    for (;;) {
        SkipPlain();
        const std::size_t at = Offset();
        if (at == Text().size()) {
            return false;
        }
        const auto byte = static_cast<unsigned char>(Text()[at]);
        if (byte == '"') {
            Advance(1);
            return true;
        }
        if (byte < 0x20) {
            return false;
        }
        if (byte == '\\') {
            if (!Escape()) {
                return false;
            }
        } else if (byte >= 0x80) {
            if (!Utf8Sequence()) {
                return false;
            }
        } else {
            Advance(1);  // DEL, which a plain string leaves out
        }
    }
}

bool ESDJSONSkimmer::Escape() {
    Advance(1);  // the backslash
    if (Offset() == Text().size()) {
        return false;
    }
    const char kind = Next();
    Advance(1);
    if (kind != 'u') {
        return std::string_view("\"\\/bfnrt").find(kind) != std::string_view::npos;
    }
    // Any four hex digits: a surrogate without its partner is the reader's concern. Past the
    // end, Next gives NUL, which is none.
    for (int digit = 0; digit < 4; ++digit, Advance(1)) {
        if (std::string_view("0123456789abcdefABCDEF").find(Next()) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool ESDJSONSkimmer::Utf8Sequence() {
    const Utf8::Sequence sequence = Utf8::At(Text().substr(Offset()));
    // A refused text stops at the first byte that cannot continue the sequence.
    Advance(sequence.wellFormedPrefix);
    return sequence.length != 0;
}

bool ESDJSONSkimmer::Number() {
    Take('-');
    // A leading zero stands alone: in `[01]` it ends the number, and List then refuses the 1 where
    // it needs a comma or bracket.
    if (!Take('0') && !OneOrMoreDigits()) {
        return false;
    }
    if (Take('.') && !OneOrMoreDigits()) {
        return false;
    }
    if (Take('e') || Take('E')) {
        if (!Take('+')) {
            Take('-');
        }
        return OneOrMoreDigits();
    }
    return true;
}

bool ESDJSONSkimmer::OneOrMoreDigits() {
    return Digits([](char /*digit*/) {}) > 0;
}
