#pragma once

#include <cstddef>
#include <string_view>

#include "base/Json.h"
#include "reading/ESDJSONCursor.h"

/// A one-pass reader of plain JSON: strings of printable ASCII without escapes, integers of up
/// to corvane::kQuickReaderDigitLimit digits, nesting up to corvane::kQuickReaderDepthLimit. Every
/// call returns false on the first byte outside that form, and never accepts text the JSON
/// parser would reject.
class ESDPlainJSONReader : public ESDJSONCursor {
public:
    /// A reader at the start of `text`.
    explicit ESDPlainJSONReader(std::string_view text) : ESDJSONCursor(text) {}

    /// `{` members `}`, handing each key to `onMember`, which reads the value.
    template <typename OnMember>
    bool Members(OnMember&& onMember) {
        return List('{', '}', [&] {
            std::string_view key;
            return String(key) && Consume(':') && onMember(key);
        });
    }

    /// Reads one value at nesting `depth` into `out`, or only checks it when `out` is null.
    bool Value(json* out, int depth);

    /// Reads an object at nesting `depth` into `out`, or only checks it when `out` is null.
    bool Object(json* out, int depth);

    /// Reads a string; `out` views the text between the quotes.
    bool String(std::string_view& out);

private:
    bool Array(json* out, int depth);
    bool StringValue(json* out);
    bool Literal(std::string_view word, json value, json* out);
    bool Number(json* out);
};
