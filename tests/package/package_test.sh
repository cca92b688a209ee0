#!/usr/bin/env bash
# The Debian package: built by CPack from this build, its metadata and contents
# checked (and lintian, which must have nothing to say), installed on this
# machine with dpkg, and the installed program started on Xvfb with the
# installed example config: the board appears where that config puts it. The
# package is purged again at the end. Needs root for dpkg (exit 77: skipped).
# A machine that has (or had) a Zentrel of its own is never touched: the
# install is skipped with a word, since it would replace the operator's program
# and the purge would delete the operator's config.ini.
set -euo pipefail
build=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/scripts/xvfb-lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing the package needs root"; exit 77; }

work=$(mktemp -d)
installed_here() {
  [ -n "$(dpkg-query -W -f='${Status}' zentrel 2>/dev/null)" ] || [ -e /etc/zentrel ] ||
    [ -e /usr/lib/zentrel ]
}
ours=0
cleanup() {
  end_children "${app:-}"
  stop_xvfb
  [ "$ours" -eq 0 ] || dpkg --purge zentrel >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/zentrel_*.deb)

info=$(dpkg-deb --info "$deb")
grep -q "^ Package: zentrel$" <<<"$info" || fail "package name: $info"
grep -qE "^ Depends: .*libqt6widgets6" <<<"$info" || fail "no computed dependency on Qt: $info"
grep -qE "^ Recommends: fonts-liberation2, libsndfile1$" <<<"$info" \
  || fail "the font of the example and the sound files' reader are not recommended"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = "/etc/zentrel/config.ini" ] ||
  fail "config.ini is not a conffile"
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/lib/zentrel/zentrel "./usr/lib/zentrel/config.ini -> /etc/zentrel/config.ini" \
            ./etc/zentrel/config.ini "./usr/bin/zentrel -> ../lib/zentrel/zentrel" \
            ./usr/share/applications/zentrel.desktop ./usr/share/icons/hicolor/256x256/apps/zentrel.png \
            ./usr/share/icons/hicolor/16x16/apps/zentrel.png ./usr/share/man/man1/zentrel.1.gz \
            ./usr/share/doc/zentrel/README.md ./usr/share/doc/zentrel/copyright; do
  grep -qF "$path" <<<"$contents" || fail "$path is not in the package"
done
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup --for-tests installs it)"
lintian --info --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
tags=$(grep -E '^[EW]: ' "$work/lintian.txt" || true)
[ -z "$tags" ] || fail "lintian: $tags"
# Built with the hardening flags Debian's packages have.
tags=$(grep -E 'hardening-' "$work/lintian.txt" || true)
[ -z "$tags" ] || fail "lintian: $tags"

if installed_here; then
  echo "package built and checked; not installed: this machine has a Zentrel of its own" \
       "(dpkg status '$(dpkg-query -W -f='${Status}' zentrel 2>/dev/null)'), which the test leaves alone"
  exit 77 # skipped, so the report shows that the install was not tried
fi
ours=1
dpkg -i "$deb" >/dev/null
/usr/bin/zentrel --check-config >/dev/null || fail "the installed config is not accepted"
start_xvfb 1280x1024
export XDG_RUNTIME_DIR=$work
export XDG_STATE_HOME=$work   # the example config's journal goes here, not to root's home
/usr/bin/zentrel &
app=$!
x0=$(sed -n 's/^x0=//p' /etc/zentrel/config.ini)
y0=$(sed -n 's/^y0=//p' /etc/zentrel/config.ini)
end=$((SECONDS + 60))
while (( SECONDS < end )); do
  xwininfo -root -tree 2>/dev/null | grep -qF "208x104+$x0+$y0" && { echo "installed program shows its board at ($x0,$y0): ok"; exit 0; }
  sleep 0.1
done
fail "the installed program's board is not at 208x104+$x0+$y0"
