#!/bin/sh
# Runs a Windows test program under Wine ($1 is Wine). Under load Wine now and then fails to
# start a program at all: it exits at once having printed nothing, not even the test
# framework's first line. Only such a start is tried once more; a program that ran and failed
# fails as it did.
wine="$1"
shift
output=$(mktemp) || exit 1
"$wine" "$@" >"$output" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
    "$wine" "$@" >"$output" 2>&1
    status=$?
fi
cat "$output"
rm -f "$output"
exit "$status"
