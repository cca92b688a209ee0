#!/usr/bin/env bash
# The Windows program as an operator gets it, under Wine on a virtual display
# with openbox: made by scripts/package-windows, installed silently by its
# installer, upgraded over an edited config.ini (which stays), started, used
# with keys on the us and fr layouts, the "-" button's keyboard press and the
# test GPI component's line, seen on the screen (board and mirror pixel-exact at
# their places, STOP blanks the board, closing is refused while running), and
# uninstalled silently. Runs in the Windows tests' Wine prefix.
set -euo pipefail
win_dir=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/scripts/xvfb-lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
export WINEPREFIX="$win_dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
app=""
cleanup() {
  end_children "${app:-}"
  # Wine's own processes end with the prefix's server, before the display goes.
  timeout 60 wineserver -w || wineserver -k || true
  end_children "${wm:-}"
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
# Every Wine process of this test sees the display: the first one starts
# Wine's desktop process, which later windows share.
timeout 60 wineserver -w || true
start_xvfb 1920x1080
# openbox as it comes, except that Alt+Space is left to the program, as
# Windows does: it opens the window's system menu.
sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml > "$work/rc.xml"
grep -q 'A-space' "$work/rc.xml" && fail "openbox's Alt+Space is still bound"
openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
wm=$!

eventually() { # eventually SECONDS COMMAND...: until the command succeeds
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.1
  done
}

# --- The packages.
"$repo/scripts/package-windows" "$work/out" >/dev/null
version=$(sed -n 's/^project(Zentrel VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
setup=$work/out/zentrel-$version-setup.exe
[ -f "$setup" ] || fail "no installer"
[ -f "$work/out/zentrel-$version-win32-setup.exe" ] || fail "no 32-bit installer"
for arch in win64 win32; do
  listing=$(unzip -Z1 "$work/out/zentrel-$version-$arch.zip" | sort | tr '\n' ' ')
  [ "$listing" = "README.txt config.ini zentrel.com zentrel.exe " ] || fail "$arch zip holds: $listing"
  # Texts for Windows: no Linux paths, shells or package tools in them.
  for text in config.ini README.txt; do
    linux=$(unzip -p "$work/out/zentrel-$version-$arch.zip" "$text" | grep -nE '/dev/|sudo|apt |~/|\bbash\b' || true)
    [ -z "$linux" ] || fail "the $arch zip's $text speaks of Linux: $linux"
  done
done
unzip -p "$work/out/zentrel-$version-win32.zip" zentrel.exe > "$work/pe32"
unzip -p "$work/out/zentrel-$version-win64.zip" zentrel.exe > "$work/pe64"
# The machine field of the PE header: 0x14c i386, 0x8664 x86-64.
pe_machine() { od -An -tx2 -j $(( $(od -An -tu4 -j 60 -N4 "$1") + 4 )) -N2 "$1" | tr -d ' '; }
[ "$(pe_machine "$work/pe64")" = 8664 ] || fail "the win64 program is not x86-64"
[ "$(pe_machine "$work/pe32")" = 014c ] || fail "the win32 program is not i386"

# --- Installed per user, no administrator: under %LOCALAPPDATA%\Programs.
local_app=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
home=$(winepath -u "$local_app\\Programs\\Zentrel" 2>/dev/null)
rm -rf "$home"
wine "$setup" /S
wineserver -w # every process of the prefix has ended
[ -f "$home/uninstall.exe" ] || fail "the installer installed nothing in $home"
for f in zentrel.exe config.ini config.example.ini README.txt; do
  [ -f "$home/$f" ] || fail "$f is not installed"
done
start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
[ -f "$start_menu/Zentrel.lnk" ] || fail "no Start-menu entry"
wine "$home/zentrel.exe" --version > "$work/version.txt" 2>&1 || true
[ "$(tr -d '\r' < "$work/version.txt")" = "zentrel $version" ] ||
  fail "--version: $(od -c "$work/version.txt" | head -5)"

# --- The operator's config.ini for this test, kept by an upgrade.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf '%s\r\n' "// an operator's own file" "x0=40" "y0=640" "team=3" "loop=10" "font=Arial" "bold=1" \
  "size1=90" "size2=80" "size3=56" "size4=48" "size5=44" "size6=44" \
  "color1=#FF4040" "color2=#40FF40" "color3=#4080FF" "color4=#FFFF40" "color5=#FF40FF" "color6=#40FFFF" \
  "key1=65" "key2=49" "key3=0" "key4=0" "key5=0" "key6=0" \
  "gpi3=alpha" "onclose3=1" "copyX1=300" "copyY1=600" "copyS1=3" "http=127.0.0.1:$port" \
  "journal=laps.sqlite" > "$home/config.ini"
cp "$home/config.ini" "$work/config.ini"
wine "$setup" /S
wineserver -w
cmp -s "$home/config.ini" "$work/config.ini" || fail "the upgrade changed config.ini"
[ -f "$home/zentrel.exe" ] || fail "the upgrade lost the program"
wine "$home/zentrel.exe" --check-config > "$work/check.txt" 2>&1 ||
  fail "--check-config: $(cat "$work/check.txt")"
grep -q 'GPI line "alpha" (opens here)' "$work/check.txt" || fail "the test component's line: $(cat "$work/check.txt")"

# --- "zentrel" typed in cmd runs zentrel.com: the check's report in the
# console, its exit code in %ERRORLEVEL%, the prompt after it.
head -n 5 "$home/config.ini" > "$home/broken.ini"
printf '@echo off\r\ncd /d "%%~dp0"\r\nzentrel --check-config\r\necho exit=%%ERRORLEVEL%%\r\nzentrel --check-config broken.ini\r\necho exit=%%ERRORLEVEL%%\r\nzentrel --bogus\r\necho exit=%%ERRORLEVEL%%\r\n' > "$home/check.bat"
wine cmd /c "$(winepath -w "$home/check.bat")" > "$work/cmd.txt" 2>&1 || true
tr -d '\r' < "$work/cmd.txt" > "$work/cmd-lf.txt"
grep -q 'The program would start with this file.' "$work/cmd-lf.txt" || fail "cmd: no report: $(cat "$work/cmd-lf.txt")"
[ "$(grep -o '^exit=[0-9]*' "$work/cmd-lf.txt" | tr '\n' ' ')" = "exit=0 exit=1 exit=2 " ] ||
  fail "cmd: exit codes: $(cat "$work/cmd-lf.txt")"
grep -q 'Wrang data into config file' "$work/cmd-lf.txt" || fail "cmd: no reason for the broken file"
rm -f "$home/broken.ini" "$home/check.bat"

# --- Started on the display with its window manager.
state() { curl -s --max-time 2 "http://127.0.0.1:$port/state.json"; }
counts_are() { state | grep -q "\"counts\":\[$1"; }
start_program() {
  (cd "$home" && exec wine zentrel.exe) >/dev/null 2>&1 &
  app=$!
  eventually 60 bash -c "xdotool search --onlyvisible --name '^Zentrel\$' >/dev/null" ||
    fail "no main window"
  main=$(xdotool search --onlyvisible --name '^Zentrel$' | head -1)
  eventually 30 state >/dev/null || fail "no web view"
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
}
# Real key events (XTEST) to the main window, made active first.
press() {
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool key --delay 60 "$@"
}
running_is() { state | grep -q "\"running\":$1"; }
# START/STOP's middle, clicked: during a run the button takes no keyboard focus.
click_start() {
  local w h
  read -r w h < <(xwininfo -id "$main" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  xdotool mousemove --window "$main" $((w * 59 / 167)) $((h * 209 / 250)) click 1
}
# START by the focused button's space bar, STOP by a click. A press that comes
# before Wine has given the new window its focus is lost, so the state decides:
# press again only when the last press has had time to show.
run_state() {
  local want=$1 attempt
  for attempt in 1 2 3 4 5; do
    running_is "$want" && return 0
    if [ "$want" = true ]; then press space; else click_start; fi
    eventually 8 running_is "$want" && return 0
  done
  return 1
}
# Closes the main window (Alt+F4 through the window manager) and waits for
# the program to end.
close_program() {
  local attempt
  for attempt in 1 2 3 4 5; do
    press alt+F4
    eventually 8 bash -c "! kill -0 $app 2>/dev/null" && break
  done
  kill -0 "$app" 2>/dev/null && return 1
  wait "$app" 2>/dev/null || true
  app=""
}
shot() { import -window root "$work/screen.png"; }
region() { convert "$work/screen.png" -crop "$1" +repage "$2"; }
lit_pixels() { convert "$1" -threshold 1% -format '%[fx:round(mean*w*h)]' info:; }

setxkbmap -display "$DISPLAY" us
start_program
# Focus is on START, the first control that takes it: space presses it.
run_state true || fail "START did not start a run: $(state)"
counts_are "10,10,10" || fail "counts at START: $(state)"
press a a 1
eventually 10 counts_are "8,9,10" || fail "us keys: $(state)"
# START gave the keyboard away: Space and Enter during the run end nothing.
press space Return space Return
sleep 1
running_is true || fail "Space or Enter ended the run: $(state)"
kill -0 "$app" 2>/dev/null || fail "Enter during a run ended the program"
# The test component's line alpha: each closing is a lap of team 3.
for n in 1 2; do
  (cd "$win_dir" && wine gpitestpulse.exe alpha 1 1 >/dev/null)
  eventually 10 counts_are "8,9,$((10 - n))" || fail "GPI pulse $n: $(state)"
  sleep 0.3 # beyond the 200 ms guard
done
# The board and the mirror: where config.ini puts them, the mirror the board
# three times enlarged, pixel for pixel.
shot
region 208x104+40+640 "$work/board.png"
region 624x312+300+600 "$work/mirror.png"
[ "$(lit_pixels "$work/board.png")" -gt 200 ] || fail "the board shows no numbers"
convert "$work/board.png" -scale 300% "$work/expected.png"
wrong=$(compare -metric AE "$work/expected.png" "$work/mirror.png" null: 2>&1 || true)
[ "$wrong" = 0 ] || fail "mirror differs from the board x3 in $wrong pixels"
# The installer does not go on over a running Zentrel: silent, it ends with
# exit code 2 and leaves everything as it is.
set +e
wine "$setup" /S
status=$?
set -e
[ "$status" -eq 2 ] || fail "a silent install over a running Zentrel gave exit code $status"
kill -0 "$app" 2>/dev/null || fail "the installer ended the running program"
state | grep -q '"running":true' || fail "the run did not survive the installer"
# Closing is refused while running.
press alt+F4
sleep 1
kill -0 "$app" 2>/dev/null || fail "the program ended during a run"
state | grep -q '"running":true' || fail "closing stopped the run"
run_state false || fail "STOP: $(state)"
shot
region 208x104+40+640 "$work/board.png"
[ "$(lit_pixels "$work/board.png")" -eq 0 ] || fail "the board is not black after STOP"
close_program || fail "the program did not end when closed"

# On a French layout: the key that types "a" is VK_A, the one that types "&"
# is VK_1, as on Windows' own French layout.
setxkbmap -display "$DISPLAY" fr
start_program
run_state true || fail "START on fr: $(state)"
press a ampersand ampersand q
eventually 10 counts_are "9,8,10" || fail "fr keys: $(state)"
run_state false || fail "STOP on fr: $(state)"
close_program || fail "the program did not end on fr"
setxkbmap -display "$DISPLAY" us

# --- A PC without sound output (Wine's sound drivers off): --check-config and
# the start say so, and at the bell lap the sound that fails is a notice on the
# main window, not a box: the team keys pressed meanwhile all count. Then, in
# the same run, a second copy, the About box and a crash with its restart.
printf '%s\r\n' "lastlap=1" "lastlapsound=bell.wav" >> "$home/config.ini"
printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x00' > "$home/bell.wav"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv="
wine "$home/zentrel.exe" --check-config > "$work/check-sound.txt" 2>&1 || true
grep -q "warning: lastlapsound=bell.wav: can't be played now (Windows has no sound output)" \
  "$work/check-sound.txt" || fail "--check-config does not name the sound: $(cat "$work/check-sound.txt")"
lines() { curl -s --max-time 2 "http://127.0.0.1:$port/lines.json"; }
box_up() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
start_program
eventually 30 box_up "Zentrel config file" || fail "the start did not say that the sound can't be played"
findings=$(xdotool search --onlyvisible --name '^Zentrel config file$' | head -1)
xdotool windowactivate --sync "$findings" >/dev/null 2>&1 || true
xdotool key Return
eventually 10 bash -c "! xdotool search --onlyvisible --name '^Zentrel config file\$' >/dev/null 2>&1" ||
  fail "the findings box did not close"
run_state true || fail "START without sound: $(state)"
press a a a a a a a a a
eventually 30 counts_are "1," || fail "nine laps: $(state)"
told() { lines | grep -q '"cause":"cues","level":"warning","text":"The sound [^"]*bell.wav can'"'"'t be played'; }
eventually 20 told || fail "no notice of the sound: $(lines)"
box_up "Zentrel last lap and finish" && fail "a box came up during the run"
press a 1 1
eventually 30 counts_are "0,8," || fail "keys while the notice shows: $(state)"
box_up "Zentrel last lap and finish" && fail "a box came up during the run"

# geometry WINDOW: "x y width height" on the screen; clear_of X Y W H WINDOW
# WHAT: the window does not overlap that rectangle.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
clear_of() {
  local x y w h
  read -r x y w h < <(geometry "$5")
  (( x < $1 + $3 && $1 < x + w && y < $2 + $4 && $2 < y + h )) &&
    fail "$6 ($x,$y ${w}x$h) is under the window at $1,$2 $3x$4"
  return 0
}
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# A second copy started during the run (a double-click on the icon): its box
# is clear of the board and the mirror, and when it is closed the running copy
# has the keyboard again.
(cd "$home" && exec wine zentrel.exe) >/dev/null 2>&1 &
copy=$!
copy_box() { xdotool search --onlyvisible --name '^Zentrel$' 2>/dev/null | grep -vx "$main" | head -1; }
eventually 60 copy_box >/dev/null || fail "the second copy showed no box"
copybox=$(copy_box)
sleep 1 # placed once it is mapped
clear_of 40 640 208 104 "$copybox" "the second copy's box"
clear_of 300 600 624 312 "$copybox" "the second copy's box"
xdotool windowactivate --sync "$copybox" >/dev/null 2>&1 || true
xdotool key Return
eventually 30 bash -c "! kill -0 $copy 2>/dev/null" || fail "the second copy did not end after its box"
wait "$copy" 2>/dev/null || true
eventually 10 active_is "$main" || fail "the running copy did not get the keyboard back ($(xdotool getactivewindow) is active)"
xdotool key --delay 60 1
eventually 10 counts_are "0,7," || fail "a key after the second copy's box: $(state)"
state | grep -q '"running":true' || fail "the second copy ended the run"

# The About box, from the system menu (Alt+Space, its last item) during the
# run: a team key pressed while it has the focus counts, and the box stays.
press alt+space
sleep 1
xdotool key --delay 100 Up Return
eventually 30 box_up "About Zentrel" || fail "the system menu did not open the About box"
about=$(xdotool search --onlyvisible --name '^About Zentrel$' | head -1)
eventually 10 active_is "$about" || fail "the About box is not active"
xdotool key --delay 60 1
eventually 10 counts_are "0,6," || fail "a team key while the About box is open: $(state)"
box_up "About Zentrel" || fail "a team key closed the About box"
xdotool key Return
eventually 10 bash -c "! xdotool search --onlyvisible --name '^About Zentrel\$' >/dev/null 2>&1" ||
  fail "the About box did not close"

# A crash during the run (ended as Task Manager ends a program), then the
# restart's question to resume: readable, with the board at 100,100 and a
# big mirror over the screen's centre.
wine taskkill /F /IM zentrel.exe >/dev/null 2>&1 || true
eventually 30 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end when killed"
wait "$app" 2>/dev/null || true
sed -i 's/^x0=40\r$/x0=100\r/; s/^y0=640\r$/y0=100\r/; s/^copyX1=300\r$/copyX1=660\r/; s/^copyY1=600\r$/copyY1=384\r/' "$home/config.ini"
grep -q '^copyX1=660' "$home/config.ini" || fail "the config for the restart was not written"
(cd "$home" && exec wine zentrel.exe) >/dev/null 2>&1 &
app=$!
eventually 60 box_up "Zentrel journal" || fail "no question to resume after the kill"
question=$(xdotool search --onlyvisible --name '^Zentrel journal$' | head -1)
sleep 1
clear_of 100 100 208 104 "$question" "the question to resume"
clear_of 660 384 624 312 "$question" "the question to resume"
xdotool windowactivate --sync "$question" >/dev/null 2>&1 || true
xdotool key Return # Yes
eventually 60 bash -c "xdotool search --onlyvisible --name '^Zentrel\$' >/dev/null" || fail "no main window after resuming"
main=$(xdotool search --onlyvisible --name '^Zentrel$' | head -1)
eventually 30 counts_are "0,6," || fail "the run was not resumed: $(state)"
run_state false || fail "STOP without sound: $(state)"
close_program || fail "the program did not end without sound"
cp "$work/config.ini" "$home/config.ini"

# --- The lap log of the journal: the us run's five laps, with CR LF line ends
# once, the same bytes as the Linux build prints for the same journal.
wine "$home/zentrel.com" --laps --run 1 > "$work/laps.csv" 2> "$work/laps-err.txt" ||
  fail "--laps: $(cat "$work/laps-err.txt")"
[ "$(head -n 1 "$work/laps.csv" | od -An -c | tr -s ' ')" = "$(printf 'time,team,change,count,source,station,key,held,decided\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "--laps header: $(head -n 1 "$work/laps.csv" | od -c | head -3)"
[ "$(grep -c ',-1,' "$work/laps.csv")" -eq 5 ] || fail "--laps: $(cat "$work/laps.csv")"
linux=$win_dir/../zentrel
if [ -x "$linux" ]; then
  env -u DISPLAY "$linux" --laps --run 1 "$home/laps.sqlite" > "$work/laps-linux.csv" ||
    fail "the Linux build can't read the journal"
  cmp -s "$work/laps.csv" "$work/laps-linux.csv" || fail "--laps differs from the Linux build's"
fi

# --- Uninstalled silently; the operator's config.ini stays.
wine "$home/uninstall.exe" /S
eventually 60 bash -c "[ ! -e '$home/zentrel.exe' ]" || fail "the uninstaller left the program"
# The uninstaller runs from a copy of itself, on its own: wait for it to end.
timeout 120 wineserver -w || true
[ ! -e "$start_menu/Zentrel.lnk" ] || fail "the uninstaller left the Start-menu entry"
cmp -s "$home/config.ini" "$work/config.ini" || fail "the uninstaller took the operator's config.ini"
rm -rf "$home"
echo "installed, upgraded, used and uninstalled under Wine"
