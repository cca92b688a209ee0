# Shared by the end-to-end tests. Sourced with the program's binary as $1: makes
# a private folder $work holding a copy of the program (config.ini goes beside
# it), and on exit ends the program ($app), the virtual display and the folder.
# With KEEP_E2E=1 the folder (config, screenshots) is kept in /tmp/e2e-kept for
# a look after a failure.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$repo/scripts/xvfb-lib.sh"

work=$(mktemp -d)
chmod 700 "$work"
trap 'end_children "${app:-}"; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT
cp "$1" "$work/zentrel"
export XDG_RUNTIME_DIR=$work
export XDG_STATE_HOME=$work  # a journal=default of a test stays in its folder

# In the sanitizer build, leaks of libraries the program does not own are not
# its reports (a test that ends the program normally would see them).
export LSAN_OPTIONS="suppressions=$repo/tests/e2e/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fail() { echo "FAIL: $*" >&2; exit 1; }

# free_port: a port no socket uses now, below the range the system hands out to
# outgoing connections, so that no other test's connection takes it meanwhile.
free_port() {
  local low port
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
  [ "$low" -gt 11000 ] || low=61000
  for _ in $(seq 200); do
    port=$((10000 + RANDOM % (low - 10000)))
    ss -Htuan "( sport = :$port )" | grep -q . || { echo "$port"; return; }
  done
  fail "no free port found"
}

# board_config TEAMS LAPS [Y0] [SIZE]: the 24 lines of a config.ini with the
# board at (0, Y0), white numbers of SIZE, keys 1, 2 and 3 for teams 1 to 3.
board_config() {
  printf 'x0=0\ny0=%d\nteam=%d\nloop=%d\nfont=Liberation Sans\nbold=1\n' "${3:-0}" "$1" "$2"
  for i in 1 2 3 4 5 6; do printf 'size%d=%d\ncolor%d=#FFFFFF\n' "$i" "${4:-60}" "$i"; done
  printf 'key1=49\nkey2=50\nkey3=51\nkey4=0\nkey5=0\nkey6=0\n'
}

# web_get [-i] PORT PATH: the body of the web view's answer to GET PATH on
# PORT, ending with a newline (with -i the whole answer, status line and
# headers included).
web_get() {
  local whole="" web
  [ "$1" = -i ] && { whole=1; shift; }
  exec {web}<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET %s HTTP/1.0\r\n\r\n' "$2" >&"$web"
  if [ -n "$whole" ]; then cat <&"$web"; else awk 'body {print} /^\r?$/ {body=1}' <&"$web"; fi
  exec {web}>&-
}
# web_state PORT: the program's /state.json.
web_state() { web_get "$1" /state.json; }

# geometry WINDOW: "x y width height" of the window on the screen.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# overlaps X Y W H X Y W H: the two rectangles share a pixel.
overlaps() {
  (( $1 < $5 + $7 && $5 < $1 + $3 && $2 < $6 + $8 && $6 < $2 + $4 ))
}

# window_of PID NAME: the program's visible window of that name (--all: xdotool
# otherwise takes windows that match any one of the criteria). The first window
# Qt maps under a name may be gone a moment later: the one taken is the one
# that is still there once the program has settled.
window_of() {
  local end=$((SECONDS + 30)) w
  while (( SECONDS < end )); do
    for w in $(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
      sleep 0.3
      xdotool getwindowname "$w" >/dev/null 2>&1 && { echo "$w"; return; }
    done
    sleep 0.2
  done
}

# start_program: starts the program ($app) and waits up to 30 s for its main
# window ($main) to be shown.
start_program() {
  "$work/zentrel" &
  app=$!
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
  [ -n "$main" ] || fail "the main window did not appear"
  sleep 0.5
}

# start_resumed: starts the program after a kill ($app) and answers Yes to
# "Resume this run?"; waits for the main window ($main).
start_resumed() {
  "$work/zentrel" &
  app=$!
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel journal$' | head -1 || true)
  [ -n "$box" ] || fail "no \"Resume this run?\" after a kill"
  xdotool windowfocus --sync "$box" key Return
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1 || true)
  [ -n "$main" ] || fail "the main window did not appear after resuming"
}

# click_start_stop: clicks START/STOP of the main window ($main) in its middle,
# from the dialog's layout (during a run the button takes no keyboard focus, so
# Enter and Space can't end a run).
click_start_stop() {
  local w h
  read -r w h < <(xwininfo -id "$main" | awk '/Width:/ {w=$NF} /Height:/ {h=$NF} END {print w, h}')
  xdotool mousemove --window "$main" $((w * 59 / 167)) $((h * 209 / 250)) click 1
}

# answer_box PID NAME [KEY]: presses KEY (Return) in the program's box of that
# name until no such box is left. The box is looked up anew each time: the
# first window Qt maps under a name may be gone a moment later, and a key that
# comes before a just mapped box can take it is lost. False when it stays.
answer_box() {
  local attempt w
  for attempt in 1 2 3 4 5; do
    w=$(window_of "$1" "$2")
    [ -n "$w" ] || return 0
    xdotool windowfocus --sync "$w" key "${3:-Return}" 2>/dev/null || true
    for _ in $(seq 40); do
      xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" >/dev/null 2>&1 || return 0
      sleep 0.1
    done
  done
  return 1
}

# What the tests look for comes after input that a loaded machine may take a
# while to process: they wait for the outcome rather than for a fixed time.

# eventually CMD...: true as soon as CMD succeeds, tried every 0.2 s for up to
# 20 s.
eventually() {
  local end=$((SECONDS + 20))
  until "$@"; do
    (( SECONDS < end )) || return 1
    sleep 0.2
  done
}
# shot NAME GEOMETRY: that area of the screen in $work/NAME.png.
shot() { import -window root -crop "$2" +repage "$work/$1.png"; }
# same NAME NAME: the two shots are identical.
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = "0" ]; }
# shows NAME GEOMETRY: the area shows now exactly what shot NAME holds.
shows() { shot now "$2" && same now "$1"; }
# settled_shot NAME GEOMETRY: a shot of the area once it has stayed the same for
# half a second.
settled_shot() {
  sleep 0.3
  shot "$1" "$2"
  local end=$((SECONDS + 20))
  while (( SECONDS < end )); do
    sleep 0.5
    shows "$1" "$2" && return 0
    cp "$work/now.png" "$work/$1.png"
  done
  return 1
}

# windows_at GEOMETRY...: waits up to 30 s until windows of all these geometries
# (WIDTHxHEIGHT+X+Y) are on the display; false when they are not.
windows_at() {
  local tree g missing
  for _ in $(seq 300); do
    tree=$(xwininfo -root -tree 2>/dev/null || true)
    missing=""
    for g in "$@"; do grep -qF "$g" <<<"$tree" || missing=1; done
    [ -z "$missing" ] && return 0
    sleep 0.1
  done
  return 1
}
# What is on the display, for a failure message.
windows_on_display() { xwininfo -root -tree 2>&1 | grep -E '[0-9]+x[0-9]+\+' | head -8; }
