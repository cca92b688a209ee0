#!/usr/bin/env bash
# Runs one cross-compiled test binary in the Windows tests' Wine prefix on a
# virtual display of its own with a window manager (Wine leaves keeping windows
# on top to the window manager).
set -euo pipefail
dir=$1
shift
source "$(dirname "$0")/../../scripts/xvfb-lib.sh"
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's desktop process, started by the first program of a prefix's server,
# must see this display: no server of the prefix may be left from before.
timeout 60 wineserver -w || true
# ZENTREL_WINE_DPI: the display scaling for this run (96 is 100 %), put back
# to 96 afterwards.
dpi=${ZENTREL_WINE_DPI:-96}
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
}
start_xvfb 1920x1080
openbox >/dev/null 2>&1 &
wm=$!
trap 'timeout 60 wineserver -w || wineserver -k; [ "$dpi" = 96 ] || set_dpi 96; end_children "$wm"; stop_xvfb' EXIT
[ "$dpi" = 96 ] || set_dpi "$dpi"
export ZENTREL_EXPECT_DPI=$dpi
cd "$dir"
status=0
wine "$@" || status=$?
exit $status
