#!/usr/bin/env bash
# valgrind memcheck on short real runs of the Release binary under Xvfb: the full-screen run
# ended by a close request and by the pointer, the preview in a real foreign window, and the
# settings dialog. Any invalid access or use of uninitialised memory, and any leak that valgrind
# calls definite or indirect, fails the suite. tests/valgrind.supp lists the suppressions, each
# with its reason. The runs draw in software: with GL, memcheck sees the system loader's own
# word-wise string reads while Mesa loads its driver, and Mesa's driver, not our code, would be
# what is checked (the sanitizer suite runs the GL tests for memory errors).
set -uo pipefail

root="${KALEIDRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
build="${KALEIDRA_BUILD_DIR:-$root/build/release}"
cd "$root"

if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind: not installed"
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  jobs="$(nproc 2>/dev/null || echo 2)"
  { cmake --preset release -DKALEIDRA_BUILD_TESTS=ON && cmake --build --preset release -j "$jobs"; } >/dev/null 2>&1 ||
    { echo "valgrind: could not build $build"; exit 1; }
fi
bin="$(find "$build/app" -maxdepth 1 -type f -name kaleidra -perm -u+x 2>/dev/null | head -n1)"
[ -n "$bin" ] || { echo "valgrind: no kaleidra binary in $build/app"; exit 1; }

export KALEIDRA_RENDERER=software
export KALEIDRA_BIN="$bin" KALEIDRA_TOOLS="$build/tools" KALEIDRA_SOURCE_DIR="$root" KALEIDRA_BUILD_DIR="$build"
source "$root/tests/integration/lib.sh"
source "$root/tests/integration/host_lib.sh"
KT_NAME=valgrind
kt_init

# libdbus, which SDL calls, leaks about 1 KB when it finds no session bus; with the address
# disabled it gives up before allocating anything.
export DBUS_SESSION_BUS_ADDRESS=disabled:

W=640
H=480
kt_start_xvfb ${W}x${H}

VG=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect
  --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --num-callers=30
  --suppressions="$root/tests/valgrind.supp" --gen-suppressions=all)

# Starts the program under valgrind with ARGS; its log goes to $KT_TMP/vg-LABEL.log.
vg_start() {
  local label="$1"
  shift
  kt_spawn "${VG[@]}" --log-file="$KT_TMP/vg-$label.log" "$bin" "$@" >>"$KT_TMP/app.log" 2>&1
  KT_APP_PID=$KT_LAST_PID
}

# Waits for the run under valgrind to end, then reads its verdict.
vg_finish() {
  local label="$1" pid="$2" log="$KT_TMP/vg-$1.log"
  if ! kt_wait_exit "$pid" 120; then
    kt_fail "$label: still running 120 s after it was asked to end"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return
  fi
  kt_log "$label: $(grep -h 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')"
  grep -h -E 'definitely lost:|indirectly lost:|possibly lost:|still reachable:' "$log" | sed "s/^==[0-9]*== /[$KT_NAME] $label:   /"
  if [ "$KT_EXIT_STATUS" -ne 0 ]; then
    kt_fail "$label: exit status $KT_EXIT_STATUS (99: memcheck found errors)"
    sed 's/^==[0-9]*== //' "$log" | grep -v -E '^(Memcheck|Copyright|Using Valgrind|Command:|Parent PID:)' | head -n 150
  fi
}

# The full-screen run: a few seconds of frames, ended by a close request, then by the pointer.
for how in close pointer; do
  label="fullscreen-$how"
  xdotool mousemove 100 100
  vg_start "$label" /s
  app=$KT_APP_PID
  if ! kt_wait_window "Kaleidra Screensaver" 120; then
    kt_fail "$label: no window under valgrind"
    continue
  fi
  wid=$KT_WINDOW
  kt_wait_drawing 120 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "$label: nothing drawn"
  sleep 4
  kt_expect_running "$app" "$label: after 4 s of frames" || { vg_finish "$label" "$app"; continue; }
  if [ "$how" = close ]; then
    kt_close_window "$wid" || kt_fail "$label: close request could not be sent"
  else
    xdotool mousemove 140 100
  fi
  vg_finish "$label" "$app"
done

# The preview inside a real foreign window, ended by the host destroying it.
kh_start_host vghost 152 112
vg_start preview "/p:${KH_ID[vghost]}"
app=$KT_APP_PID
kh_wait_background vghost 120 || kt_fail "preview: the host window never showed the background"
sleep 1
kh_host vghost destroy >/dev/null
vg_finish preview "$app"
kh_host vghost quit >/dev/null

# The settings dialog, closed from its title bar.
vg_start dialog /c
app=$KT_APP_PID
if kt_wait_window "Kaleidra Screensaver Settings" 120; then
  sleep 1
  kt_close_window "$KT_WINDOW" || kt_fail "dialog: close request could not be sent"
else
  kt_fail "dialog: no window under valgrind"
fi
vg_finish dialog "$app"

kt_finish
