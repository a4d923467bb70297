#!/usr/bin/env bash
# The particles in the real run: in the first seconds they fly the sway, a vertical swing that
# the perspective keeps within a band around the centre (nothing in the strips to its left and
# right); past 25 s they fly the ring, which reaches far to the right, in the ring's coral to
# pale-yellow palette. The figures follow the wall clock, so this waits about half a minute.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
command -v import >/dev/null || kt_die "ImageMagick's import is not installed"

W=1280
H=720
kt_start_xvfb ${W}x${H}
xdotool mousemove 5 5

kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window named \"Kaleidra Screensaver\" appeared"
kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W / 2 + 40)),$((H / 2))" "$((W / 2 - 40)),$((H / 2 + 60))" ||
  kt_die "the picture never left the background near the centre"
drawing_ms=$(kt_now_ms)

shot() { import -window root "$KT_TMP/$1.png" || kt_die "cannot take a screenshot"; }

# Pixels of the crop WxH+X+Y of a screenshot that are not the background.
count_drawn() {
  convert "$KT_TMP/$1.png" -crop "$2" +repage -fill black -opaque 'rgb(8,12,24)' -fill white +opaque black \
    -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}
# Pixels of the crop for which the fx expression is 1.
count_fx() {
  convert "$KT_TMP/$1.png" -crop "$2" +repage -channel rgb -fx "$3" -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:
}

# The sway at 1280 x 720: x = 640 * scale with the scale between 0.63 and 1.25, so the heads
# stay within x 405..800 and nothing, glows and line caps included, within 360 px of the left
# edge or right of x 850.
sleep 2
shot sway
band=$(count_drawn sway 400x${H}+400+0)
left=$(count_drawn sway 360x${H}+0+0)
right=$(count_drawn sway $((W - 850))x${H}+850+0)
kt_log "sway: $band drawn pixels in the band, $left left of it, $right right of it"
[ "$band" -gt 5000 ] || kt_fail "sway: only $band drawn pixels in the band x 400..799"
[ "$left" -eq 0 ] || kt_fail "sway: $left drawn pixels left of x 360"
[ "$right" -eq 0 ] || kt_fail "sway: $right drawn pixels right of x 850"
kt_expect_running "$app" "the sway"

# The ring from 25 s on: its radius reaches past x 900 where the sway never goes, and its
# colours are warm: red at least as strong as blue and within a tenth of green (the palette's
# pale yellow, hue-shifted, reaches (249, 250, 156)). Random hues lead with green or blue two
# times in three.
sleep $(((drawing_ms + 29000 - $(kt_now_ms)) / 1000))
shot ring
far=$(count_drawn ring $((W - 900))x${H}+900+0)
bright=$(count_fx ring $((W - 900))x${H}+900+0 'max(r,max(g,b)) >= 0.47 ? 1 : 0')
warm=$(count_fx ring $((W - 900))x${H}+900+0 '(max(r,max(g,b)) >= 0.47 && r >= b && r >= g - 0.1) ? 1 : 0')
kt_log "ring: $far drawn pixels right of x 900, $bright bright, $warm of them warm"
[ "$far" -gt 1000 ] || kt_fail "ring: only $far drawn pixels right of x 900"
[ "$bright" -gt 300 ] || kt_fail "ring: only $bright bright pixels right of x 900"
[ $((warm * 100)) -ge $((bright * 95)) ] || kt_fail "ring: only $warm of $bright bright pixels are warm"
kt_expect_running "$app" "the ring"

if [ -n "${KALEIDRA_KEEP_SHOTS:-}" ]; then
  cp "$KT_TMP"/sway.png "$KT_TMP"/ring.png "$KALEIDRA_KEEP_SHOTS"/ 2>/dev/null || true
fi
kt_finish
