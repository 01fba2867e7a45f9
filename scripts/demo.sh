#!/usr/bin/env bash
# Installs what is missing, builds, and shows a key press travelling from a host to the companion.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libgtest-dev
build_preset default >/dev/null
ctest --preset default -R 'EndToEnd\.' --verbose
