#!/usr/bin/env bash
# The live run under another window that covers it whole: X reports the run's window fully
# obscured (VisibilityNotify), so the run presents nothing until the cover goes, then repaints
# within a quarter of a second. The unshown frames are the ones its frame report misses.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
command -v xmessage >/dev/null || kt_die "xmessage is not installed (x11-utils)"

W=640
H=360
kt_start_xvfb ${W}x${H}
xset s 0 0 2>/dev/null || true
xdotool mousemove 5 5

points=()
for x in 270 300 330 360; do for y in 150 180 210; do points+=("$x" "$y"); done; done
reading() { kt_pixel "${points[@]}" | md5sum | cut -c1-12; }

KALEIDRA_FRAME_REPORT=1 kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window named \"Kaleidra Screensaver\" appeared"
kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W / 2 + 40)),$((H / 2))" "$((W / 2 - 40)),$((H / 2 + 30))" ||
  kt_die "the picture never left the background near the centre"
sleep 1

# A window larger than the screen at its origin: with no window manager it stays where it is put.
covered_ms=$(kt_now_ms)
kt_spawn xmessage -geometry "$((W + 40))x$((H + 40))+0+0" "covering the screensaver"
cover=$KT_LAST_PID
kt_wait_window "xmessage" 10 || kt_die "the covering window did not appear"
sleep 2
kill "$cover"
wait "$cover" 2>/dev/null
uncovered_ms=$(kt_now_ms)
# The cover's pixels stay until somebody paints over them: the run's first frame back does.
start=$(kt_now_ms)
under=$(reading)
back_ms=""
while [ $(($(kt_now_ms) - start)) -lt 2000 ]; do
  now=$(reading)
  if [ "$now" != "$under" ]; then
    back_ms=$(($(kt_now_ms) - uncovered_ms))
    break
  fi
done
if [ -n "$back_ms" ]; then
  # Printed against its target of 250 ms; failed only past what a busy machine could explain.
  kt_log "repaint: the picture changed ${back_ms} ms after the cover went (target 250 ms)"
  [ "$back_ms" -le 1000 ] || kt_fail "the picture came back ${back_ms} ms after the cover went, more than 1 s"
else
  kt_fail "the picture did not come back within 2 s of the cover going"
fi
sleep 0.5

moved_ms=$(kt_now_ms)
xdotool mousemove_relative -- 8 8
kt_expect_exit_zero "$app" "8 px mouse move" "$moved_ms" 2

report=$(grep -E '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
field() { tr ' ' '\n' <<<"$report" | sed -n "s/^$1=//p"; }
frames=$(field frames)
presents=$(field presents)
[ -n "$frames" ] && [ -n "$presents" ] || kt_die "no frame report with frames= and presents=: $report"
missing=$((frames - presents))
expected=$(((uncovered_ms - covered_ms) * 60 / 1000))
kt_log "report: $report; $missing frames unshown, about $expected expected for $((uncovered_ms - covered_ms)) ms covered"
# The cover is known once it is mapped (a little after xmessage starts) and noticed up to a
# tenth of a second later; it is gone as soon as it is killed.
[ "$missing" -ge $((expected - 30)) ] && [ "$missing" -le $((expected + 6)) ] ||
  kt_fail "$missing frames went unshown, expected about $expected"
[ "$missing" -ge 60 ] || kt_fail "only $missing frames went unshown while the window was covered for 2 s"

kt_finish
