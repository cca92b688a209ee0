#!/usr/bin/env bash
# The program's command line, without a display: --version, --help,
# --check-config's exit code for a good and a broken file (and for the
# config.ini beside the program by default), usage errors, and what the program
# says when it is started without a display.
set -euo pipefail
bin=$1 example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work
export XDG_STATE_HOME=$work  # a journal=default of a test stays in its folder

version=$("$bin" --version)
grep -qE '^zentrel [0-9]+\.[0-9]+\.[0-9]+' <<<"$version" || fail "--version printed: $version"
"$bin" --help | grep -q -- "--check-config" || fail "--help does not mention --check-config"

"$bin" --check-config "$example" >"$work/good.txt" || fail "the example config is reported as broken"
grep -q "would start" "$work/good.txt" || fail "no verdict for the example"

head -n 20 "$example" >"$work/short.ini"
set +e
"$bin" --check-config "$work/short.ini" >"$work/short.txt"
status=$?
set -e
[ "$status" -eq 1 ] || fail "a file of too few lines gave exit code $status"
grep -q "Wrang data into config file" "$work/short.txt" || fail "no reason for the short file"

cp "$bin" "$work/zentrel"
cp "$example" "$work/config.ini"
"$work/zentrel" --check-config >/dev/null || fail "config.ini beside the program is not checked by default"
# Unknown or misplaced arguments are usage errors, never a silent start.
for args in "--check-config=$example" "$example" "--bogus" "--check-config a b" "-display :0" \
            "--help-all" "-" "--"; do
  set +e
  # shellcheck disable=SC2086
  "$bin" $args >"$work/usage.txt" 2>&1
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "'zentrel $args' gave exit code $status, not 2"
  grep -q "^zentrel: " "$work/usage.txt" || fail "'zentrel $args' does not say what is wrong"
done

# Without a display: a sentence and exit code 1, not an abort.
set +e
env -u DISPLAY "$bin" >"$work/nodisplay.txt" 2>&1
status=$?
DISPLAY=:97 "$bin" >"$work/deaddisplay.txt" 2>&1
status2=$?
set -e
[ "$status" -eq 1 ] || fail "without DISPLAY the exit code was $status: $(cat "$work/nodisplay.txt")"
grep -q "Zentrel needs a graphical display" "$work/nodisplay.txt" || fail "no word on the display"
[ "$status2" -eq 1 ] || fail "with an unreachable display the exit code was $status2"
grep -q 'cannot connect to the X display ":97"' "$work/deaddisplay.txt" ||
  fail "no word on the unreachable display: $(cat "$work/deaddisplay.txt")"

# --stations: each link's QR code, read back by zbar from the terminal's text
# (each character two modules high, light a full block), is the link itself.
if command -v zbarimg >/dev/null; then
  cp "$example" "$work/config.ini"
  printf 'http=0.0.0.0:8080\nstation1=north:north-marshal-0123456789:1,2\n' >>"$work/config.ini"
  "$work/zentrel" --stations 192.0.2.10 >"$work/stations.txt" || fail "--stations failed"
  link=$(grep -m1 '^http://' "$work/stations.txt")
  [ "$link" = "http://192.0.2.10:8080/station#k=north-marshal-0123456789" ] ||
    fail "--stations gave the link $link"
  awk '/^http:/ {on=1; next} on && /^$/ {exit} on' "$work/stations.txt" |
    python3 -c '
import sys
rows = []
for line in sys.stdin.read().splitlines():
    top = [1 if c in " \u2584" else 0 for c in line]
    bottom = [1 if c in " \u2580" else 0 for c in line]
    rows += [top, bottom]
scale = 8
print("P1", len(rows[0]) * scale, len(rows) * scale)
for r in rows:
    line = " ".join(str(v) for v in r for _ in range(scale))
    for _ in range(scale):
        print(line)
' >"$work/code.pbm"
  read_back=$(zbarimg --raw -q "$work/code.pbm" || true)
  [ "$read_back" = "$link" ] || fail "the QR code reads \"$read_back\", not the link"
fi

# A command-line run has nothing to say about a runtime folder.
env -u XDG_RUNTIME_DIR "$bin" --check-config "$example" >/dev/null 2>"$work/stderr.txt" || true
[ ! -s "$work/stderr.txt" ] || fail "--check-config wrote to stderr: $(cat "$work/stderr.txt")"
echo "command line: ok"
