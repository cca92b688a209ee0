# Shared by the end-to-end tests. Sourced with the program's binary as $1: makes
# a private folder $work holding a copy of the program (config.ini goes beside
# it), and on exit ends the program ($app), the virtual display and the folder.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$repo/scripts/xvfb-lib.sh"

work=$(mktemp -d)
chmod 700 "$work"
trap 'kill "${app:-0}" 2>/dev/null || true; stop_xvfb; [ -n "${KEEP_E2E:-}" ] && cp -r "$work" /tmp/e2e-kept; rm -rf "$work"' EXIT
cp "$1" "$work/zentrel"
export XDG_RUNTIME_DIR=$work

fail() { echo "FAIL: $*" >&2; exit 1; }
