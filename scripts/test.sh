#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once as built for use, once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libgtest-dev valgrind
build_preset default
ctest --preset default
build_preset asan
ctest --preset asan
