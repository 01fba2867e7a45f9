/*
 * Holds FrameUtf8::Decode and HostClientConfig to the behaviour of websocketpp's own validator and
 * client config. One group of tests feeds the same text, cut in two at each position, to both
 * checks. Another sends the same streams of frames through a hybi13 reader of each config, in
 * writes of each size, and compares bytes taken, errors and messages. The last group prepares the
 * same outgoing messages with both configs and compares the frames once the random mask is undone.
 * The tables and tests also state expected results, so that agreement alone is not enough.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/processors/hybi13.hpp>

#include "connection/FrameUtf8.h"
#include "connection/HostClientConfig.h"

namespace {

using Validator = websocketpp::utf8_validator::validator;

/// What a validator said of a message given in two pieces: each piece's answer and the end's.
struct Answer {
    // The flags start false, and a piece after a refused one is not decoded, so its flag and the
    // end's stay false. A text that merely stops inside a character gives true, true, false.
    bool first = false;
    bool second = false;
    bool complete = false;
    bool operator==(const Answer& other) const {
        return first == other.first && second == other.second && complete == other.complete;
    }
};

// One validator takes both pieces, because it remembers a character begun in the first. With
// "\xc3\xa9" cut at 1, the first piece is accepted unfinished and the second completes it.
Answer LibraryAnswer(const std::string& text, std::size_t cut) {
    Validator validator;
    Answer answer;
    answer.first = validator.decode(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
    answer.second = answer.first &&
                    validator.decode(text.begin() + static_cast<std::ptrdiff_t>(cut), text.end());
    answer.complete = answer.second && validator.complete();
    return answer;
}

// Takes the same steps as LibraryAnswer, with the library's validator still holding the state
// between pieces. The final complete() asks that object, so Decode has to leave it in the right
// state even where it finds the bytes by its own means.
Answer FastAnswer(const std::string& text, std::size_t cut) {
    Validator validator;
    Answer answer;
    answer.first = FrameUtf8::Decode(validator, text.data(), text.data() + cut);
    answer.second =
        answer.first && FrameUtf8::Decode(validator, text.data() + cut, text.data() + text.size());
    answer.complete = answer.second && validator.complete();
    return answer;
}

/// Checks the two answers at every cut of `text` into two pieces.
void ExpectSameAtEveryCut(const std::string& text) {
    // The cut runs from 0 up to and including the size, so either piece may be empty; an empty
    // text still gets one round, with both pieces empty.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const Answer library = LibraryAnswer(text, cut);
        const Answer fast = FastAnswer(text, cut);
        // A fatal failure leaves only this function: the remaining cuts of the text are skipped,
        // while the calling test goes on to its next text.
        ASSERT_TRUE(fast == library)
            << "cut at " << cut << ": library " << library.first << library.second
            << library.complete << ", fast " << fast.first << fast.second << fast.complete;
    }
}

// Has to be defined before kTexts and kStreams, which build their strings from it when the program
// starts; within one source file such objects are initialised in order of definition.
const std::string kAscii = "{\"event\":\"keyDown\",\"context\":\"abc\"}";

struct TextCase {
    const char* name;
    std::string text;
    bool valid;  ///< the literal's own answer, so that the table says what it holds
};

// Seven digits before the three-byte character put its lead byte at offset 7 and the rest at 8 and
// 9, across an eight-byte edge. The NUL case passes its length of 4, since a plain literal would
// end the string at the NUL.
const TextCase kTexts[] = {
    {"empty", "", true},
    {"ASCII only, longer than a word", kAscii, true},
    {"two-byte character in ASCII", kAscii + "\xc3\xa9" + kAscii, true},
    {"three-byte character at a word's edge", "1234567\xe2\x82\xac" + kAscii, true},
    {"four-byte character at the end", kAscii + "\xf0\x9f\x8e\xb9", true},
    {"characters back to back", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\xc3\xa9", true},
    {"overlong slash", kAscii + "\xc0\xaf" + kAscii, false},
    {"overlong three bytes", kAscii + "\xe0\x80\xaf", false},
    {"surrogate", kAscii + "\xed\xa0\x80" + kAscii, false},
    {"above U+10FFFF", "\xf4\x90\x80\x80", false},
    {"cut short, then ASCII", kAscii + "\xe2\x82" + kAscii, false},
    {"cut short at the end", kAscii + "\xe2\x82", false},
    {"lone continuation byte", kAscii + "\x80" + kAscii, false},
    {"0xff in ASCII", "{\"action\":\"bad \xff\xfe\",\"event\":\"keyDown\"}", false},
    {"NUL and DEL", std::string("a\0b\x7f", 4) + kAscii, true},
};

TEST(FrameUtf8Test, AnswersAsTheLibrarysCheckAtEveryCut) {
    for (const TextCase& textCase : kTexts) {
        SCOPED_TRACE(textCase.name);
        Validator validator;
        // Both calls are needed: a text ending in "\xe2\x82" decodes without refusal, and only
        // complete() tells that its last character is missing a byte.
        const bool whole =
            validator.decode(textCase.text.begin(), textCase.text.end()) && validator.complete();
        ASSERT_EQ(whole, textCase.valid);
        ExpectSameAtEveryCut(textCase.text);
    }
}

TEST(FrameUtf8Test, AnswersAsTheLibrarysCheckOnEveryTwoBytesInASCII) {
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            SCOPED_TRACE(testing::Message() << first << " " << second);
            // Seven letters in front put the pair at offsets 7 and 8, so in an uncut text it lies
            // across an eight-byte edge. The text has 19 bytes and is therefore tried at 20 cuts.
            ExpectSameAtEveryCut("abcdefg" + pair + "hijklmnopq");
        }
    }
}

TEST(FrameUtf8Test, AnswersAsTheLibrarysCheckOnMixedTexts) {
    // Mostly ASCII with lead and continuation bytes strewn in, as a frame that is nearly right.
    const std::string alphabet =
        std::string("abcdefgh\"{}:,") + "\x80\xbf\xc2\xc3\xe2\xed\xf0\xf4\xff";
    // The fixed seed gives the same texts on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(38);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    // The distribution includes its upper bound, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text(length(random), ' ');
        for (char& byte : text) {
            byte = alphabet[pick(random)];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        ExpectSameAtEveryCut(text);
    }
}

/// One unmasked frame as a host writes it.
std::string Frame(websocketpp::frame::opcode::value opcode, bool fin, const std::string& payload) {
    // The top bit marks a message's last frame and the low bits carry the opcode: a final text
    // frame starts with 0x81, an unfinished one with 0x01.
    std::string frame(1, static_cast<char>((fin ? 0x80 : 0x00) | opcode));
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else {
        frame += static_cast<char>(126);
        // The 16-bit length goes high byte first: a payload of 302 bytes gives 126, 0x01, 0x2e.
        // There is no eight-byte form here, so a payload has to stay below 65536 bytes.
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    }
    return frame + payload;
}

/// What a client's frame reader made of a stream: each write's bytes taken and error, then
/// the messages it finished.
struct Reading {
    // Gets one entry per call of consume, so a write that holds several frames may add several.
    // The errors grow in step with it, a successful call adding the message of an empty error
    // code.
    std::vector<std::size_t> taken;
    std::vector<std::string> errors;
    std::vector<std::string> messages;
};

template <typename Config>
Reading ReadAsClient(const std::string& stream, std::size_t write) {
    typename Config::rng_type rng;
    // The second false makes this the client's end, which reads unmasked frames such as Frame
    // writes. The reader keeps a reference to rng, which therefore has to outlive it.
    websocketpp::processor::hybi13<Config> reader(
        false, false, std::make_shared<typename Config::con_msg_manager_type>(), rng);
    Reading reading;
    // consume takes a buffer it may write to, so it is given a copy and the caller's stream stays
    // unchanged for the next reading.
    std::string bytes = stream;
    for (std::size_t at = 0; at < bytes.size(); at += write) {
        std::size_t count = std::min(write, bytes.size() - at);
        auto* buffer = reinterpret_cast<std::uint8_t*>(bytes.data() + at);
        std::size_t offset = 0;
        // consume may stop before the end of what it is given, as it does when a message is
        // finished; the loop then offers the rest again.
        while (offset < count) {
            std::error_code error;
            const std::size_t taken = reader.consume(buffer + offset, count - offset, error);
            reading.taken.push_back(taken);
            reading.errors.push_back(error.message());
            // Nothing is read after an error, so the last entry of errors tells whether the stream
            // was refused.
            if (error) {
                return reading;
            }
            offset += taken;
            if (reader.ready()) {
                // Taking the message also makes the reader ready for the next one, so this has to
                // come before the next consume.
                reading.messages.push_back(reader.get_message()->get_payload());
            }
        }
    }
    return reading;
}

struct StreamCase {
    const char* name;
    std::string stream;
    bool refused;  ///< whether the stream holds a text that is not UTF-8
};

using websocketpp::frame::opcode::binary;
using websocketpp::frame::opcode::continuation;
using websocketpp::frame::opcode::text;

// The pair of cases across fragments share a first frame ending in "\xe2\x82". A next frame
// starting with "\xac" completes the character and passes; one starting with "{" is refused. The
// check thus has to carry its state from frame to frame.
const StreamCase kStreams[] = {
    {"two text frames", Frame(text, true, kAscii) + Frame(text, true, "\xc3\xa9" + kAscii), false},
    {"not UTF-8 in one frame", Frame(text, true, kAscii + "\xff" + kAscii), true},
    {"character across fragments",
     Frame(text, false, kAscii + "\xe2\x82") + Frame(continuation, true, "\xac" + kAscii), false},
    {"not UTF-8 across fragments",
     Frame(text, false, kAscii + "\xe2\x82") + Frame(continuation, true, kAscii), true},
    {"text frame cut short at its end", Frame(text, true, kAscii + "\xf0\x9f"), true},
    // The library checks a message's end only when its last frame is a text frame: a fragmented
    // message ending cut short reaches the plugin, whose reading refuses it.
    {"message cut short in its last fragment",
     Frame(text, false, kAscii) + Frame(continuation, true, kAscii + "\xf0\x9f"), false},
    {"not UTF-8 in a later fragment",
     Frame(text, false, kAscii) + Frame(continuation, false, kAscii) +
         Frame(continuation, true, "\xed\xa0\x80"),
     true},
    {"binary frame is not checked", Frame(binary, true, "\xff\xfe") + Frame(text, true, kAscii),
     false},
    {"long text frame", Frame(text, true, std::string(300, 'k') + "\xc3\xa9"), false},
};

TEST(FrameUtf8Test, OurClientReadsFramesAsTheLibrarysOwnClient) {
    for (const StreamCase& streamCase : kStreams) {
        SCOPED_TRACE(streamCase.name);
        const Reading whole = ReadAsClient<websocketpp::config::asio_client>(
            streamCase.stream, streamCase.stream.size());
        // Tests the table against the library first. Each stream holds at least one frame, so
        // errors has a last entry to look at.
        ASSERT_EQ(whole.errors.back() != std::error_code().message(), streamCase.refused);
        // The host's writes may end anywhere: one byte at a time up to all at once.
        for (std::size_t write = 1; write <= streamCase.stream.size(); ++write) {
            SCOPED_TRACE(testing::Message() << "writes of " << write);
            // The library reads again for each write size, because the bytes taken per call depend
            // on how the stream is split.
            const Reading library =
                ReadAsClient<websocketpp::config::asio_client>(streamCase.stream, write);
            const Reading ours = ReadAsClient<HostClientConfig>(streamCase.stream, write);
            EXPECT_EQ(ours.taken, library.taken);
            EXPECT_EQ(ours.errors, library.errors);
            EXPECT_EQ(ours.messages, library.messages);
        }
    }
}

TEST(FrameUtf8Test, TextThatIsNotUtf8IsTheLibrarysInvalidUtf8Error) {
    // The connection closes with 1007 on exactly this error (fault_test sees it end to end).
    const Reading reading = ReadAsClient<HostClientConfig>(
        Frame(text, false, "\xe2\x82") + Frame(continuation, true, "x"), 64);
    // After "\xe2\x82" a continuation byte is due and the second frame brings "x". Both frames
    // together are seven bytes, so they arrive in a single write of up to 64.
    ASSERT_FALSE(reading.errors.empty());
    EXPECT_EQ(reading.errors.back(), websocketpp::processor::error::make_error_code(
                                         websocketpp::processor::error::invalid_utf8)
                                         .message());
}

/// A message a client is asked to send: none (a null message) when `opcode` is absent.
struct Outgoing {
    const char* name;
    bool present;
    websocketpp::frame::opcode::value opcode;
    bool fin;
    std::string payload;
};

const std::string kAlert = R"({"context":"0123456789abcdef0123456789abcdef","event":"showAlert"})";

/// What a frame writer made of a message: its error, and for a frame its header with the four
/// key bytes taken out, the key, and the payload unmasked with that key.
struct Prepared {
    // When this is set the other fields keep their defaults, as PrepareAs returns before it fills
    // them.
    std::error_code error;
    std::string header;
    std::string key;
    std::string payload;
    bool prepared = false;
    websocketpp::frame::opcode::value opcode = continuation;
};

// Builds message, output and writer from one config, so that a config's own message and manager
// types are used throughout. With server false the writer masks the payload; with server true it
// sends it plain.
template <typename Config>
Prepared PrepareAs(bool server, const Outgoing& outgoing, bool nullOut) {
    typename Config::rng_type rng;
    const auto manager = std::make_shared<typename Config::con_msg_manager_type>();
    websocketpp::processor::hybi13<Config> writer(false, server, manager, rng);
    typename Config::message_type::ptr in;
    if (outgoing.present) {
        in = manager->get_message(outgoing.opcode, outgoing.payload.size());
        in->set_payload(outgoing.payload);
        in->set_fin(outgoing.fin);
    }
    const auto out = nullOut ? nullptr : manager->get_message();
    Prepared prepared;
    prepared.error = writer.prepare_data_frame(in, out);
    // This return has to come before out is read: with nullOut there is no message behind the
    // pointer.
    if (prepared.error) {
        return prepared;
    }
    prepared.header = out->get_header();
    prepared.payload = out->get_payload();
    if (!server) {
        // A client's key is the header's last four bytes.
        const std::size_t keyAt = prepared.header.size() - 4;
        // The key is copied before it is cut from the header. For a payload of 4 bytes the header
        // shrinks from 6 bytes to 2, and what is left can be compared between writers whose keys
        // differ.
        prepared.key = prepared.header.substr(keyAt);
        prepared.header.erase(keyAt);
        // Masking is an XOR with the key repeated each four bytes, so the same XOR undoes it: byte
        // 5 uses key byte 1.
        for (std::size_t at = 0; at < prepared.payload.size(); ++at) {
            prepared.payload[at] = static_cast<char>(prepared.payload[at] ^ prepared.key[at % 4]);
        }
    }
    prepared.prepared = out->get_prepared();
    prepared.opcode = out->get_opcode();
    return prepared;
}

/// The header's length: two bytes, then two or eight more for a long payload.
std::size_t HeaderLength(std::size_t payload) {
    // The mask key is not counted, since PrepareAs has cut it out. So 125 gives 2, 126 and 65535
    // give 4, and 65536 gives 10.
    return payload < 126 ? 2 : payload < 65536 ? 4 : 10;
}

std::vector<Outgoing> OutgoingMessages() {
    using websocketpp::frame::opcode::close;
    using websocketpp::frame::opcode::ping;
    using websocketpp::frame::opcode::pong;
    std::vector<Outgoing> messages = {
        {"null message", false, text, true, ""},
        {"empty text", true, text, true, ""},
        {"alert", true, text, true, kAlert},
        {"text not the message's last", true, text, false, kAscii},
        {"continuation", true, continuation, true, kAscii},
        {"many characters", true, text, true,
         std::string(100, 'x') + "\xc3\xa9\xe2\x82\xac" + kAscii},
        {"binary not UTF-8", true, binary, true, "\xff\xfe" + kAscii + "\xc0"},
        {"ping", true, ping, true, kAscii},
        {"pong", true, pong, true, ""},
        {"close", true, close, true, ""},
    };
    // Every length to past two steps of the mask, then the edges of the header's length forms.
    for (std::size_t length = 1; length <= 40; ++length) {
        messages.push_back({"ASCII", true, text, true, std::string(length, 'a')});
    }
    for (const std::size_t length : {125, 126, 127, 65535, 65536}) {
        messages.push_back({"long ASCII", true, text, true, std::string(length, 'k')});
    }
    for (const TextCase& textCase : kTexts) {
        // The texts that are not UTF-8 go in as well; as text messages they must be refused, while
        // the table's binary message with such bytes must pass.
        messages.push_back({textCase.name, true, text, true, textCase.text});
    }
    return messages;
}

TEST(FrameUtf8Test, OurClientPreparesFramesAsTheLibrarysOwnClient) {
    using websocketpp::processor::error::make_error_code;
    using LibraryConfig = websocketpp::config::asio_client;
    for (const Outgoing& outgoing : OutgoingMessages()) {
        for (const bool server : {false, true}) {
            SCOPED_TRACE(testing::Message() << outgoing.name << ", " << outgoing.payload.size()
                                            << " bytes, " << (server ? "server" : "client"));
            const Prepared library = PrepareAs<LibraryConfig>(server, outgoing, false);
            const Prepared ours = PrepareAs<HostClientConfig>(server, outgoing, false);
            // Comparing the two errors first lets the branches below look at the library's alone:
            // what they show of it then holds for both.
            ASSERT_EQ(ours.error, library.error);
            // Has to come before the other branches: the absent message carries the opcode text
            // and an empty payload, and would otherwise be taken for one that can be sent.
            if (!outgoing.present) {
                EXPECT_EQ(library.error,
                          make_error_code(websocketpp::processor::error::invalid_arguments));
                continue;
            }
            if (websocketpp::frame::opcode::is_control(outgoing.opcode)) {
                EXPECT_EQ(library.error,
                          make_error_code(websocketpp::processor::error::invalid_opcode));
                continue;
            }
            Validator validator;
            const bool utf8 = validator.decode(outgoing.payload.begin(), outgoing.payload.end()) &&
                              validator.complete();
            // Only text is held to UTF-8, so a binary message goes on to the comparison of frames
            // whatever its bytes.
            if (outgoing.opcode == text && !utf8) {
                EXPECT_EQ(library.error,
                          make_error_code(websocketpp::processor::error::invalid_payload));
                continue;
            }
            ASSERT_FALSE(library.error);
            EXPECT_EQ(ours.header, library.header);
            EXPECT_EQ(library.header.size(), HeaderLength(outgoing.payload.size()));
            // Each payload was unmasked with its own writer's key, so both must give back the
            // original although the keys are drawn separately.
            EXPECT_EQ(ours.payload, outgoing.payload);
            EXPECT_EQ(library.payload, outgoing.payload);
            if (!server) {
                // A key of four zeros (one chance in 2^32) would leave the payload unmasked.
                EXPECT_NE(ours.key, std::string(4, '\0'));
            }
            EXPECT_TRUE(ours.prepared);
            EXPECT_EQ(ours.prepared, library.prepared);
            EXPECT_EQ(ours.opcode, outgoing.opcode);
            EXPECT_EQ(ours.opcode, library.opcode);
        }
    }
    // A message with nowhere to go is refused as the library refuses it.
    const Outgoing alert = {"alert", true, text, true, kAlert};
    // This alert is accepted in the loop above, so the missing output message is the one reason
    // left for the refusal.
    EXPECT_EQ(PrepareAs<HostClientConfig>(false, alert, true).error,
              make_error_code(websocketpp::processor::error::invalid_arguments));
    EXPECT_EQ(PrepareAs<LibraryConfig>(false, alert, true).error,
              make_error_code(websocketpp::processor::error::invalid_arguments));
}

}  // namespace
