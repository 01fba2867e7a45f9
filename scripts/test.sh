#!/usr/bin/env bash
# Installs what is missing, builds and runs the named test suites, or all of them:
#   default   the whole suite as built for use
#   asan      the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows   the Windows build (MinGW-w64) under Wine, and the end-to-end tests against it
#   macos     the macOS compile-and-link check: both macOS presets cross-built with zig, and
#             every source checked against the manifest's minimum macOS version
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

all_suites=(default asan windows macos)
answer_help "usage: scripts/test.sh [SUITE...]

Installs what is missing (as root), builds and runs the named test suites, or all of them:
  default   the whole suite as built for use (build/default)
  asan      the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan)
  windows   the Windows build (MinGW-w64, build/windows) under Wine, and the end-to-end tests
            against it
  macos     the macOS compile-and-link check (zig), in the background beside the others
Exit status: 0 when every suite passed, 2 for bad usage, another status when one failed." "$@"
[ $# -gt 0 ] || set -- "${all_suites[@]}"
for suite in "$@"; do
    case "$suite" in
    -*) refuse_usage "unknown option $suite" ;;
    esac
    if [[ ! " ${all_suites[*]} " =~ " $suite " ]]; then
        refuse_usage "unknown suite: $suite (suites: ${all_suites[*]})"
    fi
done
mkdir -p build
# Every suite but the macOS check uses the companion's port: a taken one is named before anything
# is installed or built, where no namespace can be made for it.
for suite in "$@"; do
    if [ "$suite" != macos ]; then
        require_companion_port
        break
    fi
done

# The first suite's packages now; the later suites' are installed in the background while the
# first one builds (installing waits on the network and the disk, building on the processors).
# Each suite still asks for its own, and waits for that install where it is not done yet.
ensure_packages ${CORVANE_SUITE_PACKAGES[$1]}
if [ "$(id -u)" -eq 0 ] && [ $# -gt 1 ]; then
    later=()
    for suite in "${@:2}"; do
        later+=(${CORVANE_SUITE_PACKAGES[$suite]})
    done
    ensure_packages "${later[@]}" >build/background-install.log 2>&1 &
fi

# Says that the suite $1, started at $2 (in SECONDS), passed and how long it took.
report_passed() {
    local seconds=$((SECONDS - $2))
    echo "== suite $1 passed in $((seconds / 60)) min $((seconds % 60)) s" >&2
}

# The macOS check only compiles and links, and runs nothing: beside other suites it builds in the
# background at the lowest priority (SCHED_IDLE), on processor time they leave unused (their
# installs, links and tests), so it never slows their timed tests. Its output: build/macos.log.
macos_job=""
macos_started=build/macos.started
stop_macos() {
    # Stopped only once past its installs: an install cut off would leave the package manager to
    # mend. Its own process group holds the compilers it started.
    if [ -n "$macos_job" ] && [ -e "$macos_started" ]; then
        kill -- "-$macos_job" 2>/dev/null || true
    fi
}
foreground=()
for suite in "$@"; do
    if [ "$suite" = macos ] && [ $# -gt 1 ]; then
        rm -f "$macos_started"
        set -m  # a process group of its own
        (
            ensure_packages ${CORVANE_SUITE_PACKAGES[macos]}
            ensure_zig
            touch "$macos_started"
            exec chrt --idle 0 bash scripts/suites/macos.sh
        ) </dev/null >build/macos.log 2>&1 &
        macos_job=$!
        macos_start=$SECONDS
        set +m
    else
        foreground+=("$suite")
    fi
done
# Never left running half way: a failed suite stops the macOS check; installs are waited for.
trap 'stop_macos; wait' EXIT

for suite in "${foreground[@]}"; do
    start=$SECONDS
    echo "== suite $suite" >&2
    bash "scripts/suites/$suite.sh"
    report_passed "$suite" "$start"
done
if [ -n "$macos_job" ]; then
    echo "== suite macos (in the background since the start)" >&2
    status=0
    wait "$macos_job" || status=$?
    macos_job=""
    cat build/macos.log >&2
    if [ "$status" -ne 0 ]; then
        echo "== suite macos failed (above)" >&2
        exit "$status"
    fi
    report_passed macos "$macos_start"
fi
