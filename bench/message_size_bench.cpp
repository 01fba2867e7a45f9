// The time of one host message by its size: data for the plugin holding n empty objects and one
// letter outside ASCII, which the quick reader leaves to the general way. Each benchmark fits
// its times from 1k to 1M objects to a line: a straight line has its time per object flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Common/EPLJSONUtils.h"
#include "reading/ESDEventScanner.h"

namespace {

std::string Message(std::int64_t objects) {
    std::string message = R"({"action":"com.corvane.remote.play","context":"A1B2",)"
                          R"("event":"sendToPlugin","payload":{"name":"caf)"
                          "\xc3\xa9"
                          R"(","items":[{})";
    message.reserve(message.size() + 3 * static_cast<std::size_t>(objects) + 3);
    for (std::int64_t object = 1; object < objects; ++object) {
        message += ",{}";
    }
    return message + "]}}";
}

template <typename Read>
void Run(benchmark::State& state, Read read) {
    const std::string message = Message(state.range(0));
    for (auto _ : state) {
        read(message);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

// The whole message as a value, nesting checked.
void BM_StrictParse(benchmark::State& state) {
    Run(state,
        [](const std::string& message) { benchmark::DoNotOptimize(EPLJSONUtils::Parse(message)); });
}

// The dispatcher's reading for a plugin that reads payloads.
void BM_ReadWithObjects(benchmark::State& state) {
    Run(state, [](const std::string& message) {
        benchmark::DoNotOptimize(ESDEventScanner::Read(message, true));
    });
}

// The dispatcher's reading for corvane-remote, which reads no payload.
void BM_ReadWithoutObjects(benchmark::State& state) {
    Run(state, [](const std::string& message) {
        benchmark::DoNotOptimize(ESDEventScanner::Read(message, false));
    });
}

}  // namespace

BENCHMARK(BM_StrictParse)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadWithObjects)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadWithoutObjects)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
