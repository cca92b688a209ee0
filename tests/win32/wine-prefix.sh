#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests, once per test run: the test
# GPI component registered, Arial, Times New Roman and Courier New served by
# the Liberation fonts (Wine has none of them), Wine's own fonts for the dialog
# font, and no input method (dead keys work without one).
set -euo pipefail
dir=$1
export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# A server of the last run's prefix may still be winding down: ended first, so
# that the new prefix is not made under it.
[ -d "$WINEPREFIX" ] && { timeout 30 wineserver -w || wineserver -k || true; }
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
# wineboot returns before the prefix's first services have ended.
timeout 120 wineserver -w || true
cd "$dir"
wine regsvr32 gpitestserver.dll
cat > "$dir/prefix-settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"UseXIM"="N"
REG
wine regedit /S prefix-settings.reg
if [ -d /usr/share/wine/fonts ]; then
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  for f in /usr/share/wine/fonts/*; do
    [ -e "$fonts/$(basename "$f")" ] || ln -s "$f" "$fonts/"
  done
fi
wineserver -w
