# Shared by the scripts that need a virtual X display: start_xvfb WIDTHxHEIGHT
# sets DISPLAY to a fresh Xvfb server; stop_xvfb ends it. The server picks a free
# display number itself (-displayfd), so scripts running side by side never share
# or fight over one. end_children ends background processes safely.
start_xvfb() {
  local size=$1 file n
  file=$(mktemp)
  # -noreset: by default the server resets when its last client leaves, and a
  # client that connects during the reset is refused (a program then fails to
  # start); readiness is checked with a client, so the reset would come at once.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    n=$(head -n 1 "$file" 2>/dev/null || true)
    if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
      rm -f "$file"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$file"
  end_children "$XVFB_PID"
  echo "cannot start Xvfb" >&2
  return 1
}

stop_xvfb() {
  end_children "${XVFB_PID:-}"
  [ -n "${XVFB_PID:-}" ] && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# end_children PID...: ends those of these processes that are still this shell's
# (or subshell's) own children. Anything else is left alone: a process that has ended frees its
# number, and on a busy machine that number soon belongs to another program
# (another test's display server, say).
end_children() {
  local pid parent
  for pid in "$@"; do
    [[ "$pid" =~ ^[1-9][0-9]*$ ]] || continue
    parent=$(sed -E 's/^.*\) [A-Za-z] ([0-9]+) .*$/\1/' "/proc/$pid/stat" 2>/dev/null || true)
    [ "$parent" = "$BASHPID" ] && kill "$pid" 2>/dev/null || true
  done
}
