#!/usr/bin/env bash
# The exit rules with the GL renderer (KALEIDRA_RENDERER=gl on Mesa's llvmpipe), beside the
# software renderer in the same run of this test: an 8 px move after the grace time ends the run
# with status 0; a large move within the grace time does not, and the first motion after it
# does; a close request ends it, also within the grace time. How long each exit takes is printed
# for both renderers (medians of a few tries), not judged: a shared machine's timings say
# nothing alone, side by side they show whether GL changed them.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test

W=800
H=600
kt_start_xvfb ${W}x${H}
TRIES=${KALEIDRA_EXIT_TRIES:-5}

start() {
  local renderer="$1"
  xdotool mousemove 400 300
  KALEIDRA_RENDERER="$renderer" kt_start_app /s
  app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 20 || kt_die "$renderer: no window"
  wid=$KT_WINDOW
  kt_wait_drawing 20 "400,282" "400,270" "390,290" "420,282" || kt_die "$renderer: nothing drawn"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The 8 px move after the grace time, TRIES times; appends the latencies to $KT_TMP/move-R.
moves() {
  local renderer="$1" i move_ms
  for i in $(seq 1 "$TRIES"); do
    start "$renderer"
    sleep 1
    xdotool mousemove 400 293
    sleep 0.3
    kt_expect_running "$app" "$renderer: a 7 px move after the grace time" || continue
    move_ms=$(kt_now_ms)
    xdotool mousemove 400 292
    if kt_expect_exit_zero "$app" "$renderer: an 8 px move after the grace time" "$move_ms" 5; then
      echo $((KT_EXIT_MS - move_ms)) >>"$KT_TMP/move-$renderer"
    fi
  done
}

# A close request, "within" the grace time (as soon as the picture shows) or "after" it;
# appends the latency to $KT_TMP/close-R.
close_request() {
  local renderer="$1" when="$2" close_ms
  start "$renderer"
  [ "$when" = after ] && sleep 1
  close_ms=$(kt_now_ms)
  kt_close_window "$wid" || kt_fail "$renderer: close request could not be sent"
  if kt_expect_exit_zero "$app" "$renderer: a close request $when the grace time" "$close_ms" 5; then
    echo $((KT_EXIT_MS - close_ms)) >>"$KT_TMP/close-$renderer"
  fi
}

# Far away within the grace time: the run goes on; the first motion after it ends the run. The
# run starts after its window shows, so moves that end within 0.6 s of that are in time; later
# ones (a busy machine) are tried again.
grace() {
  local renderer="$1" try late move_ms
  for try in 1 2 3; do
    start "$renderer"
    xdotool mousemove 750 50
    late=$(($(kt_now_ms) - KT_WINDOW_MS))
    if [ "$late" -ge 600 ]; then
      kt_log "$renderer: the move ended $late ms after the window appeared, too late; again"
      kill "$app" 2>/dev/null
      wait "$app" 2>/dev/null
      continue
    fi
    sleep 1.2
    if ! kt_running "$app"; then
      [ "$late" -ge 250 ] && { kt_log "$renderer: ended after a move $late ms in, perhaps handled late; again"; wait "$app" 2>/dev/null; continue; }
      kt_fail "$renderer: a move within the grace time ended the run"
      return
    fi
    kt_log "$renderer: a move $late ms after the window appeared did not end the run"
    move_ms=$(kt_now_ms)
    xdotool mousemove 751 51
    kt_expect_exit_zero "$app" "$renderer: the first motion after the grace time, still far" "$move_ms" 5
    return
  done
  kt_fail "$renderer: could not move the pointer within the grace time in three tries"
}

for renderer in gl software; do
  : >"$KT_TMP/move-$renderer"
  : >"$KT_TMP/close-$renderer"
  grace "$renderer"
done
# Interleaved, so both renderers see the same machine.
for round in $(seq 1 "$TRIES"); do
  when=within
  [ $((round % 2)) -eq 0 ] && when=after
  for renderer in gl software; do
    TRIES=1 moves "$renderer"
    close_request "$renderer" "$when"
  done
done

for renderer in gl software; do
  kt_log "exit_latency renderer=$renderer move_ms=$(median <"$KT_TMP/move-$renderer") close_ms=$(median <"$KT_TMP/close-$renderer") (medians of $(wc -l <"$KT_TMP/move-$renderer") and $(wc -l <"$KT_TMP/close-$renderer"))"
done

kt_finish
