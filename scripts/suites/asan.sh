#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/suites/asan.sh

Installs what is missing (as root), builds and runs the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan).
scripts/test.sh asan runs it as well. Takes no arguments." "$@"

require_companion_port
ensure_packages ${CORVANE_SUITE_PACKAGES[asan]}
build_preset asan
# The whole run in a network namespace of its own, where it may: beside a Corvane application too.
with_own_companion_port build/asan/tools/own_network ctest --preset asan
