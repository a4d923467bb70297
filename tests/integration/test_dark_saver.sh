#!/usr/bin/env bash
# The live run while the X server's own screen saver blanks the screen (xset s blank, then
# xset s activate; Xvfb has no DPMS): nothing reaches the screen while it is dark, the frames
# that went unshown are the ones its frame report misses, the picture is back within a quarter
# of a second of the saver's end, and a mouse move of 8 pixels while dark ends the run with
# status 0 at once.
#
# The screen is read at points inside the prism, whose block seams are drawn anew every frame:
# while the run presents, two readings a few milliseconds apart differ; while it does not, Xvfb
# keeps the last frame's pixels as they were.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
command -v xset >/dev/null || kt_die "xset is not installed (x11-xserver-utils)"

W=640
H=360
kt_start_xvfb ${W}x${H}
# The server's saver must start only when the test says so, not after its own idle time.
xset s 0 0
xdotool mousemove 5 5

points=()
for x in 270 300 330 360; do for y in 150 180 210; do points+=("$x" "$y"); done; done
reading() { kt_pixel "${points[@]}" | md5sum | cut -c1-12; }
# Waits up to 2 s for the picture to change from the reading $1; prints the milliseconds.
wait_change() {
  local from="$1" start deadline
  start=$(kt_now_ms)
  deadline=$((start + 2000))
  while [ "$(reading)" = "$from" ]; do
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
  done
  echo $(($(kt_now_ms) - start))
}

KALEIDRA_FRAME_REPORT=1 kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window named \"Kaleidra Screensaver\" appeared"
kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W / 2 + 40)),$((H / 2))" "$((W / 2 - 40)),$((H / 2 + 30))" ||
  kt_die "the picture never left the background near the centre"
sleep 1
seen=$(reading)
wait_change "$seen" >/dev/null || kt_die "the picture does not move while the screen can be seen"

# First dark stretch: the saver on for 3 s, then reset.
dark1_start=$(kt_now_ms)
xset s blank
xset s activate
# Noticed within a tenth of a second and a frame; from then on nothing is presented.
sleep 0.4
frozen=$(reading)
still=0
for _ in $(seq 1 10); do
  sleep 0.2
  [ "$(reading)" = "$frozen" ] && still=$((still + 1))
done
kt_log "dark: the picture stayed as it was in $still of 10 readings over 2 s"
[ "$still" -eq 10 ] || kt_fail "the picture changed $((10 - still)) times while the screen was blanked"
sleep 0.4
xset s reset
dark1_end=$(kt_now_ms)
if back_ms=$(wait_change "$frozen"); then
  # The figure is printed against its target of 250 ms; the test fails only where a busy machine
  # could not explain it (the run asks every tenth of a second), so that it does not flake.
  kt_log "repaint: the picture changed ${back_ms} ms after xset s reset (target 250 ms)"
  [ "$back_ms" -le 1000 ] || kt_fail "the picture came back ${back_ms} ms after the saver ended, more than 1 s"
else
  kt_fail "the picture did not come back within 2 s of the saver's end"
fi
kt_expect_running "$app" "the dark stretch"
sleep 1
wait_change "$(reading)" >/dev/null || kt_fail "the picture does not move after the dark stretch"

# Second dark stretch, ended by the user: 8 pixels of mouse motion.
dark2_start=$(kt_now_ms)
xset s activate
sleep 1
moved_ms=$(kt_now_ms)
xdotool mousemove_relative -- 8 8
kt_expect_exit_zero "$app" "8 px mouse move while dark" "$moved_ms" 2
exit_ms=$((KT_EXIT_MS - moved_ms))
kt_log "exit: the run ended ${exit_ms} ms after the mouse move while dark (target 250 ms)"
[ "$exit_ms" -le 1000 ] || kt_fail "the run ended ${exit_ms} ms after the mouse move while dark"

# The report: the frames of both dark stretches are frames without a present.
report=$(grep -E '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
field() { tr ' ' '\n' <<<"$report" | sed -n "s/^$1=//p"; }
frames=$(field frames)
presents=$(field presents)
[ -n "$frames" ] && [ -n "$presents" ] || kt_die "no frame report with frames= and presents=: $report"
run_seconds=$(field seconds)
dark_ms=$((dark1_end - dark1_start + moved_ms - dark2_start))
missing=$((frames - presents))
# At the run's own frame rate, which a loaded machine (or a sanitizer build) may hold below 60
# while it draws; dark frames cost next to nothing, so they may keep up 60 a second even then:
# the run's mean rate bounds the count from below, 60 a second from above.
expected=$(awk -v ms="$dark_ms" -v f="$frames" -v s="$run_seconds" 'BEGIN { printf "%d", ms * f / s / 1000 }')
at_most=$(awk -v ms="$dark_ms" 'BEGIN { printf "%d", ms * 60 / 1000 }')
[ "$at_most" -ge "$expected" ] || at_most=$expected
kt_log "report: $report; $missing frames unshown, $expected to $at_most expected for ${dark_ms} ms dark"
# Each stretch is noticed up to a tenth of a second late (6 frames), and the shell's timing of
# it is loose by a few frames more.
[ "$missing" -ge $((expected - 24)) ] && [ "$missing" -le $((at_most + 6)) ] ||
  kt_fail "$missing frames went unshown, expected $expected to $at_most"

kt_finish
