#!/usr/bin/env bash
# The prism in the real run: its white outline sits around the point where the current camera
# preset puts the prism's centre, and it moves from preset 0 to 1 to 2 as the presets take turns
# every 15 s. At 1280 x 720 (SCALE 0.5, factor 400 / (Z + 200)) the centre projects to
# (640, 338) for preset 0, (640, 510) for preset 1 and (734, 313) for preset 2, and the turning
# prism stays within about 75 px of it. The presets follow the wall clock, so this takes about
# 35 seconds.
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
kt_wait_drawing 10 "640,338" "640,330" "630,345" || kt_die "the picture never left the background at the prism"
drawing_ms=$(kt_now_ms)

CENTRES=("640 338" "640 510" "734 313")

shot() { import -window root "$KT_TMP/$1.png" || kt_die "cannot take a screenshot"; }

# "COUNT X Y": how many pixels of a screenshot are pure white (the outline, which lies over
# everything, and the odd white texture block) and their mean position.
white_pixels() {
  convert "$KT_TMP/$1.png" -fill black +opaque white -transparent black sparse-color:- | tr ' ' '\n' |
    awk -F, 'NF >= 2 { n++; sx += $1; sy += $2 } END { if (n) printf "%d %.0f %.0f\n", n, sx / n, sy / n; else print "0 0 0" }'
}

# The preset whose centre lies within 25 px of the white pixels' mean, or -1.
preset_of() {
  local n="$1" x="$2" y="$3" i cx cy
  [ "$n" -gt 800 ] || { echo -1; return; }
  for i in 0 1 2; do
    read -r cx cy <<<"${CENTRES[$i]}"
    if [ $(((x - cx) * (x - cx) + (y - cy) * (y - cy))) -le 625 ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

# Every white pixel lies within 80 px of the centre of the preset: nothing of the outline
# strays, and no other white shows.
check_extent() {
  local name="$1" preset="$2" cx cy far
  read -r cx cy <<<"${CENTRES[$preset]}"
  far=$(convert "$KT_TMP/$name.png" -fill black +opaque white -transparent black sparse-color:- | tr ' ' '\n' |
    awk -F, -v cx="$cx" -v cy="$cy" 'NF >= 2 && ($1 - cx) ^ 2 + ($2 - cy) ^ 2 > 6400 { n++ } END { print n + 0 }')
  [ "$far" -eq 0 ] || kt_fail "$name: $far white pixels more than 80 px from the centre of preset $preset"
}

# Polls until the picture shows preset WANT, at most until UNTIL_MS after drawing began.
wait_preset() {
  local want="$1" until_ms="$2" name="preset$1" n x y got
  while :; do
    shot "$name"
    read -r n x y <<<"$(white_pixels "$name")"
    got=$(preset_of "$n" "$x" "$y")
    if [ "$got" = "$want" ]; then
      kt_log "preset $want at $(($(kt_now_ms) - drawing_ms)) ms: $n white pixels around ($x, $y)"
      check_extent "$name" "$want"
      return 0
    fi
    if [ "$got" != -1 ] && [ "$got" != $(((want + 2) % 3)) ]; then
      kt_fail "expected preset $want (or the one before it), saw preset $got: $n white pixels around ($x, $y)"
      return 1
    fi
    if [ "$(kt_now_ms)" -ge $((drawing_ms + until_ms)) ]; then
      kt_fail "preset $want never showed; last $n white pixels around ($x, $y)"
      return 1
    fi
    sleep 0.5
  done
}

wait_preset 0 5000
# Still preset 0 well inside its first stint.
sleep 5
shot stint0
read -r n x y <<<"$(white_pixels stint0)"
[ "$(preset_of "$n" "$x" "$y")" = 0 ] || kt_fail "10 s in: $n white pixels around ($x, $y), not preset 0"
# The outline encloses a textured solid: near its centre the screen is neither background nor white.
read -r cx cy <<<"${CENTRES[0]}"
inside=$(convert "$KT_TMP/stint0.png" -crop 20x20+$((cx - 10))+$((cy - 10)) +repage -fill black -opaque 'rgb(8,12,24)' \
  -fill black -opaque white -fill white +opaque black -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
kt_log "preset 0: $inside of 400 pixels around the centre textured"
[ "$inside" -gt 200 ] || kt_fail "only $inside of 400 pixels around the prism's centre are textured"

wait_preset 1 25000
wait_preset 2 40000
kt_expect_running "$app" "three camera presets"

if [ -n "${KALEIDRA_KEEP_SHOTS:-}" ]; then
  cp "$KT_TMP"/preset*.png "$KT_TMP"/stint0.png "$KALEIDRA_KEEP_SHOTS"/ 2>/dev/null || true
fi
kt_finish
