#!/usr/bin/env bash
# "kaleidra.scr /s" under Wine with the GL renderer: Wine's opengl32 runs on the host's Mesa
# (llvmpipe under Xvfb). With KALEIDRA_RENDERER=gl the picture appears (the background in the
# corners, the particles' colours, the prism's white outline around the centre) and the frame
# report on Wine's standard error names gl; with no variable llvmpipe is a software rasterizer,
# so the automatic choice is the software renderer, on the window opened for GL. Both runs end
# with status 0 when the mouse is moved.
source "$KALEIDRA_SOURCE_DIR/tests/integration/lib.sh"
source "$KALEIDRA_SOURCE_DIR/tests/tools/win32/wine_lib.sh"
kt_init
kw_init
W=1024
H=768
kt_start_xvfb ${W}x${H}
kw_start_wine

check_run() {
  local value="$1" expected="$2" shot="$KT_TMP/wine-$1.png"
  : >"$KT_TMP/app.log"
  xdotool mousemove 1000 20
  if [ "$value" = unset ]; then
    KALEIDRA_FRAME_REPORT=1 kw_start_scr /s
  else
    KALEIDRA_RENDERER="$value" KALEIDRA_FRAME_REPORT=1 kw_start_scr /s
  fi
  if ! kt_wait_window "Kaleidra Screensaver" 30; then
    kt_fail "$value: no window titled \"Kaleidra Screensaver\""
    return
  fi
  kt_wait_drawing 30 "512,384" "480,360" "540,400" "512,300" "512,450" || kt_fail "$value: nothing is drawn"
  sleep 2
  import -window root "$shot" 2>/dev/null
  # The first preset puts the prism's centre near 512, 362 at this size.
  kt_expect_scene_shot "$value" "$shot" "$W" "$H" 300x300+362+212

  sleep 1
  xdotool mousemove 600 400
  sleep 0.2
  xdotool mousemove 620 420
  kt_expect_exit_zero "$KT_APP_PID" "$value: mouse moved" "$(kt_now_ms)" 10
  local report renderer
  report=$(tr -d '\r' <"$KT_TMP/app.log" | grep '^kaleidra ' | tail -n1)
  kt_log "$value: ${report:-no frame report}"
  renderer=$(tr ' ' '\n' <<<"$report" | sed -n 's/^renderer=//p')
  [ "$renderer" = "$expected" ] || kt_fail "$value: the report names renderer=${renderer:-nothing}, expected $expected"
}

check_run gl gl
check_run unset software

kt_finish
