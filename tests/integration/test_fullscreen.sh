#!/usr/bin/env bash
# The full-screen run on one display: the window's caption, place, size and background; key
# presses and a pointer move of 7 px leave it running; 8 px ends it with status 0, promptly.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1920
H=1080
kt_start_xvfb ${W}x${H}
xdotool mousemove 400 300

start_ms=$(kt_now_ms)
kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window named \"Kaleidra Screensaver\" appeared"
wid=$KT_WINDOW
kt_log "window appeared $(($(kt_now_ms) - start_ms)) ms after start"

read -r gx gy gw gh <<<"$(kt_geometry "$wid")"
[ "$gx $gy $gw $gh" = "0 0 $W $H" ] || kt_fail "window geometry is ${gw}x${gh}+${gx}+${gy}, expected ${W}x${H}+0+0"

# The loop is drawing once the picture leaves the background near the centre; only then are the
# start time and the start position of the pointer taken for sure.
kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" "$((W / 2 + 5)),$((H / 2 + 5))" ||
  kt_fail "the picture never left the background near the centre"

# Corners lie outside every figure and the prism: background there, on the root as on the window.
for p in "2 2" "$((W - 3)) 2" "2 $((H - 3))" "$((W - 3)) $((H - 3))"; do
  kt_expect_pixel "corner" $p 8 12 24
done
got="$(kt_pixel -id "$wid" 0 0)"
[ "$got" = "8 12 24" ] || kt_fail "the window's own pixel 0,0 is ($got), expected (8 12 24)"

# Past the grace time from here on (the run started before the first drawn frame).
sleep 1

timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null || true
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] || kt_fail "could not give the window the keyboard focus"
xdotool key a Escape space Return q F1 Alt_L
sleep 0.5
kt_expect_running "$app" "key presses"

xdotool mousemove 407 307
sleep 0.5
kt_expect_running "$app" "pointer 7 px away on both axes"
xdotool mousemove 393 293
sleep 0.5
kt_expect_running "$app" "pointer 7 px away the other way"

move_ms=$(kt_now_ms)
xdotool mousemove 408 300
kt_expect_exit_zero "$app" "pointer 8 px away on x" "$move_ms" 5

kt_finish
