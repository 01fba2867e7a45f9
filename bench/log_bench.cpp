// What one log line costs the event loop, against the ways we did not take.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "logging/LogConfig.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"

namespace {

const std::string kLine = "OnMessage: <private>\n";

int OpenDevNull() {
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// The "OnMessage" line of a key event, queued for the writer thread.
void WriteOnMessageLine(Logger& logger) {
    logger.Write(kLine);
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Our path, lines back to back as in a flood. CPU time counts the writer thread too.
void BM_LoggerWrite(benchmark::State& state) {
    const int devNull = OpenDevNull();
    {
        Logger logger(devNull, std::make_unique<SystemLog>(corvane::kLogIdentity), false,
                      corvane::kLogQueueLimit);
        for (auto _ : state) {
            WriteOnMessageLine(logger);
        }
        logger.Flush(std::chrono::seconds(5));
        state.counters["dropped"] = static_cast<double>(logger.Dropped());
    }
    close(devNull);
}
BENCHMARK(BM_LoggerWrite)->MeasureProcessCPUTime();

// Lines one at a time, 50 us apart, as key presses come: the time given is the CPU time of the
// whole process per line (writer thread and its wake-ups included), the nap's own cost included;
// BM_NapOnly is that nap alone.
void SpacedLines(benchmark::State& state, bool log) {
    const int devNull = OpenDevNull();
    {
        Logger logger(devNull, std::make_unique<SystemLog>(corvane::kLogIdentity), false,
                      corvane::kLogQueueLimit);
        const timespec nap{0, 50000};
        for (auto _ : state) {
            const double start = ProcessCpuSeconds();
            if (log) {
                WriteOnMessageLine(logger);
            }
            nanosleep(&nap, nullptr);
            state.SetIterationTime(ProcessCpuSeconds() - start);
        }
        logger.Flush(std::chrono::seconds(5));
    }
    close(devNull);
}
void BM_LoggerWriteSpaced(benchmark::State& state) {
    SpacedLines(state, true);
}
BENCHMARK(BM_LoggerWriteSpaced)->UseManualTime();
void BM_NapOnly(benchmark::State& state) {
    SpacedLines(state, false);
}
BENCHMARK(BM_NapOnly)->UseManualTime();

// One system-log line sent directly, as the writer thread does.
void BM_SystemLogSend(benchmark::State& state) {
    SystemLog systemLog(corvane::kLogIdentity);
    for (auto _ : state) {
        systemLog.Send("OnMessage: <private>");
    }
}
BENCHMARK(BM_SystemLogSend);

// The plain alternatives, for comparison.
void BM_WriteStderrDirect(benchmark::State& state) {
    const int devNull = OpenDevNull();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(devNull, kLine.data(), kLine.size()));
    }
    close(devNull);
}
BENCHMARK(BM_WriteStderrDirect);

void BM_LibcSyslog(benchmark::State& state) {
    openlog(corvane::kLogIdentity, LOG_NDELAY, LOG_USER);
    for (auto _ : state) {
        syslog(LOG_NOTICE, "OnMessage: %s", "<private>");
    }
    closelog();
}
BENCHMARK(BM_LibcSyslog);

}  // namespace
