#!/usr/bin/env bash
# Installs what is missing, builds and runs the named test suites, or all of them:
#   default   the whole suite as built for use
#   asan      the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows   the Windows build (MinGW-w64) under Wine, and the end-to-end tests against it
#   macos     the macOS compile-and-link check: both macOS presets cross-built with zig, and
#             every source checked against the manifest's minimum macOS version
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

all_suites=(default asan windows macos)
[ $# -gt 0 ] || set -- "${all_suites[@]}"
for suite in "$@"; do
    if [ ! -f "scripts/suites/$suite.sh" ]; then
        echo "unknown suite: $suite (suites: ${all_suites[*]})" >&2
        exit 2
    fi
done

# The first suite's packages now; the later suites' are installed in the background while the
# first one builds (installing waits on the network and the disk, building on the processors).
# Each suite still asks for its own, and waits for that install where it is not done yet.
ensure_packages ${CORVANE_SUITE_PACKAGES[$1]}
if [ "$(id -u)" -eq 0 ] && [ $# -gt 1 ]; then
    later=()
    for suite in "${@:2}"; do
        later+=(${CORVANE_SUITE_PACKAGES[$suite]})
    done
    mkdir -p build
    (
        ensure_packages "${later[@]}"
        if [[ " ${*:2} " == *" macos "* ]]; then
            ensure_zig
        fi
    ) >build/background-install.log 2>&1 &
    # Never stopped half way: an install cut off would leave the package manager to mend.
    trap 'wait' EXIT
fi

for suite in "$@"; do
    start=$SECONDS
    echo "== suite $suite" >&2
    bash "scripts/suites/$suite.sh"
    seconds=$((SECONDS - start))
    echo "== suite $suite passed in $((seconds / 60)) min $((seconds % 60)) s" >&2
done
