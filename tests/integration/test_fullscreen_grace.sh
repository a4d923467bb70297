#!/usr/bin/env bash
# The 0.75 s grace time. The pointer is moved far away within it: brought back within 7 px the
# run goes on; left there, the run goes on until the first motion after the grace time ends it.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1280
H=720
kt_start_xvfb ${W}x${H}

# Starts a run and, as soon as it draws, moves the pointer through the given points. The moves
# must be over well inside the grace time; the run starts after its window is mapped, so they
# count as in time when they end less than 0.6 s after the window was seen. Returns 2 when they
# were late (a busy machine), so the case can be tried again.
start_and_move_early() {
  xdotool mousemove 500 400
  kt_start_app /s
  app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window"
  wid=$KT_WINDOW
  kt_wait_drawing 5 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_die "nothing drawn"
  local p
  for p in "$@"; do
    xdotool mousemove ${p/,/ }
    sleep 0.05
  done
  local late=$(($(kt_now_ms) - KT_WINDOW_MS))
  if [ "$late" -ge 600 ]; then
    kt_log "moves ended $late ms after the window appeared: too late to be inside the grace time"
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    return 2
  fi
  kt_log "moves ended $late ms after the window appeared"
  MOVES_LATE_MS=$late
  return 0
}

# The grace time is over when the program handles a motion, not when the pointer moved: on a
# busy machine a motion made in time can be handled late and end the run. An early end after
# moves that took long is tried again (returns 2); one after quick moves is a failure. Three
# slow tries in a row fail in with_retries, so a run that ignores the grace time cannot pass.
expect_running_in_grace() {
  kt_running "$app" && return 0
  if [ "$MOVES_LATE_MS" -ge 250 ]; then
    kt_log "ended after moves that ended $MOVES_LATE_MS ms after the window appeared: perhaps handled late"
    wait "$app" 2>/dev/null
    return 2
  fi
  kt_fail "$1: the program ended"
  return 1
}

with_retries() {
  local try status
  for try in 1 2 3; do
    "$@"
    status=$?
    [ "$status" -ne 2 ] && return "$status"
  done
  kt_fail "could not move the pointer within the grace time in three tries"
  return 1
}

far_and_back() {
  start_and_move_early 900,100 1000,650 506,394 || return
  sleep 1.2
  expect_running_in_grace "far within the grace time, back within 7 px" || return
  # A motion after the grace time, still within 7 px of the start: no exit.
  xdotool mousemove 493 407
  sleep 0.5
  kt_expect_running "$app" "a motion after the grace time, 7 px away" || return 0
  kt_close_window "$wid"
  kt_expect_exit_zero "$app" "close request" "$(kt_now_ms)" 5
}

far_and_left_there() {
  start_and_move_early 900,100 || return
  sleep 1.2
  # No motion since the grace time ended, so nothing has tested the distance yet.
  expect_running_in_grace "far within the grace time, no motion since" || return
  local move_ms
  move_ms=$(kt_now_ms)
  xdotool mousemove 901 101
  kt_expect_exit_zero "$app" "first motion after the grace time, still far" "$move_ms" 5
}

with_retries far_and_back
with_retries far_and_left_there

kt_finish
