#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RetryInterrupted.h"

namespace {

// Each case: the results the call gives in turn, each with whether a signal cut it short; the
// result returned and how many calls were made.
TEST(RetryInterrupted, CallsAgainOnlyWhileASignalCutsTheCallShort) {
    struct Outcome {
        long result;
        bool interrupted;
    };
    const struct {
        const char* name;
        std::vector<Outcome> outcomes;
        long result;
        std::size_t calls;
    } cases[] = {
        {"succeeds at once", {{5, false}}, 5, 1},
        {"zero is no failure", {{0, true}}, 0, 1},
        {"fails on something else", {{-1, false}, {7, false}}, -1, 1},
        {"interrupted twice, then succeeds", {{-1, true}, {-1, true}, {3, false}}, 3, 3},
        {"interrupted, then fails", {{-1, true}, {-1, false}, {9, false}}, -1, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::size_t calls = 0;
        const long result = RetryInterrupted([&] { return test.outcomes[calls++].result; },
                                             [&] { return test.outcomes[calls - 1].interrupted; });
        EXPECT_EQ(result, test.result);
        EXPECT_EQ(calls, test.calls);
    }
}

}  // namespace
