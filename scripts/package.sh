#!/usr/bin/env bash
# Assembles com.corvane.remote.sdPlugin holding the plugin executable of every platform built so
# far, and corvane-remote-<version>.zip of it for distribution, both in build/package:
#   scripts/package.sh [--output FOLDER] [BUILD-FOLDER...]
# The build folders default to build/default and build/windows. Builds nothing itself: build the
# presets first (on a Mac, build/default holds the macOS executable).
set -euo pipefail
project="$(cd "$(dirname "$0")/.." && pwd)"

absolute() {
    case "$1" in
    /*) echo "$1" ;;
    *) echo "$PWD/$1" ;;
    esac
}

output="$project/build/package"
if [ "${1:-}" = --output ]; then
    [ $# -ge 2 ] || { echo "usage: $0 [--output FOLDER] [BUILD-FOLDER...]" >&2; exit 2; }
    output="$(absolute "$2")"
    shift 2
fi
builds=()
for build in "$@"; do
    builds+=("$(absolute "$build")")
done
[ ${#builds[@]} -gt 0 ] || builds=("$project/build/default" "$project/build/windows")

mkdir -p "$output"
list="$(IFS=';' && echo "${builds[*]}")"
cmake -DOUTPUT="$output" -DBUILDS="$list" -P "$project/cmake/PackagePlugin.cmake"
