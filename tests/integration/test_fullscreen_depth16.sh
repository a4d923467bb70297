#!/usr/bin/env bash
# A 16-bit X server: SDL's window surface is RGB565, so the program draws into a shadow surface
# and converts at present. The background (8, 12, 24) survives RGB565 exactly (its channels are
# multiples of 8, 4 and 8), so the corners must read it back exactly; the picture must show.
# That is the software renderer's own window (KALEIDRA_RENDERER=software), and the automatic
# run's too: llvmpipe, the GL here, is a software rasterizer, so the run opens no GL window at
# all (one opened for GL would get a visual of 8 bits a channel from GLX, also on a 16-bit
# server). Forced GL draws on such a window, through llvmpipe, and the same picture must show.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test

W=1280
H=720
kt_start_xvfb ${W}x${H} 16

# RENDERER: the variable's value, empty for none; DEPTH: the window depth expected, or "any".
check_run() {
  local renderer="$1" want_depth="$2"
  xdotool mousemove 200 200

  KALEIDRA_RENDERER="$renderer" kt_start_app /s
  app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window"
  read -r gx gy gw gh <<<"$(kt_geometry "$KT_WINDOW")"
  [ "$gx $gy $gw $gh" = "0 0 $W $H" ] || kt_fail "window geometry is ${gw}x${gh}+${gx}+${gy}, expected ${W}x${H}+0+0"
  depth="$(xwininfo -id "$KT_WINDOW" | awk '/Depth:/{print $2}')"
  kt_log "${renderer:-automatic}: the window's depth is $depth"
  [ "$want_depth" = any ] || [ "$depth" = "$want_depth" ] || kt_fail "the window's depth is $depth, expected $want_depth"

  kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" "$((W / 2 + 5)),$((H / 2 + 5))" ||
    kt_fail "the picture never left the background near the centre"
  for p in "2 2" "$((W - 3)) 2" "2 $((H - 3))" "$((W - 3)) $((H - 3))"; do
    kt_expect_pixel "corner" $p 8 12 24
  done

  # Frames keep coming through the conversion: the centre changes over time.
  first="$(kt_pixel $((W / 2)) $((H / 2)))"
  changed=no
  for _ in $(seq 1 100); do
    sleep 0.05
    [ "$(kt_pixel $((W / 2)) $((H / 2)))" != "$first" ] && { changed=yes; break; }
  done
  [ "$changed" = yes ] || kt_fail "the centre stayed ($first) for 5 s: frames are not being presented"

  # Past the grace time, counted from the first drawn frame at the latest.
  sleep 1
  move_ms=$(kt_now_ms)
  xdotool mousemove 200 210
  kt_expect_exit_zero "$app" "pointer 10 px away on y" "$move_ms" 5
}

check_run software 16
check_run "" 16
check_run gl any

kt_finish
