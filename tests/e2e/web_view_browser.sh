#!/usr/bin/env bash
# End to end in a real browser: headless Chromium loads the web view of the
# running program, and after START and team keys its screenshot at ?scale=3 is
# exactly the board on the screen with every pixel as a 3 x 3 block; a second
# client that connects and never reads slows no lap. Without http= the program
# has no listening socket at all. With the live channel full, the page shows the
# board all the same. As an overlay (?transparent=1) in a page with a green
# background, the board's black is that green and the numbers have no dark fringe.
. "$(dirname "$0")/e2e-lib.sh" "$1"
browser=$(command -v chromium || true)
[ -n "$browser" ] || fail "chromium is needed"
port=$(free_port)
{
  printf 'x0=0\ny0=0\nteam=2\nloop=9\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FF8040\n' "$i" "$i"; done
  printf 'key1=49\nkey2=50\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n'
} > "$work/config.ini"

ss_listens() { ss -ltnH | grep -q "$1 "; }

start_xvfb 1280x1024
start_program
# The web view, when asked for, starts right after the board window is made.
windows_at 208x104+0+0 || fail "no board window: $(windows_on_display)"
listening=$(ss -ltnpH | grep "pid=$app," || true)
[ -z "$listening" ] || fail "without http= the program listens: $listening"
kill "$app"; wait "$app" 2>/dev/null || true

echo "http=$port" >> "$work/config.ini"
start_program
eventually ss_listens "127.0.0.1:$port" || fail "the web view does not listen on 127.0.0.1:$port"

shoot() {  # file [url]
  rm -f "$1"
  timeout 60 "$browser" --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --disable-quic --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --hide-scrollbars --user-data-dir="$work/browser" --window-size=624,312 \
    --virtual-time-budget=3000 --screenshot="$1" "${2:-http://127.0.0.1:$port/?scale=3}" \
    >>"$work/browser.log" 2>&1 || true
}
# The page against the board on the screen. A browser on a loaded machine may
# take its picture before the page has drawn, so it gets a few tries; what it
# showed last is kept in the test's folder.
page_shows_board() {  # name
  settled_shot "$1-board" 208x104+0+0 || fail "the board does not settle"
  convert "$work/$1-board.png" -sample 300% "$work/$1-expected.png"
  for try in 1 2 3 4; do
    shoot "$work/$1-page.png"
    [ -s "$work/$1-page.png" ] && same "$1-page" "$1-expected" && return 0
    echo "try $try: the page differs from the board scaled by 3" \
      "($(compare -metric AE "$work/$1-page.png" "$work/$1-expected.png" null: 2>&1 || true) pixels)"
    sleep 1
  done
  tail -n 20 "$work/browser.log"
  return 1
}

xdotool windowfocus --sync "$main"
xdotool key Return                  # START: 9 and 9
sleep 0.3
xdotool key 1 1 2                   # 7 and 8
sleep 0.5
page_shows_board first || fail "the page differs from the board scaled by 3"

# live_client: opens the live channel as a client that never reads; its file
# descriptor is left in $live_fd.
live_client() {
  exec {live_fd}<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n' >&"$live_fd"
}

# A client that opens the live channel and never reads.
live_client
stalled=$live_fd
sleep 0.3
xdotool key --delay 20 1 1 1 2 2 2  # 4 and 5
sleep 0.5
page_shows_board second || fail "with a stalled client the page does not follow the board"
same first-board second-board && fail "the keys did not count"
exec {stalled}>&-

# With every place on the live channel taken, the page still shows the board
# from its plain request.
sleep 0.3
taken=()
for _ in $(seq 32); do
  live_client
  taken+=("$live_fd")
done
sleep 0.5
xdotool key 1 2                     # 3 and 4
page_shows_board third || fail "with the live channel full the page does not show the board"
same second-board third-board && fail "the last keys did not count"
for fd in "${taken[@]}"; do exec {fd}>&-; done

# The overlay in a stream mixer: the page with ?transparent=1 in a frame of a
# green page. Where the board is black the green shows; where it is lit the
# numbers show, and no pixel is dark (a colour key would leave a dark fringe of
# anti-aliased edges: here every edge is the number's colour over green).
cat > "$work/green.html" <<EOF
<!DOCTYPE html><html><body style="margin:0;background:#00FF00">
<iframe src="http://127.0.0.1:$port/?scale=3&transparent=1" width="624" height="312" style="display:block;border:0"></iframe>
</body></html>
EOF
overlay_ok() {
  shoot "$work/overlay-page.png" "file://$work/green.html"
  [ -s "$work/overlay-page.png" ] || return 1
  # One line per pixel: red green blue of the page, then of the board.
  convert "$work/overlay-page.png" -crop 624x312+0+0 +repage -depth 8 txt:- | tail -n +2 |
    sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' > "$work/page.txt"
  convert "$work/third-expected.png" -depth 8 txt:- | tail -n +2 |
    sed -E 's/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' > "$work/board.txt"
  paste -d' ' "$work/page.txt" "$work/board.txt" | awk '
    { m = $1 > $2 ? $1 : $2; m = m > $3 ? m : $3
      green = $1 == 0 && $2 == 255 && $3 == 0
      if ($4 + $5 + $6 == 0) { if (!green) notgreen++ }
      else { lit++; if (!green) shown++ }
      if (m < 100) dark++ }
    END { printf "%d lit, %d of them shown, %d black not green, %d dark\n", lit, shown, notgreen, dark
          exit !(lit > 0 && shown > lit * 0.9 && notgreen == 0 && dark == 0) }'
}
for try in 1 2 3 4; do
  overlay_ok && break
  [ "$try" -lt 4 ] || { tail -n 20 "$work/browser.log"; fail "the overlay over a green page is wrong"; }
  sleep 1
done
echo "web view in a browser: ok"
