#!/usr/bin/env bash
# `cmake --install <build> --prefix <dir>` puts everything under <dir>: the
# program, the config.ini it reads (through a relative link that resolves
# inside <dir>), the command on the PATH, desktop entry, icons, manual page and
# documentation; and the installed tree still works when moved elsewhere.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.txt" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.txt")"
# Nothing was written outside the prefix.
outside=$(grep -E '^-- (Installing|Up-to-date): ' "$work/install.txt" | sed -E 's/^-- [A-Za-z-]+: //; s/ -> .*//' |
          grep -v "^$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
for path in lib/zentrel/zentrel lib/zentrel/config.ini etc/zentrel/config.ini bin/zentrel \
            share/applications/zentrel.desktop share/icons/hicolor/256x256/apps/zentrel.png \
            share/man/man1/zentrel.1.gz share/doc/zentrel/README.md share/doc/zentrel/copyright; do
  [ -e "$prefix/$path" ] || fail "$path is not under the prefix"
done
[ "$(readlink "$prefix/lib/zentrel/config.ini")" = "../../etc/zentrel/config.ini" ] ||
  fail "the config link: $(readlink "$prefix/lib/zentrel/config.ini")"
[ "$(readlink "$prefix/bin/zentrel")" = "../lib/zentrel/zentrel" ] || fail "the command's link"

# Moved elsewhere, the command still reads the config.ini of its own tree.
mv "$prefix" "$work/moved"
unset DISPLAY WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work XDG_STATE_HOME=$work
"$work/moved/bin/zentrel" --check-config > "$work/check.txt" 2>&1 || fail "check: $(cat "$work/check.txt")"
grep -q "^Checking $work/moved/lib/zentrel/config.ini" "$work/check.txt" ||
  fail "the moved program reads another config.ini: $(head -1 "$work/check.txt")"
echo "install into a prefix: ok"
