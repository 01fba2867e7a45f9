#!/usr/bin/env bash
# Installs what is missing, builds the release presets of Linux and Windows, and packages them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh
no_arguments "usage: scripts/release.sh

Installs what is missing (as root; as another user it names every missing package at once),
builds the optimized, stripped release executables of Linux (build/release) and Windows
(build/windows-release), and packages them with scripts/package.sh into build/package: the
plugin folder, its zip and the debug information beside. Takes no arguments." "$@"

ensure_packages $CORVANE_RELEASE_PACKAGES
cmake --preset release >/dev/null
cmake --build --preset release-plugin -j "$(nproc)"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release -j "$(nproc)"
exec scripts/package.sh
