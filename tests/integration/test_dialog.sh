#!/usr/bin/env bash
# "/c" and its spellings show the settings dialog under a real window manager (openbox, told not
# to centre windows itself): its title, 400 x 200, not resizable, centred by the program, the
# heading's emoji in colour and the OK button whole inside the window. OK (clicked, or Enter),
# Escape and the window manager's close all end the program with status 0.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/host_lib.sh"
kt_init
command -v openbox >/dev/null || kt_skip "openbox is not installed"
command -v convert >/dev/null || kt_skip "ImageMagick is not installed"

# Odd sizes, so the centring's rounding down shows: floor(1025/2) - 200, floor(769/2) - 100.
kt_start_xvfb 1025x769
kh_start_openbox
want_x=312
want_y=284
TITLE="Kaleidra Screensaver Settings"
BACKGROUND_HEX="F0F0F0"
artifacts="$(kh_artifacts)"

# Control: a window that asks for no position is placed by openbox, and not in the centre, so the
# dialog's position below is the program's own doing.
kh_start_host control 100 100
read -r cx cy _ _ <<<"$(kt_geometry "${KH_ID[control]}")"
if [ "$cx" -ge 400 ] && [ "$cy" -ge 300 ]; then kt_fail "openbox centred a window by itself ($cx, $cy)"; fi
kh_host control quit >/dev/null

# Pixels of SHOT in the area GEOMETRY (WxH+X+Y) as "x y r g b" lines.
pixels_of() { convert "$1" -crop "$2" +repage -depth 8 txt:- | sed -nE 's/^([0-9]+),([0-9]+): \(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3 \4 \5/p'; }
pixels() { pixels_of "$shot" "$1"; }

# The number of strongly coloured pixels in the heading of SHOT.
heading_colourful() {
  pixels_of "$1" 400x45+0+0 | awk '{ d = $3 - $5; if (d < 0) d = -d; if (d > 80) n++ } END { print n + 0 }'
}

# The number of pixels in the heading of SHOT that are not the window's background.
heading_drawn() {
  pixels_of "$1" 400x45+0+0 | awk -v bg="$BACKGROUND_HEX" 'sprintf("%02X%02X%02X", $3, $4, $5) != bg { n++ } END { print n + 0 }'
}

# Screenshots the dialog into FILE once its heading is painted: a window can be mapped and have
# the focus a moment before its first paint, longer under ASan on a busy machine. After 5 s the
# last shot stays, and the checks on it fail.
shot_when_drawn() {
  for _ in $(seq 1 50); do
    import -window "$KT_WINDOW" "$1" || kt_die "no screenshot of the dialog"
    [ "$(heading_drawn "$1")" -gt 0 ] && return 0
    sleep 0.1
  done
}

# Expects the drawn part of the heading of SHOT to have equal margins left and right.
expect_heading_centred() {
  local margins left right
  margins="$(pixels_of "$1" 400x45+0+0 | awk -v bg="$BACKGROUND_HEX" '
    sprintf("%02X%02X%02X", $3, $4, $5) != bg { if (min == "" || $1 < min) min = $1; if ($1 > max) max = $1 }
    END { print min + 0, 399 - max }')"
  read -r left right <<<"$margins"
  kt_log "heading $2: margins $left and $right px"
  [ $((left > right ? left - right : right - left)) -le 3 ] || kt_fail "heading $2 is not centred: margins $left and $right"
}

# Starts the dialog with ARGS and waits until it is shown and has the focus: KT_WINDOW is its id.
open_dialog() {
  kt_start_app "$@"
  dialog_pid=$KT_APP_PID
  kt_wait_window "$TITLE" 10 || kt_die "$*: no window titled '$TITLE'"
  for _ in $(seq 1 250); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$KT_WINDOW" ] && return 0
    sleep 0.02
  done
  kt_fail "$*: the dialog never got the focus"
}

# Expects the dialog to end with status 0 within 5 s of START_MS.
expect_closed() {
  kt_expect_exit_zero "$dialog_pid" "$1" "$2" 5
  xdotool search --name "^$TITLE\$" >/dev/null 2>&1 && kt_fail "$1: the dialog is still on screen"
}

# --- "/c": its looks, its place, and OK clicked --------------------------------------------------
open_dialog /c
read -r x y w h <<<"$(kt_geometry "$KT_WINDOW")"
[ "$w $h" = "400 200" ] || kt_fail "the dialog is ${w}x$h, expected 400x200"
[ "$x $y" = "$want_x $want_y" ] || kt_fail "the dialog is at ($x, $y), expected ($want_x, $want_y)"
hints="$(xprop -id "$KT_WINDOW" WM_NORMAL_HINTS)"
grep -q "minimum size: 400 by 200" <<<"$hints" && grep -q "maximum size: 400 by 200" <<<"$hints" ||
  kt_fail "the dialog can be resized: $hints"
