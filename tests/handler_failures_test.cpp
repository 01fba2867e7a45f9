/*
 * Checks which handler errors reach the log and which are left out as repeats. The first test
 * plays lists of scripted calls through HandlerFailures::Run and compares the whole log with the
 * expected text; the second sends JSON messages through the dispatcher, so that the errors come
 * from a plugin's handlers. Each log is read only after the logger was flushed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Common/ESDEventDispatcher.h"
#include "connection/HandlerFailures.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"
#include "support/LogFile.h"
#include "support/RecordingPlugin.h"

namespace {

using std::chrono::milliseconds;

/// What one handler call does.
enum class Outcome { Returns, RuntimeError, TypeError, NotAnException };

struct Call {
    const char* event;
    Outcome outcome;
    const char* text = "";
};

// Acts as the handler: it returns or throws as the call says. The call's text is used for
// RuntimeError alone.
void Perform(const Call& call) {
    switch (call.outcome) {
        case Outcome::Returns:
            return;
        case Outcome::RuntimeError:
            throw std::runtime_error(call.text);
        // Asking a JSON number for a string throws the library's type_error 302; the return below
        // only keeps the case from running on into the next.
        case Outcome::TypeError:
            // What a handler meets reading a text member that holds a number.
            nlohmann::json(42).get<std::string>();
            return;
        case Outcome::NotAnException:
            // An int does not derive from std::exception, so only a catch-all handler can stop it.
            throw 7;
    }
}

// The middle part is the JSON library's own wording, compared letter for letter: a library release
// that words it differently breaks these cases.
constexpr const char* kTypeErrorLine =
    "Handler of keyDown failed: [json.exception.type_error.302] type must be string, but is "
    "number\n";

struct Case {
    const char* name;
    std::vector<Call> calls;
    std::string log;
};

// One line per kind of failure (event and error type) per episode; an episode of an event ends
// when a handler of it returns.
TEST(HandlerFailures, OneLinePerKindOfFailurePerEpisode) {
    // In the third case the last TypeError stays out of the log although a RuntimeError came in
    // between: all kinds seen in an episode are remembered, not just the latest. In the fourth,
    // keyDown's "a" is logged again after the return, while keyUp's "b" is not.
    const Case cases[] = {
        {"a handler that always throws",
         {{"keyDown", Outcome::TypeError},
          {"keyDown", Outcome::TypeError},
          {"keyDown", Outcome::TypeError}},
         kTypeErrorLine},
        {"the same type with another text is the same kind",
         {{"keyUp", Outcome::RuntimeError, "first"}, {"keyUp", Outcome::RuntimeError, "second"}},
         "Handler of keyUp failed: first\n"},
        {"another type or another event is another kind",
         {{"keyDown", Outcome::TypeError},
          {"keyDown", Outcome::RuntimeError, "no URL"},
          {"keyUp", Outcome::RuntimeError, "no URL"},
          {"keyDown", Outcome::TypeError}},
         std::string(kTypeErrorLine) +
             "Handler of keyDown failed: no URL\nHandler of keyUp failed: no URL\n"},
        {"a handler that returns ends its event's episode only",
         {{"keyDown", Outcome::RuntimeError, "a"},
          {"keyUp", Outcome::RuntimeError, "b"},
          {"keyDown", Outcome::Returns},
          {"keyDown", Outcome::RuntimeError, "a"},
          {"keyUp", Outcome::RuntimeError, "b"}},
         "Handler of keyDown failed: a\nHandler of keyUp failed: b\nHandler of keyDown failed: "
         "a\n"},
        {"handlers that return log nothing",
         {{"keyDown", Outcome::Returns}, {"timer", Outcome::Returns}},
         ""},
        {"a thrown value that is no exception",
         {{"timer", Outcome::NotAnException}, {"timer", Outcome::NotAnException}},
         "Handler of timer failed: an exception that is no std::exception\n"},
        {"outside text in the error is escaped",
         {{"sendToPlugin", Outcome::RuntimeError, "bad\nline\x1b[31m"}},
         "Handler of sendToPlugin failed: bad\\nline\\x1b[31m\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case gets its own file, logger and failures, since a remembered failure would
        // silence the same kind in the next case.
        LogFile logFile;
        Logger logger(logFile.WriteEnd(), nullptr, false, 1 << 16);
        HandlerFailures failures(logger);
        for (const Call& call : test.calls) {
            failures.Run(call.event, [&call] { Perform(call); });
        }
        // Without a completed flush the file could still lack lines, so the test stops here rather
        // than compare a partial log.
        ASSERT_TRUE(logger.Flush(milliseconds(5000)));
        EXPECT_EQ(logFile.ReadAll(), test.log);
    }
}

// Given the connection's failures, a handler's error ends there, named by its event; what is
// no message at all still reaches the caller, which logged it already.
TEST(ESDEventDispatcher, HandlerErrorsEndInTheFailuresAndAreLogged) {
    LogFile logFile;
    Logger logger(logFile.WriteEnd(), nullptr, false, 1 << 16);
    HandlerFailures failures(logger);
    RecordingPlugin plugin;
    for (const char* event : {"keyDown", "keyDown", "sendToPlugin"}) {
        // The event is pasted in unescaped, which suits only names that need no JSON escaping.
        const std::string message = std::string(R"({"action":"throw","event":")") + event + R"("})";
        EXPECT_NO_THROW(ESDEventDispatcher::Dispatch(message, plugin, failures));
    }
    EXPECT_THROW(ESDEventDispatcher::Dispatch("not json", plugin, failures),
                 nlohmann::json::parse_error);
    ASSERT_TRUE(logger.Flush(milliseconds(5000)));
    // The second keyDown adds no line, and neither does the text that failed to parse.
    EXPECT_EQ(logFile.ReadAll(),
              "Handler of keyDown failed: handler failed\n"
              "Handler of sendToPlugin failed: handler failed\n");
}

}  // namespace
