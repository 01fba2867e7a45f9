// What one log line costs the event loop, against the ways we did not take.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "Common/Logger.h"
#include "Common/SystemLog.h"
#include "CorvaneConfig.h"

namespace {

const std::string kLine = "OnMessage: <private>\n";

int OpenDevNull() {
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Our path: queue the line for the writer thread (standard error and the system log).
void BM_LoggerWrite(benchmark::State& state) {
    const int devNull = OpenDevNull();
    {
        Logger logger(devNull, std::make_unique<SystemLog>(corvane::kLogIdentity), false,
                      corvane::kLogQueueLimit);
        for (auto _ : state) {
            logger.Write(kLine);
        }
        logger.Flush(std::chrono::seconds(5));
        state.counters["dropped"] = static_cast<double>(logger.Dropped());
    }
    close(devNull);
}
BENCHMARK(BM_LoggerWrite);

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
