#!/usr/bin/env bash
# The X server going away under a running screensaver: killed outright, or the program's
# connection closed from outside (xdotool windowkill, which is XKillClient on the window's
# client). Under each renderer (software, and GL on Mesa's llvmpipe) the process ends within a
# second with status 0, prints nothing at all (Xlib's own "X connection to :N broken" is what
# would show), and writes its frame report line, with the frames it drew, when asked for.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test

# One case: RENDERER software|gl, HOW server|windowkill, REPORT 1|0.
lose_display() {
  local renderer="$1" how="$2" report="$3" label xvfb trigger_ms
  label="$renderer, $how, report=$report"
  kt_start_xvfb 640x480
  xvfb=$KT_LAST_PID
  : >"$KT_TMP/out"
  : >"$KT_TMP/err"
  if [ "$report" = 1 ]; then
    kt_spawn env KALEIDRA_RENDERER="$renderer" KALEIDRA_FRAME_REPORT=1 "$KALEIDRA_BIN" /s >"$KT_TMP/out" 2>"$KT_TMP/err"
  else
    kt_spawn env -u KALEIDRA_FRAME_REPORT KALEIDRA_RENDERER="$renderer" "$KALEIDRA_BIN" /s >"$KT_TMP/out" 2>"$KT_TMP/err"
  fi
  local app=$KT_LAST_PID
  kt_wait_window "Kaleidra Screensaver" 20 || { kt_fail "$label: no window"; kill "$app" 2>/dev/null; return; }
  # Frames drawn for a while, so the report has some to count.
  sleep 1
  kt_expect_running "$app" "$label: before the display went" || return
  trigger_ms=$(kt_now_ms)
  case "$how" in
    server) kill -KILL "$xvfb" ;;
    windowkill) xdotool windowkill "$KT_WINDOW" ;;
  esac
  kt_expect_exit_zero "$app" "$label" "$trigger_ms" 5
  if [ -s "$KT_TMP/out" ]; then kt_fail "$label: printed on standard output: $(head -c 300 "$KT_TMP/out")"; fi
  local lines
  lines=$(wc -l <"$KT_TMP/err")
  if [ "$report" = 1 ]; then
    if ! grep -Eqx "kaleidra frames=[0-9]+ presents=[0-9]+ seconds=[0-9.]+ renderer=$renderer late=[0-9]+ p99_ms=[0-9.]+" "$KT_TMP/err" ||
      [ "$lines" -ne 1 ]; then
      kt_fail "$label: standard error is not the one report line: $(head -c 400 "$KT_TMP/err")"
    else
      local frames
      frames=$(sed -nE 's/.*frames=([0-9]+).*/\1/p' "$KT_TMP/err")
      kt_log "$label: $(cat "$KT_TMP/err")"
      # GL on a software rasterizer in a sanitizer build may draw fewer than 30 a second; what
      # counts is that the report is the run's so far, not an empty one.
      [ "$frames" -ge 10 ] || kt_fail "$label: the report counts $frames frames for more than a second of drawing"
    fi
  elif [ -s "$KT_TMP/err" ]; then
    kt_fail "$label: printed on standard error: $(head -c 400 "$KT_TMP/err")"
  fi
  kill -KILL "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}

for renderer in software gl; do
  lose_display "$renderer" server 1
  lose_display "$renderer" windowkill 1
done
lose_display software server 0
lose_display gl windowkill 0

kt_finish
