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
start_xvfb 1920x1080
openbox >/dev/null 2>&1 &
wm=$!
trap 'timeout 60 wineserver -w || wineserver -k; end_children "$wm"; stop_xvfb' EXIT
cd "$dir"
status=0
wine "$@" || status=$?
exit $status
