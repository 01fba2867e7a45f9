// Where the microseconds of one key event go, stage by stage: parse and dispatch, the datagram
// text, the send, and all of them together as the event loop runs them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>

#include "BenchEvent.h"
#include "Common/ESDEventDispatcher.h"
#include "CorvaneRemotePlugin.h"
#include "UDPClient.h"
#include "devkit/DatagramReceiver.h"
#include "reading/ESDEventScanner.h"

namespace {

constexpr int kDrainEvery = 256;

/// A plugin whose handlers only keep what they were given from being optimised away.
class IdlePlugin : public ESDBasePlugin {
public:
    void KeyDownForAction(const std::string& action, const std::string&, const json& payload,
                          const std::string&) override {
        benchmark::DoNotOptimize(action.data());
        benchmark::DoNotOptimize(&payload);
    }
    void KeyUpForAction(const std::string&, const std::string&, const json&,
                        const std::string&) override {}
    void WillAppearForAction(const std::string&, const std::string&, const json&,
                             const std::string&) override {}
    void WillDisappearForAction(const std::string&, const std::string&, const json&,
                                const std::string&) override {}
    void DeviceDidConnect(const std::string&, const json&) override {}
    void DeviceDidDisconnect(const std::string&) override {}
    void SendToPlugin(const std::string&, const std::string&, const json&,
                      const std::string&) override {}
};

// Runs `send` once an iteration; the datagrams are taken off `receiver` outside the timing.
template <typename Send>
void SendLoop(benchmark::State& state, DatagramReceiver& receiver, Send send) {
    int sent = 0;
    for (auto _ : state) {
        send();
        if (++sent % kDrainEvery == 0) {
            state.PauseTiming();
            receiver.ReceiveBurst(static_cast<std::size_t>(-1), std::chrono::milliseconds(0),
                                  [](std::string_view) {});
            state.ResumeTiming();
        }
    }
}

// The general way: the JSON parser builds the whole message, the lookups copy what they read.
void BM_ParseAndLookUp(benchmark::State& state) {
    const std::string& frame = bench::KeyDownFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ESDEventScanner::Parse(frame));
    }
}
BENCHMARK(BM_ParseAndLookUp);

// The quick reader the dispatcher uses for plain messages like this one.
void BM_QuickRead(benchmark::State& state) {
    const std::string& frame = bench::KeyDownFrame();
    for (auto _ : state) {
        ESDEventFields fields;
        benchmark::DoNotOptimize(ESDEventScanner::Scan(frame, fields));
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_QuickRead);

void BM_ParseAndDispatch(benchmark::State& state) {
    const std::string& frame = bench::KeyDownFrame();
    IdlePlugin plugin;
    for (auto _ : state) {
        ESDEventDispatcher::Dispatch(frame, plugin);
    }
}
BENCHMARK(BM_ParseAndDispatch);

void BM_DatagramText(benchmark::State& state) {
    const std::string action = bench::kAction;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CorvaneRemotePlugin::DatagramText(action, "keyDown"));
    }
}
BENCHMARK(BM_DatagramText);

void BM_UDPSend(benchmark::State& state) {
    DatagramReceiver receiver(0, 64 << 20);
    UDPClient client(receiver.Port(), "127.0.0.1");
    const std::string datagram = bench::kKeyDownDatagram;
    SendLoop(state, receiver, [&] { benchmark::DoNotOptimize(client.send_message(datagram)); });
}
BENCHMARK(BM_UDPSend);

// Everything the event loop does for one key-down after the WebSocket library handed it over,
// the log line aside (log_bench): parse, dispatch, datagram text, send.
void BM_KeyDownWithoutLog(benchmark::State& state) {
    DatagramReceiver receiver(0, 64 << 20);
    CorvaneRemotePlugin plugin(receiver.Port(), "127.0.0.1");
    const std::string& frame = bench::KeyDownFrame();
    SendLoop(state, receiver, [&] { ESDEventDispatcher::Dispatch(frame, plugin); });
}
BENCHMARK(BM_KeyDownWithoutLog);

// The same for a one-tick turn of the volume dial: its quick reading and dispatch, and the
// press of volume-up it becomes (two datagrams, where a key-down sends one). No hand turns a
// dial this fast: the rate of its presses is lifted, so that every turn sends.
void BM_DialRotateOneTickWithoutLog(benchmark::State& state) {
    DatagramReceiver receiver(0, 64 << 20);
    CorvaneRemotePlugin plugin(receiver.Port(), "127.0.0.1", std::numeric_limits<int>::max());
    const std::string& frame = bench::DialRotateFrame();
    SendLoop(state, receiver, [&] { ESDEventDispatcher::Dispatch(frame, plugin); });
}
BENCHMARK(BM_DialRotateOneTickWithoutLog);

}  // namespace
