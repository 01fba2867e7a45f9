#!/usr/bin/env bash
# The whole test suite, as built for use.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/suites/default.sh

Installs what is missing (as root), builds and runs the whole test suite, as built for use (build/default).
scripts/test.sh default runs it as well. Takes no arguments." "$@"

require_companion_port
ensure_packages ${CORVANE_SUITE_PACKAGES[default]}
build_preset default
# The whole run in a network namespace of its own, where it may: beside a Corvane application too.
with_own_companion_port build/default/tools/own_network ctest --preset default
