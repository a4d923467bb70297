#!/usr/bin/env bash
# Three displays side by side (X.Org with the dummy driver): the primary carries the picture,
# the further two are covered by black windows at their own places and sizes, and a close
# request to a further display's window ends the run with status 0. The pointer is read in
# desktop pixels, so the exit rule works wherever on the desktop the pointer stands.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init

SIZES=(1920x1080 2560x1440 1280x1024)
kt_start_xorg_dummy "${SIZES[@]}"
# A root that is neither black nor the background, so "covered by a black window" shows.
xsetroot -solid '#ff00ff'
kt_expect_pixel "bare root before the run" 3000 700 255 0 255 || kt_die "cannot set the root colour"

# The program's windows, ordered by their left edge: "id x y w h" per line.
windows_by_position() {
  local id
  for id in $(xdotool search --pid "$1" 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    echo "$id $(kt_geometry "$id")"
  done | sort -n -k2
}

# Starts a run with the pointer at X Y and waits for its three windows: WINDOWS holds the
# lines of windows_by_position.
start_run() {
  xdotool mousemove "$1" "$2"
  kt_start_app /s
  app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 10 || kt_die "no primary window"
  primary=$KT_WINDOW
  for _ in $(seq 1 250); do
    mapfile -t WINDOWS < <(windows_by_position "$app")
    [ "${#WINDOWS[@]}" -ge 3 ] && break
    sleep 0.02
  done
  [ "${#WINDOWS[@]}" -eq 3 ] || kt_fail "expected 3 windows, found ${#WINDOWS[@]}: ${WINDOWS[*]}"
  kt_wait_drawing 10 960,540 1200,675 965,545 || kt_fail "the primary display shows no picture"
}

# --- Placement and pixels; then a close request to the middle display's window.
start_run 300 300
expected=("0 0 1920 1080" "1920 0 2560 1440" "4480 0 1280 1024")
for i in 0 1 2; do
  read -r id geometry <<<"${WINDOWS[$i]:-none}"
  [ "$geometry" = "${expected[$i]}" ] || kt_fail "display $i: window at ($geometry), expected (${expected[$i]})"
done
[ "$(echo "${WINDOWS[0]}" | cut -d' ' -f1)" = "$primary" ] ||
  kt_fail "the captioned window is not the one on the primary display"

for p in "2 2" "1917 2" "2 1077" "1917 1077"; do kt_expect_pixel "primary corner" $p 8 12 24; done
# Below the primary's 1080 rows the desktop shows the bare root: nothing there is ours.
kt_expect_pixel "below the primary" 100 1200 255 0 255
for p in "1920 0" "3200 720" "4479 1439" "4480 0" "5120 512" "5759 1023"; do
  kt_expect_pixel "further display" $p 0 0 0
done
# Black every frame, not just once: still black a little later.
sleep 0.5
kt_expect_pixel "further display, later" 3200 720 0 0 0
kt_expect_pixel "further display, later" 5120 512 0 0 0

middle=$(echo "${WINDOWS[1]}" | cut -d' ' -f1)
sleep 0.5
close_ms=$(kt_now_ms)
kt_close_window "$middle" || kt_fail "close request to the middle window could not be sent"
kt_expect_exit_zero "$app" "close request on the second display" "$close_ms" 5
if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi

# --- The pointer on the third display: 7 px is no exit, 8 px is, in desktop coordinates.
start_run 5000 500
sleep 1
xdotool mousemove 5007 507
sleep 0.4
kt_expect_running "$app" "pointer 7 px away on the third display"
last=$(echo "${WINDOWS[2]}" | cut -d' ' -f1)
move_ms=$(kt_now_ms)
xdotool mousemove 5000 492
kt_expect_exit_zero "$app" "pointer 8 px away on the third display" "$move_ms" 5
if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi

# --- A close request to the last display's window.
start_run 300 300
last=$(echo "${WINDOWS[2]}" | cut -d' ' -f1)
close_ms=$(kt_now_ms)
kt_close_window "$last" || kt_fail "close request to the last window could not be sent"
kt_expect_exit_zero "$app" "close request on the third display" "$close_ms" 5

kt_finish
