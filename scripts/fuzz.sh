#!/usr/bin/env bash
# Installs what is missing, builds the fuzz targets (clang 14, libFuzzer, ASan + UBSan) and
# fuzzes each of them for FUZZ_SECONDS (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES clang-14 libclang-rt-14-dev
cmake --preset fuzz -DCORVANE_FUZZ_SECONDS="${FUZZ_SECONDS:-30}" >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
ctest --preset fuzz -L fuzz