grep -q "specified location: $want_x, $want_y" <<<"$hints" || kt_fail "the dialog asked for no position $want_x, $want_y: $hints"
# Asked to grow, it keeps its size.
xdotool windowsize "$KT_WINDOW" 600 400
sleep 0.3
read -r _ _ w h <<<"$(kt_geometry "$KT_WINDOW")"
[ "$w $h" = "400 200" ] || kt_fail "the dialog was resized to ${w}x$h"

shot="$artifacts/dialog.png"
shot_when_drawn "$shot"
import -window root "$artifacts/dialog-desktop.png" || true
kt_log "screenshot: $shot"

# The emoji is drawn in colour (an empty box or a missing glyph is black and grey only), and the
# heading line as a whole is centred.
colourful=$(heading_colourful "$shot")
[ "$colourful" -ge 20 ] || kt_fail "no coloured emoji in the heading ($colourful coloured pixels)"
expect_heading_centred "$shot" "with the emoji"

# The button, found by its frame in the middle column; below it only background down to the
# window's edge: nothing is cut off.
button_bottom=$(pixels 1x200+200+0 | awk -v bg="$BACKGROUND_HEX" '
  { hex = sprintf("%02X%02X%02X", $3, $4, $5); if (hex != bg) last = $2 } END { print last + 0 }')
kt_log "lowest drawn row in the middle column: $button_bottom"
if [ "$button_bottom" -lt 150 ] || [ "$button_bottom" -gt 196 ]; then
  kt_fail "the button's lower edge is at row $button_bottom; it must show whole, above the bottom edge"
fi
under=$(pixels "400x$((199 - button_bottom))+0+$((button_bottom + 1))" |
  awk -v bg="$BACKGROUND_HEX" '{ if (sprintf("%02X%02X%02X", $3, $4, $5) != bg) n++ } END { print n + 0 }')
[ "$under" -eq 0 ] || kt_fail "$under pixels drawn below the button"

click_ms=$(kt_now_ms)
xdotool mousemove --window "$KT_WINDOW" 200 "$((button_bottom - 8))" click 1
expect_closed "/c, OK clicked" "$click_ms"

# --- The other spellings, and the other ways to close -------------------------------------------
open_dialog /c:321
close_ms=$(kt_now_ms)
xdotool key alt+F4
expect_closed "/c:321, window manager's close (Alt+F4)" "$close_ms"

open_dialog /C
close_ms=$(kt_now_ms)
kt_close_window "$KT_WINDOW" || kt_fail "no close request could be sent"
expect_closed "/C, close request (WM_DELETE_WINDOW)" "$close_ms"

open_dialog /config
close_ms=$(kt_now_ms)
xdotool key Return
expect_closed "/config, Enter" "$close_ms"

open_dialog /c
close_ms=$(kt_now_ms)
xdotool key Escape
expect_closed "/c, Escape" "$close_ms"

# Keys that are neither leave it open.
open_dialog /c
xdotool key a Tab F1
sleep 0.3
kt_expect_running "$dialog_pid" "/c after a, Tab and F1"
kt_close_window "$KT_WINDOW"
expect_closed "/c, close request after other keys" "$(kt_now_ms)"

# Without any font that has the emoji, the heading goes without it: no empty box, still centred.
cat >"$KT_TMP/no-emoji.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*/NotoColorEmoji.ttf</glob></rejectfont></selectfont>
</fontconfig>
EOF
if FONTCONFIG_FILE="$KT_TMP/no-emoji.conf" fc-list ':charset=1f3a8' family | grep -q .; then
  kt_log "another installed font has the emoji; the case without one is not run"
else
  FONTCONFIG_FILE="$KT_TMP/no-emoji.conf" open_dialog /c
  plain="$artifacts/dialog-no-emoji.png"
  shot_when_drawn "$plain"
  colourful=$(heading_colourful "$plain")
  [ "$colourful" -eq 0 ] || kt_fail "without an emoji font the heading still has $colourful coloured pixels"
  expect_heading_centred "$plain" "without the emoji"
  kt_close_window "$KT_WINDOW"
  expect_closed "/c without an emoji font" "$(kt_now_ms)"
fi
kh_stop_openbox

# No X server to show it on: no dialog, and still a normal end.
start_ms=$(kt_now_ms)
DISPLAY= kt_start_app /c
kt_expect_exit_zero "$KT_APP_PID" "/c without a display" "$start_ms" 5

kt_finish
