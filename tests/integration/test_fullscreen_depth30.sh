#!/usr/bin/env bash
# Screens the software path cannot serve. On a 30-bit X server SDL cannot make a window surface,
# so the software renderer has no pixels: the automatic run draws with GL there, even on
# llvmpipe (a software rasterizer it turns down everywhere else), and shows the scene (the
# background in the corners, the prism's white outline, the particles' colours); it ends with
# status 0 on an 8-pixel move. Forced software has nothing to draw on and ends at start, as
# forced GL draws. On an 8-bit server neither path can present: every run ends at start,
# quietly, with status 0 and nothing but the frame report on its output.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test
command -v import >/dev/null || kt_die "ImageMagick's import is not installed"

W=1280
H=720

# The frame report's value of KEY in the last report line of the log.
report_value() {
  grep '^kaleidra ' "$KT_TMP/app.log" | tail -n1 | tr ' ' '\n' | sed -n "s/^$1=//p"
}

# A run that draws the scene: RENDERER is the variable's value, empty for none.
check_scene() {
  local renderer="$1" label="${1:-automatic}" shot="$KT_TMP/shot-${1:-automatic}.png"
  : >"$KT_TMP/app.log"
  xdotool mousemove 5 5
  KALEIDRA_RENDERER="$renderer" KALEIDRA_FRAME_REPORT=1 kt_start_app /s
  local app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 20 || kt_die "$label: no window"
  kt_log "$label: the window's depth is $(xwininfo -id "$KT_WINDOW" | awk '/Depth:/{print $2}')"
  kt_wait_drawing 30 "640,338" "640,330" "630,345" "660,338" || kt_die "$label: nothing drawn"
  # Long enough for the trails to fill, also at llvmpipe's few frames a second on a busy machine.
  sleep 3
  import -window root "$shot" || kt_die "cannot take a screenshot"
  kt_expect_scene_shot "$label" "$shot" "$W" "$H" 180x180+550+248
  local move_ms
  move_ms=$(kt_now_ms)
  xdotool mousemove 5 15
  kt_expect_exit_zero "$app" "$label: pointer 10 px away" "$move_ms" 10
  local renderer_used
  renderer_used=$(report_value renderer)
  kt_log "$label: $(grep '^kaleidra ' "$KT_TMP/app.log" | tail -n1)"
  [ "$renderer_used" = gl ] || kt_fail "$label: the report names renderer=${renderer_used:-nothing}, expected gl"
  [ "$(grep -v '^libGL error: ' "$KT_TMP/app.log" | grep -vc '^kaleidra ')" -eq 0 ] ||
    kt_fail "$label: the program wrote more than its report"
}

# A run that has nothing to show on: it ends at start with status 0, drew no frame, and wrote
# nothing but its report.
check_ends_at_start() {
  local renderer="$1" label="$2"
  : >"$KT_TMP/app.log"
  local start_ms
  start_ms=$(kt_now_ms)
  KALEIDRA_RENDERER="$renderer" KALEIDRA_FRAME_REPORT=1 kt_start_app /s
  if ! kt_wait_exit "$KT_APP_PID" 10; then
    kt_fail "$label: still running after 10 s"
    return
  fi
  kt_log "$label: ended with status $KT_EXIT_STATUS after $((KT_EXIT_MS - start_ms)) ms: $(grep '^kaleidra ' "$KT_TMP/app.log")"
  [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "$label: exit status $KT_EXIT_STATUS, expected 0"
  [ "$(report_value frames)" = 0 ] || kt_fail "$label: frames=$(report_value frames), expected none"
  [ "$(grep -v '^libGL error: ' "$KT_TMP/app.log" | grep -vc '^kaleidra ')" -eq 0 ] ||
    kt_fail "$label: the program wrote more than its report: $(cat "$KT_TMP/app.log")"
}

kt_start_xvfb ${W}x${H} 30
deep_server=$KT_LAST_PID
check_scene ""
check_scene gl
check_ends_at_start software "30 bits, forced software"
kill -TERM "$deep_server" 2>/dev/null
wait "$deep_server" 2>/dev/null

kt_start_xvfb ${W}x${H} 8
check_ends_at_start "" "8 bits, automatic"
check_ends_at_start gl "8 bits, forced gl"
check_ends_at_start software "8 bits, forced software"

kt_finish
