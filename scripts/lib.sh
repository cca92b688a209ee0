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

# debian_source PACKAGE WORK: the source package PACKAGE (its .dsc and files)
# downloaded into WORK through apt, checked against the archive's signature,
# from the machine's own apt sources turned into deb-src entries with package
# lists of their own in WORK: the machine's apt sources and lists are left as
# they are. Exits with the reason when it can't be had.
debian_source() {
  local package=$1 work=$2 f apt_opts
  # The machine's sources as source-package entries: one-line "deb" entries become
  # "deb-src", deb822 stanzas get "Types: deb-src"; disabled ones stay disabled.
  mkdir -p "$work/lists/partial" "$work/sources.list.d"
  : >"$work/sources.list"
  [ -f /etc/apt/sources.list ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$work/sources.list"
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$work/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
  done
  apt_opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts="$work/sources.list.d"
            -o Dir::State::Lists="$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root
            -o Acquire::Retries=3)
  # A source without source packages (a third-party repository) only warns; what
  # counts is whether the package's source is then found.
  apt-get "${apt_opts[@]}" -q update >"$work/update.log" 2>&1 || true
  if ! (cd "$work" && apt-get "${apt_opts[@]}" -q source --download-only "$package" >"$work/source.log" 2>&1); then
    {
      echo "${0##*/}: can't fetch the source package $package from this machine's apt sources"
      tail -n 20 "$work/update.log" "$work/source.log"
    } >&2
    exit 1
  fi
}
