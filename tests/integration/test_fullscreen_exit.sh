#!/usr/bin/env bash
# The exit rule, case by case: one run per case on one X server. A case is the pointer's start,
# the moves made after the grace time, and whether the last move ends the run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1280
H=720
kt_start_xvfb ${W}x${H}

# name | start x y | moves (x,y ...) | ends after the last move?
cases=(
  "y axis upwards      |500 400|500,393 500,392|yes"
  "x axis leftwards    |500 400|493,407 492,400|yes"
  "both axes 7 px      |500 400|507,407 493,393 507,393|no"
  "one axis far        |500 400|500,700|yes"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name start moves ends <<<"$c"
  name="$(echo "$name" | sed 's/ *$//')"
  xdotool mousemove $start
  kt_start_app /s
  app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 10 || kt_die "$name: no window"
  wid=$KT_WINDOW
  kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "$name: nothing drawn"
  sleep 1
  set -- $moves
  while [ $# -gt 1 ]; do
    xdotool mousemove ${1/,/ }
    sleep 0.3
    kt_expect_running "$app" "$name: move to $1" || break
    shift
  done
  move_ms=$(kt_now_ms)
  xdotool mousemove ${1/,/ }
  if [ "$ends" = yes ]; then
    kt_expect_exit_zero "$app" "$name: move to $1" "$move_ms" 5
  else
    sleep 0.7
    if kt_expect_running "$app" "$name: move to $1"; then
      kt_log "$name: still running, as it should"
      kt_close_window "$wid" || kt_fail "$name: close request could not be sent"
      kt_expect_exit_zero "$app" "$name: close request" "$(kt_now_ms)" 5
    fi
  fi
  # A failed case must not leave its window for the next one to find.
  if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi
done

kt_finish
