#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets (clang 14, libFuzzer, ASan + UBSan) and
# fuzzes each of them for FUZZ_SECONDS (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/fuzz.sh

Installs what is missing (as root), builds the fuzz targets (build/fuzz: clang 14, libFuzzer,
AddressSanitizer and UndefinedBehaviorSanitizer) and fuzzes each for FUZZ_SECONDS seconds
(default 30), e.g. FUZZ_SECONDS=300 scripts/fuzz.sh. Takes no arguments." "$@"

ensure_packages $CORVANE_BUILD_PACKAGES clang-14 libclang-rt-14-dev
cmake --preset fuzz -DCORVANE_FUZZ_SECONDS="${FUZZ_SECONDS:-30}" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz -L fuzz
