#!/usr/bin/env bash
# A close request (WM_DELETE_WINDOW, as a window manager sends it) ends the run with status 0,
# also inside the grace time. Each case is one run.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

W=1024
H=768
kt_start_xvfb ${W}x${H}
xdotool mousemove 100 100

# At once: inside the grace time, before the loop has drawn anything much.
kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window"
close_ms=$(kt_now_ms)
# The window may be mapped a moment before SDL has set WM_PROTOCOLS on it.
for _ in $(seq 1 50); do kt_close_window "$KT_WINDOW" 2>/dev/null && break; sleep 0.02; done
kt_expect_exit_zero "$app" "close request at once" "$close_ms" 5

# Later, with the loop running and the pointer moved a little (not enough to end it).
kt_start_app /s
app=$KT_APP_PID
kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no window"
kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "nothing drawn"
sleep 1
xdotool mousemove 105 103
sleep 0.3
kt_expect_running "$app" "pointer 5 px away"
close_ms=$(kt_now_ms)
kt_close_window "$KT_WINDOW" || kt_fail "close request could not be sent"
kt_expect_exit_zero "$app" "close request while running" "$close_ms" 5

kt_finish
