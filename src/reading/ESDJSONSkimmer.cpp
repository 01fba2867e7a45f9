/*
 * Checks JSON by recursive descent over one cursor, building nothing. The two public entry points
 * share one skim, which runs the grammar from the first value and then turns the cursor and the
 * depth flag into the result. A grammar step that fails returns false and its callers return at
 * once without rewinding, so the cursor's place at the failure becomes the reported offset.
 * Members are handed out as views into the text, valid only as long as that text.
 */
#include "reading/ESDJSONSkimmer.h"

#include "reading/ReadingLimits.h"
#include "text/Utf8.h"

ESDJSONSkimmer::Result ESDJSONSkimmer::Members(std::string_view text,
                                               const MemberHandler& onMember) {
    return Skim(text, &onMember);
}

ESDJSONSkimmer::Result ESDJSONSkimmer::Check(std::string_view text) {
    return Skim(text, nullptr);
}

ESDJSONSkimmer::Result ESDJSONSkimmer::Skim(std::string_view text, const MemberHandler* onMember) {
    ESDJSONSkimmer skimmer(text);
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        skimmer.mAt = kByteOrderMark.size();
    }
    skimmer.SkipSpace();
    // An object at the top takes its own path because Value passes no handler on: members of
    // nested objects are checked but never handed out.
    const bool object = skimmer.mAt < text.size() && text[skimmer.mAt] == '{';
    Result result;
    if (object ? skimmer.Object(1, onMember) : skimmer.Value(1)) {
        skimmer.SkipSpace();
        // Text left after the value is refused here: "{} x" stops at offset 3, before the end.
        result.wellFormed = skimmer.mAt == text.size();
    }
    result.tooDeep = skimmer.mTooDeep;
    result.at = skimmer.mAt;
    return result;
}

// Only objects and arrays ask this, before taking their bracket. The outermost is level 1, so 512
// nested arrays pass and the 513th sets the flag that tells this refusal from a grammar error.
bool ESDJSONSkimmer::Deeper(int depth) {
    if (depth > corvane::kJsonDepthLimit) {
        mTooDeep = true;
    }
    return mTooDeep;
}

void ESDJSONSkimmer::SkipSpace() {
    while (mAt < mText.size() &&
           (mText[mAt] == ' ' || mText[mAt] == '\t' || mText[mAt] == '\n' || mText[mAt] == '\r')) {
        ++mAt;
    }
}

bool ESDJSONSkimmer::Consume(char expected) {
    SkipSpace();
    if (mAt < mText.size() && mText[mAt] == expected) {
        ++mAt;
        return true;
    }
    return false;
}

bool ESDJSONSkimmer::Value(int depth) {
    SkipSpace();
    if (mAt == mText.size()) {
        return false;
    }
    switch (mText[mAt]) {
        case '{':
            return Object(depth, nullptr);
        case '[':
            return Array(depth);
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        // A byte that starts no value ends up here too: Number finds no digit and fails without
        // moving, so the offset is that byte's own.
        default:
            return Number();
    }
}

bool ESDJSONSkimmer::Object(int depth, const MemberHandler* onMember) {
    if (Deeper(depth) || !Consume('{')) {
        return false;
    }
    if (Consume('}')) {
        return true;
    }
    do {
        SkipSpace();
        // The key is cut out without its quotes: in {"ab":1} the key starts at 2, String leaves
        // the cursor at 5, and keyEnd is 4. The start means something only once String has
        // succeeded.
        const std::size_t keyStart = mAt + 1;
        if (!String()) {
            return false;
        }
        const std::size_t keyEnd = mAt - 1;
        if (!Consume(':')) {
            return false;
        }
        SkipSpace();
        const std::size_t valueStart = mAt;
        if (!Value(depth + 1)) {
            return false;
        }
        // Called only after the value passed its check, so a handler may parse the view on its
        // own.
        if (onMember != nullptr) {
            (*onMember)(mText.substr(keyStart, keyEnd - keyStart),
                        mText.substr(valueStart, mAt - valueStart));
        }
    } while (Consume(','));
    return Consume('}');
}

bool ESDJSONSkimmer::Array(int depth) {
    if (Deeper(depth) || !Consume('[')) {
        return false;
    }
    if (Consume(']')) {
        return true;
    }
    do {
        if (!Value(depth + 1)) {
            return false;
        }
    } while (Consume(','));
    return Consume(']');
}

bool ESDJSONSkimmer::String() {
    // White space is not skipped here. Object does it before a key; after a comma, a closing brace
    // is no quote, which refuses {"a":1,}.
    if (mAt == mText.size() || mText[mAt] != '"') {
        return false;
    }
    ++mAt;
    while (mAt < mText.size()) {
        const auto byte = static_cast<unsigned char>(mText[mAt]);
        if (byte == '"') {
            ++mAt;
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
            ++mAt;
        }
    }
    return false;
}

bool ESDJSONSkimmer::Escape() {
    ++mAt;  // the backslash
    if (mAt == mText.size()) {
        return false;
    }
    const char kind = mText[mAt++];
    if (kind != 'u') {
        return std::string_view("\"\\/bfnrt").find(kind) != std::string_view::npos;
    }
    // Any four hex digits: a surrogate without its partner is the reader's concern.
    for (int digit = 0; digit < 4; ++digit, ++mAt) {
        if (mAt == mText.size() ||
            std::string_view("0123456789abcdefABCDEF").find(mText[mAt]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool ESDJSONSkimmer::Utf8Sequence() {
    // The cursor moves before the outcome is known, on success as on refusal; a length of zero is
    // the refusal.
    const Utf8::Sequence sequence = Utf8::At(mText.substr(mAt));
    // A refused text stops at the first byte that cannot continue the sequence.
    mAt += sequence.wellFormedPrefix;
    return sequence.length != 0;
}

bool ESDJSONSkimmer::Number() {
    if (mAt < mText.size() && mText[mAt] == '-') {
        ++mAt;
    }
    // A leading zero ends the integer part: in [01] the number is just 0, and Array then refuses
    // the 1, being neither comma nor bracket.
    if (mAt < mText.size() && mText[mAt] == '0') {
        ++mAt;
    } else if (!Digits()) {
        return false;
    }
    if (mAt < mText.size() && mText[mAt] == '.') {
        ++mAt;
        if (!Digits()) {
            return false;
        }
    }
    if (mAt < mText.size() && (mText[mAt] == 'e' || mText[mAt] == 'E')) {
        ++mAt;
        if (mAt < mText.size() && (mText[mAt] == '+' || mText[mAt] == '-')) {
            ++mAt;
        }
        return Digits();
    }
    return true;
}

bool ESDJSONSkimmer::Digits() {
    const std::size_t start = mAt;
    while (mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '9') {
        ++mAt;
    }
    return mAt > start;
}

bool ESDJSONSkimmer::Literal(std::string_view word) {
    // Near the end substr gives a shorter piece, which cannot equal the word, so "tru" fails
    // without reading past the text.
    if (mText.substr(mAt, word.size()) != word) {
        return false;
    }
    mAt += word.size();
    return true;
}
