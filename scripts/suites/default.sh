#!/usr/bin/env bash
# The whole test suite, as built for use.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh

ensure_packages ${CORVANE_SUITE_PACKAGES[default]}
build_preset default
ctest --preset default
