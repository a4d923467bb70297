#!/usr/bin/env bash
# A window resized from outside shows the same part of the picture with either renderer: the
# view metrics stay the size the run started with, and the picture stays at the window's top
# left, cut off at its new bottom edge. With no window manager, `xdotool windowsize` makes the
# program's window shorter; the prism's white outline, which the first camera preset puts a
# little above the middle, must stay where it was on the screen (the bottom-left part of the
# picture, shown by a GL renderer that anchors to GL's own origin, puts it 120 rows higher).
# Both renderers run for real: GL on Mesa's llvmpipe, forced; the software one. The screenshots
# are kept in KALEIDRA_GL_SCREENSHOT_DIR when that is set.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test
command -v import >/dev/null || kt_die "ImageMagick's import is not installed"

W=640
H=360
SHORT=240
# Farther than the prism moves between the two shots (the camera turns a little each frame),
# much nearer than the shift a bottom-left anchor makes (H - SHORT rows).
REACH=30
kt_start_xvfb ${W}x${H}

# "count mean_x mean_y" of the pure white pixels in the box GEOMETRY of the PNG SHOT: the white
# pixels' share of each column and of each row, weighted.
white_centre() {
  local mask="$KT_TMP/white.png" count
  convert "$1" -crop "$2" +repage -fill black +opaque white -colorspace gray "$mask"
  count=$(convert "$mask" -format '%[fx:int(mean*w*h+0.5)]' info:)
  # The mean of field FIELD (1: x, 2: y) of the mask shrunk to GEOMETRY, weighted by whiteness.
  weighted() {
    convert "$mask" -filter box -resize "$1" -depth 16 txt:- |
      awk -F'[ ,:()]+' -v field="$2" 'NR > 1 { s += $4 * $field; t += $4 } END { printf "%d", (t > 0 ? s / t : 0) }'
  }
  echo "$count $(weighted "$(identify -format %w "$mask")x1!" 1) $(weighted "1x$(identify -format %h "$mask")!" 2)"
}

check_renderer() {
  local renderer="$1"
  : >"$KT_TMP/app.log"
  xdotool mousemove 5 5
  KALEIDRA_RENDERER="$renderer" KALEIDRA_FRAME_REPORT=1 kt_start_app /s
  local app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 20 || kt_die "$renderer: no window"
  local wid=$KT_WINDOW
  kt_wait_drawing 20 "320,170" "320,160" "310,175" "330,170" || kt_die "$renderer: nothing drawn"
  sleep 1
  local before="$KT_TMP/$renderer-before.png" after="$KT_TMP/$renderer-after.png"
  import -window root "$before" || kt_die "cannot take a screenshot"
  xdotool windowsize "$wid" "$W" "$SHORT"
  local geometry
  geometry=$(kt_geometry "$wid")
  [ "$geometry" = "0 0 $W $SHORT" ] || kt_fail "$renderer: the window is at ($geometry) after the resize"
  # Several frames at the new size (llvmpipe draws about 20 a second here).
  sleep 1.5
  import -window root "$after" || kt_die "cannot take a screenshot"
  if [ -n "${KALEIDRA_GL_SCREENSHOT_DIR:-}" ]; then
    cp "$before" "$KALEIDRA_GL_SCREENSHOT_DIR/resize-$renderer-before.png"
    cp "$after" "$KALEIDRA_GL_SCREENSHOT_DIR/resize-$renderer-after.png"
  fi

  # The window's top-left and bottom-left corners show the background: the picture starts at its
  # top left; below the window the root is black.
  kt_expect_pixel "$renderer: the window's top-left corner" 2 2 8 12 24
  kt_expect_pixel "$renderer: the window's bottom-left corner" 2 $((SHORT - 3)) 8 12 24
  kt_expect_pixel "$renderer: below the window" 2 $((SHORT + 3)) 0 0 0

  local close_ms
  close_ms=$(kt_now_ms)
  kt_close_window "$wid" || kt_fail "$renderer: close request could not be sent"
  kt_expect_exit_zero "$app" "$renderer: close request" "$close_ms" 10
  local report
  report=$(grep '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
  kt_log "$renderer: $report"
  [[ " $report " == *" renderer=$renderer "* ]] || kt_fail "$renderer: the report names another renderer: $report"

  local n0 x0 y0 n1 x1 y1
  read -r n0 x0 y0 <<<"$(white_centre "$before" "${W}x${H}+0+0")"
  read -r n1 x1 y1 <<<"$(white_centre "$after" "${W}x${SHORT}+0+0")"
  kt_log "$renderer: the outline's white pixels: $n0 around $x0,$y0 before, $n1 around $x1,$y1 after"
  [ "$n0" -ge 100 ] || kt_fail "$renderer: no outline before the resize ($n0 white pixels)"
  [ "$n1" -ge 100 ] || kt_fail "$renderer: no outline after the resize ($n1 white pixels)"
  local dy=$((y1 - y0)) dx=$((x1 - x0))
  if [ "${dy#-}" -gt "$REACH" ] || [ "${dx#-}" -gt "$REACH" ]; then
    kt_fail "$renderer: the outline moved by $dx, $dy in the shorter window: another part of the picture shows"
  fi
}

check_renderer gl
check_renderer software
kt_finish
