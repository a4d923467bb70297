#!/usr/bin/env bash
# The full-screen run under a window manager (openbox), as on a desktop: the window manager
# keeps it full screen, undecorated and on top of the stack; the exit rule and the close
# request work through it just as without one.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1280
H=720
kt_start_xvfb ${W}x${H}
mkdir -p "$KT_TMP/home"
HOME="$KT_TMP/home" kt_spawn openbox --sm-disable >"$KT_TMP/openbox.log" 2>&1
for _ in $(seq 1 250); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.02
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || kt_die "openbox did not start"

for run in move close; do
  xdotool mousemove 300 300
  start_ms=$(kt_now_ms)
  kt_start_app /s
  app=$KT_APP_PID
  # Generous: a window manager's first start on a fresh machine can stall while fonts are cached,
  # and the window is mapped only once it answers.
  kt_wait_window "Kaleidra Screensaver" 30 || kt_die "no window"
  kt_log "$run: window appeared $((KT_WINDOW_MS - start_ms)) ms after start"
  wid=$KT_WINDOW
  kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "$run: nothing drawn"

  read -r gx gy gw gh <<<"$(kt_geometry "$wid")"
  [ "$gx $gy $gw $gh" = "0 0 $W $H" ] || kt_fail "$run: window at ${gw}x${gh}+${gx}+${gy}, expected ${W}x${H}+0+0"
  xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN ||
    kt_fail "$run: the window manager does not hold the window full screen"
  top="$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')"
  [ "$((top))" = "$((wid))" ] || kt_fail "$run: the window is not on top of the stack ($top, ours $wid)"
  # No frame: the corners are ours, and show the background.
  for p in "0 0" "$((W - 1)) 0" "0 $((H - 1))" "$((W - 1)) $((H - 1))"; do
    kt_expect_pixel "$run: corner" $p 8 12 24
  done

  sleep 1
  trigger_ms=$(kt_now_ms)
  if [ "$run" = move ]; then
    xdotool mousemove 300 292
    kt_expect_exit_zero "$app" "pointer 8 px away under a window manager" "$trigger_ms" 5
  else
    kt_close_window "$wid" || kt_fail "close request could not be sent"
    kt_expect_exit_zero "$app" "close request under a window manager" "$trigger_ms" 5
  fi
  if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi
done

kt_finish
