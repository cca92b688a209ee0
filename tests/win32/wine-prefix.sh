#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests and registers the test GPI
# component in it.
set -euo pipefail
dir=$1
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
cd "$dir"
wine regsvr32 gpitestserver.dll
wineserver -w
