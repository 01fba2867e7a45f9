#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh

ensure_packages ${CORVANE_SUITE_PACKAGES[asan]}
build_preset asan
ctest --preset asan
