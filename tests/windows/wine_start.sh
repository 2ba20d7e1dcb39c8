#!/bin/sh
# Makes the Wine prefix $1 afresh and leaves its server running (persistent)
# for the tests that follow.
set -e
prefix=$1
export WINEPREFIX="$prefix"
wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$prefix"
# The server and the processes wineboot starts outlive this script: they
# must not hold on to the test's output.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
echo "wine: prefix $prefix ready"
