#pragma once

#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

class Logger;

/// Runs the plugin's handlers and says when one fails: the error is dropped, as the host's
/// message it came from is, and logged as "Handler of <event> failed: <error>" once per kind
/// (the event and the error's type) per episode, which ends when a handler of that event next
/// returns normally. A handler that always throws logs one line, however often it runs.
class HandlerFailures {
public:
    /// Logs through the process-wide logger.
    HandlerFailures();
    /// Logs through `logger`, which must outlive this object.
    explicit HandlerFailures(Logger& logger) : mLogger(&logger) {}

    /// Calls `handler`, which handles `event`; whatever it throws ends here.
    template <typename Handler>
    void Run(std::string_view event, Handler&& handler) {
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception& error) {
            Failed(event, &error);
            return;
        } catch (...) {
            Failed(event, nullptr);
            return;
        }
        if (!mFailing.empty()) {
            Succeeded(event);
        }
    }

private:
    Logger* mLogger;
    /// The kinds of failure of the episodes going on: a few events and error types at most.
    std::set<std::pair<std::string, std::type_index>> mFailing;

    /// `error` is null for a thrown value that is no std::exception.
    void Failed(std::string_view event, const std::exception* error);
    void Succeeded(std::string_view event);
};
