#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libgtest-dev
build_preset default
ctest --preset default
