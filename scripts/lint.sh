#!/usr/bin/env bash
# Checks formatting and runs clang-tidy (the checks in .clang-tidy) over the sources of this
# platform (the macOS and Windows layers are left to their own builds); prints what it finds
# and fails when anything is found.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages $CORVANE_BUILD_PACKAGES libgtest-dev libbenchmark-dev clang-format clang-tidy
cmake --preset default >/dev/null
mapfile -t sources < <(git ls-files '*.cpp' '*.h' | grep -v -E '(Mac|Windows)\.cpp$')
status=0
clang-format --dry-run --Werror "${sources[@]}" || status=1
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^bench/')
if clang-tidy -p build/default --quiet "${units[@]}" 2>/dev/null | grep -E 'warning:|error:'; then
    status=1
fi
exit $status
