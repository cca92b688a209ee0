#!/usr/bin/env bash
# End to end in a Wayland session (a headless Weston compositor with XWayland, as
# on a current desktop): the program takes the X11 platform through XWayland, so
# the board and mirror keep their configured positions, although Qt would pick
# its Wayland platform on such a session.
. "$(dirname "$0")/e2e-lib.sh" "$1"

command -v weston >/dev/null && command -v Xwayland >/dev/null || fail "weston and Xwayland are needed"
{
  printf 'x0=50\ny0=40\nteam=1\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\nkey%d=0\n' "$i" "$i" "$i"; done
  printf 'copyX1=300\ncopyY1=200\ncopyS1=2\n'
} > "$work/config.ini"

weston --backend=headless-backend.so --xwayland --socket=zentrel-wl --width=1280 --height=1024 \
  --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
trap 'end_children "${app:-}" "$weston_pid"; rm -rf "$work"' EXIT
display=""
end=$((SECONDS + 60))
while (( SECONDS < end )); do
  display=$(grep -aoE 'xserver listening on display :[0-9]+' "$work/weston.log" | grep -oE ':[0-9]+' || true)
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || fail "weston did not start XWayland: $(tail -5 "$work/weston.log")"

# A KDE Wayland session as the program would find it.
env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE WAYLAND_DISPLAY=zentrel-wl \
  DISPLAY="$display" "$work/zentrel" &
app=$!
export DISPLAY=$display
windows_at 208x104+50+40 416x208+300+200 ||
  fail "board and mirror not on XWayland at 208x104+50+40 and 416x208+300+200: $(windows_on_display)"
echo "Wayland session: board on XWayland at its position: ok"
