#!/usr/bin/env bash
# The plugin cross-built for Windows with MinGW-w64: its unit tests run under Wine, then the
# end-to-end (the companion outage cases too), fault and corvane-listen tests of the Linux build
# run against the Windows executables.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/suites/windows.sh

Installs what is missing (as root), builds and runs the Windows build (build/windows) under Wine, and the end-to-end tests against it.
scripts/test.sh windows runs it as well. Takes no arguments." "$@"

require_companion_port
ensure_packages ${CORVANE_SUITE_PACKAGES[windows]}
build_preset windows
build_preset default end_to_end_test fault_test listen_test own_network

# Debian keeps Wine's programs out of the search path.
export wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
# Wine reads the tests' command lines in the locale's character set: UTF-8, as the host sends.
export WINEPREFIX="$PWD/build/windows/wine" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"

# Wine's server makes the Windows programs' sockets in the network namespace it started in.
wine_tests() {
    set -euo pipefail
    # The first Wine program started boots Wine's services, and they inherit its output pipes: a
    # test that reads the plugin's output would wait for them until its time-out. A wineserver
    # that stays, booted here once, keeps them away from the tests. One left from an earlier run
    # is ended first: it would hold its sockets in its own namespace.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -p
    trap '"$wineserver" -k' EXIT
    "$wine" wineboot >/dev/null 2>&1 </dev/null

    ctest --preset windows
    # Wine makes the plugin's sockets in its server, in this network namespace: these tests share
    # it (CORVANE_TEST_SHARED_NETWORK), so they run one at a time.
    CORVANE_TEST_SHARED_NETWORK=1 \
    CORVANE_TEST_LAUNCHER="$wine" \
    CORVANE_TEST_PLUGIN="$PWD/build/windows/com.corvane.remote.sdPlugin/corvane-remote.exe" \
    CORVANE_TEST_LISTEN="$PWD/build/windows/tools/corvane-listen.exe" \
    CORVANE_TEST_WITHOUT_HANDLES="$PWD/build/windows/tests/start_without_standard_handles.exe" \
        ctest --preset default -j 1 -R '^(EndToEnd|CompanionOutageEndToEnd|FaultTest|CorvaneListen)'
}
export -f wine_tests
# In a namespace of its own where it may, so that a Corvane application beside it keeps its port.
with_own_companion_port build/default/tools/own_network bash -c wine_tests
