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
trap 'kill "${app:-0}" 2>/dev/null || true; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT
cp "$1" "$work/zentrel"
export XDG_RUNTIME_DIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }

# windows_at GEOMETRY...: waits up to 10 s until windows of all these geometries
# (WIDTHxHEIGHT+X+Y) are on the display; false when they are not.
windows_at() {
  local tree g missing
  for _ in $(seq 100); do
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
