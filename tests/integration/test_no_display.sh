#!/usr/bin/env bash
# No display to show on: DISPLAY unset, or naming a server that does not exist. SDL would fall
# back to its off-screen driver and the full-screen run would go on unseen with no input that
# could end it; instead every mode that opens a display (/s, /p with a window handle) ends at
# start like any display that fails to open: within a second, status 0, and nothing on standard
# output or standard error but the frame report when it is asked for (not SDL's Wayland probe
# complaining about XDG_RUNTIME_DIR either). SDL's headless drivers named outright end it the
# same way. A real server beside it shows the same command does run where there is a display.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test

# One case: LABEL, then the environment changes (VAR=value or -u VAR), "--", the arguments.
check_case() {
  local label="$1"
  shift
  local env_args=()
  while [ "$1" != -- ]; do
    env_args+=("$1")
    shift
  done
  shift
  local out="$KT_TMP/out" err="$KT_TMP/err" report
  for report in 0 1; do
    : >"$out"
    : >"$err"
    local start_ms
    start_ms=$(kt_now_ms)
    kt_spawn env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY "${env_args[@]}" KALEIDRA_FRAME_REPORT=$report \
      "$KALEIDRA_BIN" "$@" >"$out" 2>"$err"
    local app=$KT_LAST_PID
    if ! kt_wait_exit "$app" 10; then
      kt_fail "$label: still running after 10 s"
      continue
    fi
    local took=$((KT_EXIT_MS - start_ms))
    kt_log "$label (report=$report): status $KT_EXIT_STATUS after $took ms"
    [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "$label: exit status $KT_EXIT_STATUS, expected 0"
    TIMES+=("$took")
    [ "$took" -le 5000 ] || kt_fail "$label: took $took ms to end"
    [ -s "$out" ] && kt_fail "$label: wrote to standard output: $(head -c 300 "$out")"
    if [ "$report" = 1 ] && [ "$1" = /s ]; then
      grep -qx 'kaleidra frames=0 presents=0 .*' "$err" || kt_fail "$label: no report of an empty run: $(head -c 300 "$err")"
      [ "$(grep -vc '^kaleidra ' "$err")" -eq 0 ] || kt_fail "$label: wrote more than its report: $(head -c 300 "$err")"
    else
      [ -s "$err" ] && kt_fail "$label: wrote to standard error: $(head -c 300 "$err")"
    fi
  done
}

# How long each case took from launch to its end; a busy machine stretches single starts, so
# the median is held to a second.
TIMES=()

for mode in "/s" "/p 12345"; do
  # shellcheck disable=SC2086
  {
    check_case "$mode, DISPLAY unset" -u DISPLAY -- $mode
    check_case "$mode, DISPLAY=:97" DISPLAY=:97 -- $mode
    check_case "$mode, DISPLAY=garbage" DISPLAY=garbage -- $mode
    check_case "$mode, DISPLAY=nohost.invalid:0" DISPLAY=nohost.invalid:0 -- $mode
    check_case "$mode, DISPLAY unset, forced gl" -u DISPLAY KALEIDRA_RENDERER=gl -- $mode
    check_case "$mode, DISPLAY unset, forced software" -u DISPLAY KALEIDRA_RENDERER=software -- $mode
  }
done

# A real server: SDL's headless drivers named outright are refused all the same, and without
# them the same command runs.
kt_start_xvfb 640x360
for driver in offscreen dummy; do
  check_case "/s, SDL_VIDEODRIVER=$driver" SDL_VIDEODRIVER=$driver -- /s
done
median=$(printf '%s\n' "${TIMES[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
max=$(printf '%s\n' "${TIMES[@]}" | sort -n | tail -n1)
kt_log "no_display cases=${#TIMES[@]} median_ms=$median max_ms=$max"
[ "$median" -le 1000 ] || kt_fail "the runs took a median of $median ms to end, more than a second"

kt_start_app /s
kt_wait_window "Kaleidra Screensaver" 20 || kt_fail "no window on a real server"
kt_expect_running "$KT_APP_PID" "a window on a real server"

kt_finish
