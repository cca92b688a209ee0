#!/usr/bin/env bash
# Runs one cross-compiled test binary in the Windows tests' Wine prefix.
set -euo pipefail
dir=$1
shift
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cd "$dir"
status=0
wine "$@" || status=$?
wineserver -w || true
exit $status
