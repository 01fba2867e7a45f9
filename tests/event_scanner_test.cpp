/*
 * Checks the host event reader by feeding it message texts and comparing what its entry points
 * return. Scan, the quick reader, takes or refuses a text, Parse goes through the general parser,
 * and Read and ReadInto must agree with it on texts that parser accepts. Results land in
 * ESDEventFields, which Shape and Describe turn into one string, so that two readings compare in a
 * single step. With readObjects false, payload and deviceInfo stay null while the texts are still
 * read. The payloadText field views the message, so a message must outlive the fields read from
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "reading/ESDEventScanner.h"

namespace {

// The form fixes the expected result of two calls: kPlain wants Scan true and Parse succeeding,
// kGeneral wants Scan false and Parse succeeding, kMalformed wants Scan false and Parse throwing.
// A valid message moved into or out of the quick reader's reach therefore needs its row's form
// changed, even though Read returns the same fields for it.
enum class Form {
    kPlain,      // the quick reader must take it, and read what the parser reads
    kGeneral,    // valid JSON the quick reader leaves to the parser
    kMalformed,  // the parser rejects it, so the quick reader must too
};

struct ScanCase {
    const char* name;
    // A std::string rather than a C string, because some rows hold a NUL byte. Those rows give the
    // length to the constructor, which would otherwise stop at the first NUL and test a shorter
    // text.
    std::string text;
    Form form;
};

// The depth counts arrays only, and the message object adds one level around them: Nested(2) gives
// {"event":"keyDown","payload":[[1]]}. The table uses 30, which the quick reader must take, and
// 40, which it must leave to the parser, so its own limit may move between those two without a
// failure here.
std::string Nested(int depth) {
    return R"({"event":"keyDown","payload":)" + std::string(depth, '[') + "1" +
           std::string(depth, ']') + "}";
}

// Rows are grouped by form, and their order does not matter. Several sit right at an edge of the
// plain form: an integer of 18 digits is plain while one of 19 digits is general, although
// 1234567890123456789 still fits in 64 bits, so the digit count decides and not the value.
// Repeated members are plain and the last one counts, even when it has another type:
// "action":"a","action":5 must read as the parser reads it.
const ScanCase kCases[] = {
    {"typical key-down",
     R"({"action":"com.corvane.remote.play","context":"A1B2","device":"0F1E","event":"keyDown",)"
     R"("payload":{"coordinates":{"column":2,"row":1},"isInMultiAction":false,"settings":{},)"
     R"("state":0}})",
     Form::kPlain},
    {"empty object", "{}", Form::kPlain},
    {"white space everywhere", " \t\r\n{ \"event\" : \"keyUp\" ,\n\"action\":\"a\" } \n",
     Form::kPlain},
    {"repeated members keep the last",
     R"({"action":"first","action":"second","payload":{"a":1},"payload":[1],"event":"keyDown"})",
     Form::kPlain},
    {"repeated text turned number", R"({"action":"a","action":5,"event":"keyUp"})", Form::kPlain},
    {"device info",
     R"({"event":"deviceDidConnect","device":"d","deviceInfo":{"name":"Deck","size":)"
     R"({"columns":5,"rows":3},"type":0}})",
     Form::kPlain},
    {"every kind of value",
     R"({"payload":{"a":0,"b":-0,"c":-12,"d":123456789012345678,"e":true,"f":false,"g":null,)"
     R"("h":[],"i":[1,[2,{}]],"j":{},"k":"x","k":"y"},"event":"sendToPlugin"})",
     Form::kPlain},
    {"mistyped members", R"({"action":1,"context":null,"device":[],"event":"keyUp","payload":"p"})",
     Form::kPlain},
    {"empty key", R"({"":1,"event":"keyDown"})", Form::kPlain},
    {"nested 30 deep", Nested(30), Form::kPlain},
    {"application after its event",
     R"({"event":"applicationDidLaunch","payload":{"application":"a","application":"b"}})",
     Form::kPlain},
    {"deep link before its event, its url repeated as a number",
     R"({"payload":{"url":"x","url":1},"event":"didReceiveDeepLink"})", Form::kPlain},
    {"deep link in a key event's payload", R"({"payload":{"url":"x"},"event":"keyDown"})",
     Form::kPlain},

    {"escape", R"({"action":"\u00e9","event":"keyDown"})", Form::kGeneral},
    {"escaped application name",
     R"({"event":"applicationDidTerminate","payload":{"\u0061pplication":"\u00e9"}})",
     Form::kGeneral},
    {"escaped quote", R"({"action":"a\"b","event":"keyDown"})", Form::kGeneral},
    {"raw UTF-8", "{\"action\":\"caf\xc3\xa9\",\"event\":\"keyDown\"}", Form::kGeneral},
    {"fraction", R"({"payload":{"x":1.5},"event":"keyDown"})", Form::kGeneral},
    {"exponent", R"({"payload":{"x":1e3},"event":"keyDown"})", Form::kGeneral},
    {"19 digits", R"({"payload":{"x":1234567890123456789}})", Form::kGeneral},
    {"nested 40 deep", Nested(40), Form::kGeneral},
    {"byte order mark", "\xEF\xBB\xBF{}", Form::kGeneral},
    {"array message", R"([{"event":"keyDown"}])", Form::kGeneral},
    {"string message", R"("keyDown")", Form::kGeneral},
    {"number message", "5", Form::kGeneral},
    {"byte order mark before a key event",
     "\xEF\xBB\xBF{\"action\":\"a\",\"event\":\"keyDown\",\"payload\":{\"b\":[{}]}}",
     Form::kGeneral},

    {"empty", "", Form::kMalformed},
    {"open brace", "{", Form::kMalformed},
    {"words", "not json", Form::kMalformed},
    {"trailing text", R"({"event":"keyDown"} extra)", Form::kMalformed},
    {"second object", R"({"a":1}{})", Form::kMalformed},
    {"extra brace", R"({"a":1}})", Form::kMalformed},
    {"trailing comma", R"({"a":1,})", Form::kMalformed},
    {"lone comma", "{,}", Form::kMalformed},
    {"missing colon", R"({"a" 1})", Form::kMalformed},
    {"missing comma", R"({"a":1 "b":2})", Form::kMalformed},
    {"single quotes", "{'a':1}", Form::kMalformed},
    {"leading zero", R"({"a":01})", Form::kMalformed},
    {"negative leading zero", R"({"a":-01})", Form::kMalformed},
    {"bare minus", R"({"a":-})", Form::kMalformed},
    {"dot without digits", R"({"a":1.})", Form::kMalformed},
    {"cut literal", R"({"a":tru})", Form::kMalformed},
    {"longer literal", R"({"a":truex})", Form::kMalformed},
    {"cut null", R"({"a":nul})", Form::kMalformed},
    {"array trailing comma", R"({"a":[1,]})", Form::kMalformed},
    {"unclosed array", R"({"a":[})", Form::kMalformed},
    {"mismatched brackets", R"({"a":{"b":1]})", Form::kMalformed},
    {"control character in a string", "{\"a\":\"x\x01\"}", Form::kMalformed},
    {"unterminated string", R"({"a":"x})", Form::kMalformed},
    {"NUL inside the object", std::string("{\"a\":1\0}", 8), Form::kMalformed},
    // The parser ends its input at a NUL; the text goes on, and it is not JSON.
    {"NUL after the object", std::string("{\"a\":1}\0x", 9), Form::kMalformed},
    {"NUL at the end", std::string("{\"a\":1}\0", 8), Form::kMalformed},
    {"byte order mark alone", "\xEF\xBB\xBF", Form::kMalformed},
    {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}", Form::kMalformed},
    {"byte order mark after white space", " \xEF\xBB\xBF{}", Form::kMalformed},
    {"invalid UTF-8", "{\"action\":\"\xff\"}", Form::kMalformed},
    {"unknown escape", R"({"payload":{"x":"\q"}})", Form::kMalformed},
    {"short unicode escape", R"({"payload":{"x":"\u12"}})", Form::kMalformed},
    {"overlong UTF-8", "{\"payload\":{\"x\":\"\xc0\x80\"}}", Form::kMalformed},
    {"surrogate in UTF-8", "{\"payload\":{\"x\":\"\xed\xa0\x80\"}}", Form::kMalformed},
    {"cut UTF-8", "{\"payload\":{\"x\":\"\xe2\x82\"}}", Form::kMalformed},
    {"beyond U+10FFFF", "{\"payload\":{\"x\":\"\xf4\x90\x80\x80\"}}", Form::kMalformed},
    {"fraction without digits before the exponent", R"({"payload":{"x":1.e5}})", Form::kMalformed},
    {"exponent without digits", R"({"payload":{"x":1e+}})", Form::kMalformed},
    {"plus sign", R"({"payload":{"x":+1}})", Form::kMalformed},
    {"leading dot", R"({"payload":{"x":.5}})", Form::kMalformed},
    {"member without value", R"({"event":"keyDown","payload":})", Form::kMalformed},
};

// The value's text with every number's kind marked: unsigned, signed or float.
std::string Shape(const json& value) {
    // Recurses through objects and arrays, ending each item with a comma: {"a":[1,-2]} becomes
    // {a:[1u,-2i,],}. The marks are needed because the library's == treats 1, 1u and 1.0 as equal
    // and dump() writes a signed and an unsigned 1 alike, so a reader that stored the wrong kind
    // of number would go unnoticed.
    if (value.is_structured()) {
        std::string text = value.is_object() ? "{" : "[";
        for (const auto& item : value.items()) {
            // For an array, items() gives the index as the key, so a key is written for objects
            // only.
            text += (value.is_object() ? item.key() + ":" : "") + Shape(item.value()) + ",";
        }
        return text + (value.is_object() ? "}" : "]");
    }
    // The unsigned test has to come first: is_number_integer() is also true for unsigned values,
    // so in the other order each of them would be marked "i". Values that are not numbers get no
    // mark, and dump() keeps the quotes of a string, so "1" and 1 still differ.
    const char* kind = value.is_number_unsigned()  ? "u"
                       : value.is_number_integer() ? "i"
                       : value.is_number_float()   ? "f"
                                                   : "";
    return value.dump() + kind;
}

// Joins the fields in a fixed order with a bar between them, so that a text that landed in the
// wrong field changes the result. The payloadText field is not part of it; the tests that care
// about it compare it themselves.
std::string Describe(const ESDEventFields& fields) {
    return fields.event + "|" + fields.context + "|" + fields.action + "|" + fields.device + "|" +
           Shape(fields.payload) + "|" + Shape(fields.deviceInfo) + "|" + fields.application + "|" +
           fields.url;
}

// Runs each row through Scan first and lets the form decide what else must hold. SCOPED_TRACE puts
// the row's name on a failure, as the loop shares its source lines among the rows.
TEST(ESDEventScanner, ReadsWhatTheParserReadsAndNothingItRejects) {
    for (const ScanCase& scan : kCases) {
        SCOPED_TRACE(scan.name);
        ESDEventFields quick;
        const bool scanned = ESDEventScanner::Scan(scan.text, quick);
        if (scan.form == Form::kMalformed) {
            EXPECT_FALSE(scanned);
            // The error must come in both modes: a payload that is only checked, not built, still
            // has to be valid JSON.
            for (const bool readObjects : {true, false}) {
                EXPECT_THROW(ESDEventScanner::Parse(scan.text, readObjects), json::parse_error);
            }
            continue;
        }
        // Equality and not just an implication: a quick reader that starts refusing plain messages
        // fails here too, although Read would still return the right fields by the slower way.
        EXPECT_EQ(scanned, scan.form == Form::kPlain);
        const ESDEventFields parsed = ESDEventScanner::Parse(scan.text);
        // After a refusal the contents of quick are not looked at, so Scan may leave them half
        // filled.
        if (scanned) {
            EXPECT_EQ(Describe(quick), Describe(parsed));
        }
        // Holds for plain and general rows alike, so whichever way Read takes, the caller sees the
        // same fields.
        EXPECT_EQ(Describe(ESDEventScanner::Read(scan.text)), Describe(parsed));
    }
}

// Every byte value at every place of strings of up to 33 bytes, last in the message and before
// a longer text, so in each of the quick reader's steps of sixteen bytes (read past the string's
// end) and in the bytes after them: it takes printable ASCII but the quote and the backslash,
// and leaves the rest to the general way, which reads what the parser reads.
TEST(ESDEventScanner, QuickReaderTakesEachByteOfAStringAsThePlainFormSays) {
    // The counter is wider than a byte so that it can reach 256 and end the loop; an unsigned char
    // would wrap from 255 to 0 and run forever.
    for (unsigned value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        // The range is tested on the unsigned value because char may be signed, where 0x80 and
        // above would be negative. The edges are the space 0x20 and the tilde 0x7e, both taken;
        // DEL, 0x7f, is valid in JSON but not plain.
        const bool plain = value >= 0x20 && value <= 0x7e && byte != '"' && byte != '\\';
        // 33 is two steps of sixteen bytes and one byte more, so the odd byte falls in the first
        // step, in the second and in the remainder. The lengths give 1 + 2 + ... + 33 = 561
        // places, which with 256 values and two messages makes 287,232 scans.
        for (std::size_t length = 1; length <= 33; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string action(length, 'a');
                action[at] = byte;
                // In the first message only the closing quote and brace follow the string, so a
                // step of sixteen bytes near its end would reach past the message. In the second
                // the event member follows, so the same step meets ordinary text, whose quotes and
                // commas must not be taken for part of the action.
                for (const std::string& message :
                     {R"({"event":"keyDown","action":")" + action + "\"}",
                      R"({"action":")" + action + R"(","event":"keyDown"})"}) {
                    SCOPED_TRACE(testing::Message()
                                 << value << " at " << at << " of " << length << " in " << message);
                    ESDEventFields quick;
                    // An ASSERT, so that the test stops at the first wrong byte; a reader broken
                    // for one value would otherwise report hundreds of failures.
                    ASSERT_EQ(ESDEventScanner::Scan(message, quick), plain);
                    if (plain) {
                        EXPECT_EQ(quick.action, action);
                        EXPECT_EQ(quick.event, "keyDown");
                    }
                }
            }
        }
    }
}

// The position comes from the library itself instead of being written by hand. It counts from 1,
// so "[1,]" is refused at byte 4, the closing bracket, and the empty text at byte 1, its end.
TEST(ESDEventScanner, ReadRefusesAtTheByteWhereTheParserStops) {
    for (const char* text :
         {"", "{\"a\":01}", "{\"a\":\"x\x01\"}", "[1,]", "{\"a\":\"\xff\"}",
          "{\"a\":\"\xe2\x82z\"}", "{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"\xf0\x9f\x98"}) {
        SCOPED_TRACE(text);
        // Zero means that the library raised no error, as its positions start at 1. The check
        // after the parse thus catches a text added to this list that is in fact valid.
        std::size_t expected = 0;
        json parsed;
        try {
            parsed = json::parse(text);
        } catch (const json::parse_error& error) {
            expected = error.byte;
        }
        ASSERT_NE(expected, 0U);
        try {
            (void)ESDEventScanner::Read(text);
            // Reached only when Read returned. An error of another type than parse_error is not
            // caught here and fails the test as an unexpected exception.
            ADD_FAILURE() << "no error raised";
        } catch (const json::parse_error& error) {
            EXPECT_EQ(error.byte, expected) << error.what();
        }
    }
}

// A refused text is refused as it stands, not read again whole: past a NUL, where the parser
// stops, text deeper than the limit changes nothing; before it, it is the nesting error.
TEST(ESDEventScanner, RefusedTextIsNotReadAgain) {
    // 600 levels must stay above the reader's nesting limit, or the first check below gets no
    // std::length_error. The brackets are balanced, so depth is the only thing wrong with the
    // first message.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(ESDEventScanner::Read(R"({"event":"keyDown","payload":)" + deep + "}"),
                 std::length_error);
    // The length 3 keeps the NUL in the string. Which exception comes tells the two cases apart: a
    // reader that went on past the NUL would meet the 600 levels and raise std::length_error
    // instead of the parse error.
    EXPECT_THROW(ESDEventScanner::Read(std::string("{}\0", 3) + deep), json::parse_error);
}

// The texts are valid JSON by grammar, but a parse of the whole would throw: 1e400 is beyond the
// largest double, about 1.8e308, and an escaped lone surrogate has no UTF-8 form. Underflow is
// different: 1e-400 becomes 0, so it may even stand in a member that is read.
TEST(ESDEventScanner, MembersNobodyReadsMayHoldWhatTheParserCannot) {
    const struct {
        const char* name;
        std::string text;
        // An empty text here and in the next two fields stands for a member that is absent or of
        // another type; an action that is an array reads as "".
        const char* event;
        const char* action;
        const char* context;
        const char* payload;  // as dump() writes it, read with the objects
    } cases[] = {
        {"number out of range", R"({"action":"a","context":"c","event":"keyDown","x":1e400})",
         "keyDown", "a", "c", "null"},
        {"400-digit integer",
         R"({"event":"keyUp","action":"a","x":)" + std::string(400, '9') + R"(,"context":"c"})",
         "keyUp", "a", "c", "null"},
        {"lone surrogate", R"({"event":"keyDown","x":"\ud800","action":"a","context":"c"})",
         "keyDown", "a", "c", "null"},
        {"lone surrogate as a member name", R"({"\udc00":1,"event":"keyDown","action":"a"})",
         "keyDown", "a", "", "null"},
        {"escaped member names and values",
         R"({"ev\u0065nt":"key\u0044own","action":"\u00e9\"","context":"c\/d","payload":{}})",
         "keyDown", "\xc3\xa9\"", "c/d", "{}"},
        {"a member read repeated, the last one kept",
         R"({"action":"a","action":"\u0062","event":"keyDown","x":[1e999,"\udfff"]})", "keyDown",
         "b", "", "null"},
        {"the payload beside a number out of range",
         R"({"event":"keyDown","action":"a","payload":{"s":[1.5,"\u00e9"]},"x":-1e400})", "keyDown",
         "a", "", "{\"s\":[1.5,\"\xc3\xa9\"]}"},
        {"a message that is not an object", R"([1e400,"\ud800"])", "", "", "", "null"},
        {"members read of another type that the library can represent",
         R"({"event":"keyDown","action":[1e-400,"\u00e9"],"context":{"a":-1.5e300}})", "keyDown",
         "", "", "null"},
        {"a byte-order mark in front",
         "\xEF\xBB\xBF"
         R"({"action":"a","context":"c","event":"keyDown","x":1e400})",
         "keyDown", "a", "c", "null"},
    };
    for (const auto& message : cases) {
        SCOPED_TRACE(message.name);
        ESDEventFields quick;
        // Makes sure that each row really exercises the general way: if the quick reader took the
        // text, the checks below would show nothing about it.
        EXPECT_FALSE(ESDEventScanner::Scan(message.text, quick));
        for (const bool readObjects : {true, false}) {
            const ESDEventFields fields = ESDEventScanner::Read(message.text, readObjects);
            EXPECT_EQ(fields.event, message.event);
            EXPECT_EQ(fields.action, message.action);
            EXPECT_EQ(fields.context, message.context);
            // Without the objects the payload is null even where the message has one, so the
            // expected text applies to one of the two modes only.
            EXPECT_EQ(fields.payload.dump(), readObjects ? message.payload : "null");
        }
    }
}

TEST(ESDEventScanner, MembersReadMustBeReadable) {
    // A member read that is of another type than the one wanted is still read: what the library
    // cannot represent in it refuses the message, as a parse of the whole message would.
    const struct {
        const char* name;
        std::string text;
        bool refusedWithoutObjects;  // the member is read by a plugin that reads no objects
    } cases[] = {
        {"lone surrogate in the action", R"({"action":"\ud800","event":"keyDown"})", true},
        {"lone surrogate in the event", R"({"event":"\udc00"})", true},
        {"number out of range in the payload", R"({"event":"keyDown","payload":{"x":1e400}})",
         false},
        {"number out of range as the action", R"({"event":"keyDown","action":1e400})", true},
        {"number out of range as the event", R"({"action":"a","event":-1e400})", true},
        {"400-digit integer as the context",
         R"({"event":"keyUp","context":)" + std::string(400, '9') + "}", true},
        {"lone surrogate in an array as the device", R"({"event":"keyDown","device":["\ud800"]})",
         true},
        {"number out of range in an object as the context",
         R"({"event":"keyUp","context":{"a":[1,1e400]}})", true},
        {"number out of range as a deep link's url",
         R"({"event":"didReceiveDeepLink","payload":{"url":[1e400]}})", true},
        {"array payload holding a number out of range", R"({"event":"keyDown","payload":[1e400]})",
         false},
        {"device info that is a string holding a lone surrogate",
         R"({"event":"deviceDidConnect","deviceInfo":"\ud800"})", false},
    };
    for (const auto& message : cases) {
        SCOPED_TRACE(message.name);
        // The base class is named because the library uses two types here: parse_error for a lone
        // surrogate and out_of_range for a number that is too large.
        EXPECT_THROW(ESDEventScanner::Read(message.text), json::exception);
        if (message.refusedWithoutObjects) {
            EXPECT_THROW(ESDEventScanner::Read(message.text, false), json::exception);
        } else {
            // Shows that payload and deviceInfo are only checked in this mode, so a value the
            // library cannot represent inside them does no harm. The deep link's url is the
            // exception, as it is read from the payload in both modes and its row is marked true.
            EXPECT_NO_THROW(ESDEventScanner::Read(message.text, false));
        }
    }
    // A deep link's url is read only for its event.
    const ESDEventFields key =
        ESDEventScanner::Read(R"({"event":"keyDown","payload":{"url":[1e400]}})", false);
    EXPECT_EQ(key.event, "keyDown");
    EXPECT_EQ(key.url, "");
}

// In the second row the payload comes before the event, so whether its url is wanted can be
// settled only once the whole message has been seen. In the last row a second payload replaces the
// first, and the url "a" found in the first must go with it.
TEST(ESDEventScanner, PayloadTextsAreReadForTheirEventsOnly) {
    const struct {
        const char* text;
        const char* application;
        const char* url;
    } cases[] = {
        {R"({"event":"applicationDidLaunch","payload":{"application":"m","url":"u"}})", "m", ""},
        {R"({"payload":{"application":"m","url":"u"},"event":"didReceiveDeepLink"})", "", "u"},
        {R"({"event":"keyDown","payload":{"application":"m","url":"u"}})", "", ""},
        {R"({"event":"didReceiveDeepLink","payload":{"url":"caf\u00e9"}})", "", "caf\xc3\xa9"},
        {R"({"event":"didReceiveDeepLink","payload":{"url":"a"},"payload":{}})", "", ""},
    };
    for (const auto& message : cases) {
        for (const bool readObjects : {true, false}) {
            SCOPED_TRACE(std::string(message.text) + (readObjects ? " with" : " without"));
            const ESDEventFields fields = ESDEventScanner::Read(message.text, readObjects);
            EXPECT_EQ(fields.application, message.application);
            EXPECT_EQ(fields.url, message.url);
        }
    }
}

// An inspector that cuts a text inside a character leaves a lone surrogate in the key's
// settings, and the host sends them with every event of that key: inside the payload it reads
// as U+FFFD, so the payload is built and the key keeps working.
TEST(ESDEventScanner, LoneSurrogatesInThePayloadReadAsTheReplacementCharacter) {
    const std::string replacement = "\xef\xbf\xbd";  // U+FFFD in UTF-8
    const struct {
        const char* name;
        std::string payload;  // as the host writes it
        std::string built;    // as dump() writes it
    } cases[] = {
        {"a text cut after the high half", R"({"settings":{"label":"ab\ud83d"}})",
         R"({"settings":{"label":"ab)" + replacement + R"("}})"},
        {"a low half alone", R"({"s":"\udc00x"})", R"({"s":")" + replacement + R"(x"})"},
        {"a high half before another escape", R"({"s":"\ud83d\u0041"})",
         R"({"s":")" + replacement + R"(A"})"},
        {"halves in the wrong order", R"({"s":"\ude00\ud83d"})",
         R"({"s":")" + replacement + replacement + R"("})"},
        {"a high half before a pair", R"({"s":"\ud83d\ud83d\ude00"})",
         R"({"s":")" + replacement + "\xf0\x9f\x98\x80\"}"},
        {"a pair is kept", R"({"s":"\ud83d\ude00"})", "{\"s\":\"\xf0\x9f\x98\x80\"}"},
        {"an escaped backslash is no escape", R"({"s":"\\ud800"})", R"({"s":"\\ud800"})"},
        {"in a member name", R"({"\ud800":1})", R"({")" + replacement + R"(":1})"},
        {"deep in an array", R"({"s":[[{"t":["\udbff"]}]]})",
         R"({"s":[[{"t":[")" + replacement + R"("]}]]})"},
    };
    for (const auto& payload : cases) {
        SCOPED_TRACE(payload.name);
        // The message is a named variable that lives as long as the fields, because payloadText is
        // compared below; built inside the call, it would be gone by then.
        const std::string message =
            R"({"action":"a","context":"c","event":"keyDown","payload":)" + payload.payload + "}";
        const ESDEventFields fields = ESDEventScanner::Read(message);  // it views the message
        EXPECT_EQ(fields.event, "keyDown");
        EXPECT_EQ(fields.context, "c");
        EXPECT_EQ(fields.payload.dump(), payload.built);
        // The raw text keeps the escapes as the host wrote them; only the built payload has the
        // replacement.
        EXPECT_EQ(fields.payloadText, payload.payload);
    }
    // The texts read in a payload are read the same way, objects built or not.
    for (const bool readObjects : {true, false}) {
        SCOPED_TRACE(readObjects ? "with objects" : "without objects");
        EXPECT_EQ(ESDEventScanner::Read(
                      R"({"event":"didReceiveDeepLink","payload":{"url":"x\ud800"}})", readObjects)
                      .url,
                  "x" + replacement);
        EXPECT_EQ(ESDEventScanner::Read(
                      R"({"event":"applicationDidLaunch","payload":{"application":"\udfff"}})",
                      readObjects)
                      .application,
                  replacement);
    }
}

TEST(ESDEventScanner, ObjectsOnlyCheckedAreNull) {
    // The text has to stay in the plain form, or the quick half of the test stops at its
    // ASSERT_TRUE. It gives both members a non-empty object, so null can only mean that they were
    // not built.
    const std::string text =
        R"({"event":"deviceDidConnect","payload":{"a":[{},{}]},"deviceInfo":{"b":1}})";
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "quick reader" : "general way");
        ESDEventFields fields;
        if (plain) {
            ASSERT_TRUE(ESDEventScanner::Scan(text, fields, false));
        } else {
            fields = ESDEventScanner::Parse(text, false);
        }
        EXPECT_EQ(fields.event, "deviceDidConnect");
        EXPECT_TRUE(fields.payload.is_null());
        EXPECT_TRUE(fields.deviceInfo.is_null());
    }
}

// Compares with values written by hand. The table test sets one reader against the other, so a
// mistake they share, such as two swapped fields, would pass there and fail here.
TEST(ESDEventScanner, TypicalMessagesFieldByField) {
    ESDEventFields fields;
    ASSERT_TRUE(ESDEventScanner::Scan(
        R"({"action":"a","context":"c","device":"d","event":"keyDown","payload":{"state":1}})",
        fields));
    EXPECT_EQ(fields.event, "keyDown");
    EXPECT_EQ(fields.context, "c");
    EXPECT_EQ(fields.action, "a");
    EXPECT_EQ(fields.device, "d");
    // The 1 in this literal is signed, and the library's == compares numbers by value across
    // kinds, so this checks the value only; the kind is covered by Shape.
    EXPECT_EQ(fields.payload, json({{"state", 1}}));
    EXPECT_TRUE(fields.deviceInfo.is_null());
}

}  // namespace

// Read into fields used before: as read into new ones, and a large text's memory let go, so
// that reused fields keep no more than some short texts between messages.
TEST(ESDEventScanner, ReadIntoUsedFieldsReadsAsIntoNewOnes) {
    // Long enough that a string which keeps its buffer shows it clearly in its capacity.
    const std::string large(100000, 'c');
    // The order matters: each message leaves out members that an earlier one filled. The second
    // has no context after the 100,000 bytes of the first, the third no application, and the last
    // has only an event, so anything left over from before shows up as a difference. The array is
    // declared before the reused fields and so outlives their view of a message.
    const std::string messages[] = {
        R"({"action":"a","context":")" + large + R"(","device":"d","event":"keyDown"})",
        R"({"event":"applicationDidLaunch","payload":{"application":"x"},"deviceInfo":{}})",
        R"({"event":"keyUp","action":"b\u00e9"})",
        R"({"event":"keyUp"})",
    };
    ESDEventFields used;
    for (const std::string& message : messages) {
        // Cut to 60 characters, so that a failure on the first message does not print all of its
        // 100,000-byte context.
        SCOPED_TRACE(message.substr(0, 60));
        const ESDEventFields fresh = ESDEventScanner::Read(message);
        ESDEventScanner::ReadInto(message, used);
        EXPECT_EQ(used.event, fresh.event);
        EXPECT_EQ(used.context, fresh.context);
        EXPECT_EQ(used.action, fresh.action);
        EXPECT_EQ(used.device, fresh.device);
        EXPECT_EQ(used.payload, fresh.payload);
        EXPECT_EQ(used.deviceInfo, fresh.deviceInfo);
        EXPECT_EQ(used.payloadText, fresh.payloadText);
        EXPECT_EQ(used.application, fresh.application);
        EXPECT_EQ(used.url, fresh.url);
    }
    // Reads the large message again, because the later ones have replaced its context. After this
    // the context's capacity is at least 100,000, which gives the check after Clear something to
    // find.
    ESDEventScanner::ReadInto(messages[0], used);
    used.Clear();
    EXPECT_TRUE(used.context.empty());
    // Being empty is not enough: std::string::clear() usually keeps the buffer, so Clear has to
    // give up the memory as well as the text.
    EXPECT_LT(used.context.capacity(), large.size());
}
