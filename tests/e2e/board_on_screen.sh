#!/usr/bin/env bash
# End to end on a real X server without a window manager: the program, started
# with its own config.ini, puts the board and a scale-3 mirror at the configured
# screen pixels, takes START and a team key, and the mirror on screen is exactly
# the board on screen with every pixel as a 3 x 3 block.
. "$(dirname "$0")/e2e-lib.sh" "$1"

cat > "$work/config.ini" <<'INI'
x0=50
y0=40
team=2
loop=7
font=Liberation Sans
bold=1
size1=90
size2=80
size3=60
size4=48
size5=40
size6=40
color1=#FF4000
color2=#00C0FF
color3=#FFFFFF
color4=#FFFFFF
color5=#FFFFFF
color6=#FFFFFF
key1=49
key2=50
key3=51
key4=52
key5=53
key6=54
copyX1=300
copyY1=200
copyS1=3
INI

start_xvfb 1280x1024
"$work/zentrel" &
app=$!


# Wait for the board and the mirror to be mapped where config.ini puts them.
windows_at 208x104+50+40 624x312+300+200 ||
  fail "board 208x104+50+40 and mirror 624x312+300+200 not found: $(windows_on_display)"

# Board and mirror carry no title and classes of their own; only the main window
# is "Zentrel".
window_at() { xwininfo -root -tree | grep -F " $1 " | head -1 | awk '{print $1}'; }
for w in "208x104+50+40 zentrel-board" "624x312+300+200 zentrel-mirror"; do
  read -r where class <<<"$w"
  id=$(window_at "$where")
  props=$(xprop -id "$id" WM_NAME _NET_WM_NAME WM_CLASS)
  # xprop shows an empty text as nothing at all.
  grep -qE '^WM_NAME\(STRING\) = (""|)$' <<<"$props" || fail "window at $where has a title: $props"
  grep -qE '^_NET_WM_NAME\(UTF8_STRING\) = (""|)$' <<<"$props" || fail "window at $where has a title: $props"
  grep -q "WM_CLASS(STRING) = \"$class\", \"$class\"" <<<"$props" || fail "window at $where: $props"
done
titled=$(xdotool search --onlyvisible --name '^Zentrel$' | wc -l)
[ "$titled" -eq 1 ] || fail "$titled visible windows are titled Zentrel"

main=$(xdotool search --sync --onlyvisible --name '^Zentrel$' | head -1)
xdotool windowfocus --sync "$main"
xdotool key --window "$main" Return   # START has the focus
sleep 0.5
xdotool key 1 1 2                     # two laps from team 1, one from team 2

settled_shot board 208x104+50+40 || fail "the board does not settle"
lit=$(convert "$work/board.png" -fill white +opaque black -format '%[fx:mean*w*h]' info:)
[ "${lit%.*}" -gt 100 ] || fail "the board shows no numbers after START ($lit lit pixels)"
convert "$work/board.png" -sample 300% "$work/board3.png"
eventually shows board3 624x312+300+200 ||
  fail "mirror differs from the board scaled by 3 in" \
    "$(compare -metric AE "$work/board3.png" "$work/now.png" null: 2>&1 || true) pixels"

# The team-1 cell holds 5 in its colour (#FF4000), the team-2 cell 6 (#00C0FF).
left=$(convert "$work/board.png" -crop 104x104+0+0 +repage -fill white -opaque '#FF4000' -fill black +opaque white -format '%[fx:mean*w*h]' info:)
right=$(convert "$work/board.png" -crop 104x104+104+0 +repage -fill white -opaque '#00C0FF' -fill black +opaque white -format '%[fx:mean*w*h]' info:)
[ "${left%.*}" -gt 20 ] && [ "${right%.*}" -gt 20 ] || fail "team colours not found in their cells ($left, $right)"
echo "board and mirror on screen: ok ($lit lit pixels, mirror identical)"
