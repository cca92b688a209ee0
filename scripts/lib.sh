# Shared by the scripts: installing Debian packages and running a step that
# says which step failed and why.
#
#   need_packages WHAT PKG...   installs those of PKG that are missing (WHAT names
#                               them for the operator), waiting for another apt
#   step WHAT CMD...            runs CMD with its output kept; on failure prints
#                               "WHAT failed", CMD's exit code and the output's tail

# Another apt (an unattended upgrade, a second script) may hold the lock: wait
# for it rather than fail.
APT_OPTIONS=(-o DPkg::Lock::Timeout=900 -o Acquire::Retries=3)

_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "${0##*/}: installing packages needs root: run it as root, or install sudo" >&2
    return 1
  fi
}

_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

need_packages() {
  local what=$1 need
  shift
  local recommends=()
  if [ "${1:-}" = "--no-install-recommends" ]; then
    recommends=(--no-install-recommends)
    shift
  fi
  mapfile -t need < <(_missing_packages "$@")
  [ ${#need[@]} -gt 0 ] || return 0
  echo "${0##*/}: installing $what: ${need[*]}"
  if [ -z "${_APT_UPDATED:-}" ]; then
    step "apt-get update" _as_root apt-get "${APT_OPTIONS[@]}" update -q
    _APT_UPDATED=1
  fi
  step "installing $what" _as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get "${APT_OPTIONS[@]}" install -y -q "${recommends[@]}" "${need[@]}"
}

step() {
  local what=$1 log rc
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    rm -f "$log"
    return 0
  else
    rc=$?
  fi
  {
    echo "${0##*/}: $what failed (exit $rc): $*"
    echo "--- its last lines:"
    tail -n 40 "$log"
    echo "---"
  } >&2
  rm -f "$log"
  return "$rc"
}
