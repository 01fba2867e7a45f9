#!/usr/bin/env bash
# Checks formatting of every source file and runs clang-tidy (the checks in .clang-tidy) over
# every unit this platform builds, benchmarks included; prints what it finds and fails when
# anything is found.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libgtest-dev libbenchmark-dev valgrind clang-format \
    clang-tidy
# Configured only, for its compilation database: nothing is built.
cmake -S . -B build/lint -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_BENCH=ON >/dev/null

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
status=0
clang-format --dry-run --Werror "${sources[@]}" || status=1

mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/lint/compile_commands.json |
    sed "s|^$PWD/||" | grep -v '^/' | sort -u)
echo "clang-tidy: ${#units[@]} units on $(nproc) cores ..." >&2
# One unit per run, as many runs as cores; a finding in a shared header is shown once.
findings=$(printf '%s\n' "${units[@]}" |
    xargs -P "$(nproc)" -n 1 clang-tidy -p build/lint --quiet 2>/dev/null |
    grep -E 'warning:|error:' | sort -u || true)
if [ -n "$findings" ]; then
    echo "$findings"
    status=1
fi
exit $status
