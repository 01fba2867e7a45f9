#!/usr/bin/env bash
# Installs what is missing, builds the Release preset, and measures corvane-remote side by side
# with the Node.js baseline and the floor forwarder, then runs the stage micro-benchmarks.
# Prints the instructions per key event, then the table of medians; the last line is the ratios
# line.
# Extra arguments go to the load driver, e.g. scripts/bench.sh --runs 3 --flood 50000.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

# The load driver's options, each with a value; --node is this script's to give.
driver_options="--runs --samples --flood --warmup --idle --earlier --output"
answer_help "usage: scripts/bench.sh [--runs N] [--samples N] [--flood N] [--warmup N]
                       [--idle SECONDS] [--earlier PATH] [--output FOLDER]

Installs what is missing (as root), builds the release preset (build/release), measures
corvane-remote side by side with the Node.js baseline and the floor forwarder, then runs the
micro-benchmarks of the stages of one key event. Takes a few minutes. Prints the instructions
per key event (counted with callgrind, beside the floor's: they hold on a loaded machine), then
the table of medians; the last line is the ratios line. The options go to the load driver
(--earlier to the instruction count too):
  --runs N          measured runs of each program (default 5)
  --samples N       frames sent one at a time, each awaited (default 2000)
  --flood N         events of the throughput flood
  --warmup N        events sent one at a time before anything is measured (default 1000)
  --idle SECONDS    the idle period measured (default 10)
  --earlier PATH    measure that executable (an earlier corvane-remote) in the baseline's
                    place, so two builds are compared side by side
  --output FOLDER   where each program's standard output and error go" "$@"
earlier=()
for ((i = 1; i <= $#; i += 2)); do
    option="${!i}"
    [[ " $driver_options " =~ " $option " ]] || refuse_usage "unknown option $option"
    [ $i -lt $# ] || refuse_usage "$option needs a value"
    next=$((i + 1))
    [ "$option" != --earlier ] || earlier=(--earlier "${!next}")
done

ensure_packages $CORVANE_BUILD_PACKAGES libbenchmark-dev valgrind
command -v node >/dev/null || ensure_packages nodejs
command -v npm >/dev/null || ensure_packages npm
build_preset release >&2

# The baseline's one dependency, at the version the lock file names.
(cd bench/baseline && { npm ci --no-audit --no-fund --loglevel=error || npm install --no-audit --no-fund --loglevel=error; }) >&2

echo "== micro-benchmarks: the stages of one key event" >&2
build/release/bench/key_event_bench --benchmark_min_time=0.5 >&2
build/release/bench/log_bench --benchmark_min_time=0.5 >&2

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
# Both bind the companion's port, which the test suites use too: one at a time.
flock /tmp/corvane-ctest.lock build/release/bench/instruction_count --valgrind "$(command -v valgrind)" "${earlier[@]}"
echo
flock /tmp/corvane-ctest.lock build/release/bench/bench_driver --node "$(command -v node)" "$@"
