#!/usr/bin/env bash
# "kaleidra.scr /s" under Wine: the full-screen run shows the scene (the dark blue-black
# background and the prism's white outline) and ends when the mouse is moved.
source "$KALEIDRA_SOURCE_DIR/tests/integration/lib.sh"
source "$KALEIDRA_SOURCE_DIR/tests/tools/win32/wine_lib.sh"
kt_init
kw_init
kt_start_xvfb 1024x768
kw_start_wine

xdotool mousemove 1000 20
kw_start_scr /s
if ! kt_wait_window "Kaleidra Screensaver" 30; then
  kt_fail "no window titled \"Kaleidra Screensaver\""
  kt_finish
fi
read -r wx wy ww wh < <(kt_geometry "$KT_WINDOW")
kt_log "window at $wx,$wy, ${ww}x$wh"
[ "$ww" = 1024 ] && [ "$wh" = 768 ] || kt_fail "the window is ${ww}x$wh, not the 1024x768 screen"

kt_wait_drawing 20 "512,384" "480,360" "540,400" "512,300" "512,450" || kt_fail "nothing is drawn"
sleep 2
import -window root "$KT_TMP/scene.png" 2>/dev/null
cp "$KT_TMP/scene.png" "${KALEIDRA_WINE_SCREENSHOT:-/dev/null}" 2>/dev/null || true

# Corners are far from the particles' figures and the prism: the background there.
for corner in "2 2" "1021 2" "2 765" "1021 765"; do
  # shellcheck disable=SC2086
  kt_expect_pixel "corner $corner" $corner 8 12 24
done
# The prism's outline is pure white and sits over everything, so white pixels near the centre.
white=$(convert "$KT_TMP/scene.png" -crop 400x400+312+184 +repage -fill black +opaque 'rgb(255,255,255)' \
  -fill white -opaque 'rgb(255,255,255)' -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0)
kt_log "figure: $white white pixels around the centre"
[ "${white:-0}" -ge 50 ] || kt_fail "no white outline around the centre ($white white pixels)"

# Past the grace time, moving the pointer by more than 8 pixels ends the run.
sleep 1
xdotool mousemove 600 400
sleep 0.2
xdotool mousemove 620 420
kt_expect_exit_zero "$KT_APP_PID" "mouse moved" "$(kt_now_ms)" 5

kt_finish
