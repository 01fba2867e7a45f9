#!/usr/bin/env bash
# Installs what is missing, builds and runs the named test suites, or all of them:
#   default   the whole suite as built for use
#   asan      the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows   the Windows build (MinGW-w64) under Wine, and the end-to-end tests against it
#   macos     the macOS compile-and-link check: both macOS presets cross-built with zig, and
#             every source checked against the manifest's minimum macOS version
set -euo pipefail
cd "$(dirname "$0")/.."

all_suites=(default asan windows macos)
[ $# -gt 0 ] || set -- "${all_suites[@]}"
for suite in "$@"; do
    if [ ! -f "scripts/suites/$suite.sh" ]; then
        echo "unknown suite: $suite (suites: ${all_suites[*]})" >&2
        exit 2
    fi
done
for suite in "$@"; do
    echo "== suite $suite" >&2
    bash "scripts/suites/$suite.sh"
done
