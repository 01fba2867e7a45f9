#!/usr/bin/env bash
# Installs what is missing, builds the Release preset, and measures corvane-remote side by side
# with the Node.js baseline and the floor forwarder, then runs the stage micro-benchmarks.
# Prints the table of medians; the last line is the ratios line.
# Extra arguments go to the load driver, e.g. scripts/bench.sh --runs 3 --flood 50000.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libbenchmark-dev
command -v node >/dev/null || ensure_packages nodejs
command -v npm >/dev/null || ensure_packages npm
build_preset release >&2

# The baseline's one dependency, at the version the lock file names.
(cd bench/baseline && { npm ci --no-audit --no-fund --loglevel=error || npm install --no-audit --no-fund --loglevel=error; }) >&2

echo "== micro-benchmarks: the stages of one key event" >&2
build/release/bench/key_event_bench --benchmark_min_time=0.5 >&2
build/release/bench/log_bench --benchmark_min_time=0.5 >&2

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
# The driver binds the companion's port, which the test suites use too: one at a time.
flock /tmp/corvane-ctest.lock build/release/bench/bench_driver --node "$(command -v node)" "$@"
