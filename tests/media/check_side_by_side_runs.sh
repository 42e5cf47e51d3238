#!/bin/sh
# Runs a test twice at once, the second a little later, as another build or worktree on the same
# machine would: both must keep every byte of their own recording.
# Usage: check_side_by_side_runs.sh BINARY GTEST_FILTER
binary=$1
filter=$2
out=$(mktemp -d)
"$binary" --gtest_filter="$filter" >"$out/first" 2>&1 &
first=$!
sleep 0.3
"$binary" --gtest_filter="$filter" >"$out/second" 2>&1
second=$?
wait $first
first=$?
status=0
if [ $first -ne 0 ]; then echo "first run failed:"; cat "$out/first"; status=1; fi
if [ $second -ne 0 ]; then echo "second run failed:"; cat "$out/second"; status=1; fi
rm -rf "$out"
exit $status
