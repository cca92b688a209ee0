#!/usr/bin/env bash
# The program's command line, without a display: --version, --help, and
# --check-config's exit code for a good and a broken file (and for the
# config.ini beside the program by default).
set -euo pipefail
bin=$1 example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work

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
echo "command line: ok"
