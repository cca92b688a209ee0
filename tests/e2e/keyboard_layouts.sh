#!/usr/bin/env bash
# End to end on a real X server: team keys and "Print Key Code" give the codes
# Windows gives the same keys on French (AZERTY) and German (QWERTZ) layouts, so
# a config.ini from Windows keeps working. key1=49 is the digit-row "1" key,
# which shows "&" unshifted on AZERTY; key2=192 is "ö" on German Windows (the
# key right of L, which is "`" on the US layout's code table: 192 there is the
# key left of 1).
. "$(dirname "$0")/e2e-lib.sh" "$1"

{
  printf 'x0=0\ny0=0\nteam=2\nloop=5\nfont=Liberation Sans\nbold=1\n'
  for i in 1 2 3 4 5 6; do printf 'size%d=80\ncolor%d=#FFFFFF\n' "$i" "$i"; done
  printf 'key1=49\nkey2=192\nkey3=0\nkey4=0\nkey5=0\nkey6=0\n'
} > "$work/config.ini"

start_xvfb 1280x1024
start_program
xdotool windowfocus --sync "$main"
# Layouts are switched while the program runs, as an operator may.
setxkbmap fr
sleep 0.3
board() { settled_shot "$1" 208x104+0+0 || fail "the board does not settle"; }

xdotool key Return                     # START: 5 and 5
board start
xdotool key ampersand                  # AZERTY "1/&": team 1 to 4
setxkbmap de
sleep 0.3
xdotool key odiaeresis odiaeresis      # QWERTZ "ö": team 2 to 3
board layouts

setxkbmap us
sleep 0.3
click_start_stop                       # STOP (a click: Enter ends no run)
xdotool key Return                     # START, the focus back on it: 5 and 5 again
eventually shows start 208x104+0+0 || fail "START after STOP does not show the starting board"
xdotool key semicolon                  # the place of ö: 186 on US, not team 2's key
xdotool key 1 grave grave              # the keys with the same codes on the US layout
board us                               # settled: no state on the way counts
same layouts us || fail "the keys on the fr and de layouts did not count as their Windows codes on the US layout"
same start us && fail "no key counted at all"

# "Print Key Code" shows 49 for the AZERTY "1/&" key.
click_start_stop                       # STOP
setxkbmap fr
sleep 0.3
xdotool key Tab space                  # "..." opens the settings dialog
settings=$(timeout 30 xdotool search --sync --onlyvisible --name '^Settings$' | head -1)
[ -n "$settings" ] || fail "the settings dialog did not open"
# Each key goes to the window meant for it, however late a loaded machine shows it.
xdotool windowfocus --sync "$settings"
xdotool key Tab Tab Tab Tab space      # "Print Key Code"
prompt=$(timeout 30 xdotool search --sync --onlyvisible --name '^Print Key Code$' | head -1)
[ -n "$prompt" ] || fail "no prompt box"
xdotool windowfocus --sync "$prompt"
xdotool key Return                     # closes the prompt
prompt_gone() { ! xdotool search --onlyvisible --name '^Print Key Code$' >/dev/null; }
eventually prompt_gone || fail "the prompt box does not close"
xdotool windowfocus --sync "$settings"
xdotool key ampersand
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Print Key Code$' | head -1)
[ -n "$box" ] || fail "no key code box"
xdotool windowfocus --sync "$box"
xdotool key ctrl+c                     # a message box copies its text
sleep 0.3
text=$(timeout 20 xclip -o -selection clipboard -t UTF8_STRING 2>&1 || true)
grep -q "Key code = 49 (0x31)" <<<"$text" || fail "Print Key Code showed: $text"
xdotool key Return                     # closes the box
echo "keys on fr and de layouts: ok"
