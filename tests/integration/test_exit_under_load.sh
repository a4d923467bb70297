#!/usr/bin/env bash
# The exit rule with every core busy: the real binary must still end within a frame or two of
# a close request or of an 8 px pointer move, and never on a key press. 20 tries, alternating
# close request and pointer move, each after a burst of key presses; the latencies are printed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1280
H=720
TRIES=20
# The figures are what this test is for; the limits only catch a run that misses the request or
# waits on something, which costs seconds. They are far from the tens of milliseconds a sound
# exit takes, so that a slow machine (two cores, a sanitizer build, other jobs) can't fail it.
MAX_MS=1000
MEDIAN_MS=250
kt_start_xvfb ${W}x${H}

# The leak check at exit belongs to other tests; here it would only lengthen the teardown.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cores="$(nproc 2>/dev/null || echo 2)"
BASELINE=4

latencies=()
for try in $(seq $((1 - BASELINE)) "$TRIES"); do
  if [ "$try" -eq 1 ]; then
    # The first tries, on an idle machine, show what the exit costs without load.
    baseline=("${latencies[@]}")
    latencies=()
    for _ in $(seq 1 "$cores"); do
      kt_spawn bash -c 'while :; do :; done'
    done
    kt_log "$cores busy loops running"
  fi
  if [ $((try % 2)) -ne 0 ]; then how=close; else how=mouse; fi
  xdotool mousemove 400 300
  kt_start_app /s
  app=$KT_APP_PID
  if ! kt_wait_window "Kaleidra Screensaver" 20; then
    kt_fail "try $try: no window"
    break
  fi
  wid=$KT_WINDOW
  kt_wait_drawing 20 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "try $try: nothing drawn"
  drawing_ms=$(kt_now_ms)

  xdotool key --window "$wid" a Escape space Return q 2>/dev/null
  sleep 0.3
  kt_expect_running "$app" "try $try: key presses" || continue
  # The frames have begun, so the grace time has too: a second on, the pointer move counts.
  while [ $(($(kt_now_ms) - drawing_ms)) -lt 1000 ]; do sleep 0.05; done

  # Timed without forking (a fork waits its turn on a loaded machine): from the moment the
  # request has reached the X server to the moment the process has ended and been reaped.
  ( sleep 10; kill -TERM "$app" 2>/dev/null ) &
  watchdog=$!
  KT_PIDS+=("$watchdog")
  before=$EPOCHREALTIME
  if [ "$how" = close ]; then
    kt_close_window "$wid" || kt_fail "try $try: close request could not be sent"
  else
    xdotool mousemove 408 300
  fi
  sent=$EPOCHREALTIME
  wait "$app"
  status=$?
  ended=$EPOCHREALTIME
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  us=$(( (${ended/./} - ${sent/./}) ))
  ms=$(( (us + 500) / 1000 ))
  send_ms=$(( (${sent/./} - ${before/./} + 500) / 1000 ))
  if [ "$status" -ne 0 ]; then
    kt_fail "try $try ($how): exit status $status (143: still running 10 s after the trigger)"
    continue
  fi
  latencies+=("$ms")
  kt_log "try $try ($how): ended $ms ms after the request reached the server (sending it took $send_ms ms)"
done

# A screensaver has nobody to talk to: in all those runs it printed nothing.
if [ -s "$KT_TMP/app.log" ]; then
  kt_fail "the program printed: $(head -c 2000 "$KT_TMP/app.log")"
fi

kt_log "without load, latencies (ms): ${baseline[*]:-none}"
if [ "${#latencies[@]}" -gt 0 ]; then
  sorted=($(printf '%s\n' "${latencies[@]}" | sort -n))
  n=${#sorted[@]}
  median=${sorted[$((n / 2))]}
  max=${sorted[$((n - 1))]}
  kt_log "latencies over $n tries (ms): ${latencies[*]}"
  kt_log "min ${sorted[0]} ms, median $median ms, max $max ms: the median is $(((median * 60 + 500) / 1000)) frames at 60 per second"
  [ "$n" -eq "$TRIES" ] || kt_fail "only $n of $TRIES tries ended"
  [ "$max" -le "$MAX_MS" ] || kt_fail "slowest exit took $max ms (limit $MAX_MS)"
  [ "$median" -le "$MEDIAN_MS" ] || kt_fail "median exit took $median ms (limit $MEDIAN_MS)"
else
  kt_fail "no try ended"
fi

kt_finish
