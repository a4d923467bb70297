# Shared helpers of the integration tests: source this file, then call kt_init.
#
# Every test runs its own X server on a free display (Xvfb -displayfd picks it), so tests can run
# in parallel; every process started through these helpers is ended by the EXIT trap.
#
# Environment (set by CTest): KALEIDRA_BIN, KALEIDRA_TOOLS, KALEIDRA_SOURCE_DIR, KALEIDRA_BUILD_DIR.

set -uo pipefail

KT_PIDS=()
KT_TMP=""
KT_NAME="$(basename "${BASH_SOURCE[1]:-$0}" .sh)"
KT_FAILURES=0

kt_log() { echo "[$KT_NAME] $*"; }

kt_fail() {
  echo "[$KT_NAME] FAIL: $*" >&2
  KT_FAILURES=$((KT_FAILURES + 1))
}

# Ends the test at once with an error (setup that cannot go on), saying what the program under
# test was doing.
kt_die() {
  echo "[$KT_NAME] ERROR: $*" >&2
  kt_report_app >&2
  exit 1
}

kt_report_app() {
  [ -n "${KT_APP_PID:-}" ] || return 0
  if kt_running "$KT_APP_PID"; then
    echo "[$KT_NAME] the program (pid $KT_APP_PID) is still running"
  else
    echo "[$KT_NAME] the program (pid $KT_APP_PID) has ended"
  fi
  if [ -s "$KT_TMP/app.log" ]; then
    echo "[$KT_NAME] its output:"
    tail -n 20 "$KT_TMP/app.log"
  fi
  if [ -n "${DISPLAY:-}" ]; then
    echo "[$KT_NAME] top-level windows on $DISPLAY:"
    xwininfo -root -tree 2>/dev/null | grep -E '^ {5,9}0x' | head -n 20
  fi
}

# Exit status 77 is CTest's "skipped" for these tests.
kt_skip() {
  echo "[$KT_NAME] SKIPPED: $*"
  exit 77
}

kt_cleanup() {
  local pid
  # Newest first: the program under test goes before the server it talks to.
  for ((i = ${#KT_PIDS[@]} - 1; i >= 0; i--)); do
    pid="${KT_PIDS[$i]}"
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${KT_PIDS[@]}"; do
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      [ "$(kt_proc_state "$pid")" = Z ] && break
      sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  KT_PIDS=()
  if [ -n "$KT_TMP" ] && [ -d "$KT_TMP" ]; then rm -rf "$KT_TMP"; fi
}

# Checks the environment, makes the scratch directory and installs the cleanup trap.
kt_init() {
  : "${KALEIDRA_TOOLS:?KALEIDRA_TOOLS is not set (run through ctest)}"
  KT_TMP="$(mktemp -d "${TMPDIR:-/tmp}/kaleidra-$KT_NAME.XXXXXX")"
  trap kt_cleanup EXIT
  trap 'exit 130' INT TERM
}

# Prints the summary and exits with the right status; the last line of every test.
kt_finish() {
  if [ "$KT_FAILURES" -eq 0 ]; then
    kt_log "all checks passed"
    exit 0
  fi
  kt_log "$KT_FAILURES check(s) failed"
  exit 1
}

kt_now_ms() { date +%s%3N; }

# Checks a screenshot SHOT of a W x H screen showing the scene: the background (8, 12, 24) in the
# four corners, at least 100 pure white pixels (the prism's outline) in the box CROP (an
# ImageMagick geometry around where the first preset puts the prism's centre), and at least 5000
# strongly coloured pixels anywhere (the particles' trails and glows). LABEL starts each message.
# A copy goes to KALEIDRA_GL_SCREENSHOT_DIR when that is set, for a person to look at.
kt_expect_scene_shot() {
  local label="$1" shot="$2" w="$3" h="$4" crop="$5" corner white colours
  [ -n "${KALEIDRA_GL_SCREENSHOT_DIR:-}" ] && cp "$shot" "$KALEIDRA_GL_SCREENSHOT_DIR/" 2>/dev/null
  for corner in "2 2" "$((w - 3)) 2" "2 $((h - 3))" "$((w - 3)) $((h - 3))"; do
    # shellcheck disable=SC2086
    kt_expect_pixel "$label: corner $corner" $corner 8 12 24
  done
  white=$(convert "$shot" -crop "$crop" +repage -fill black +opaque white -fill white -opaque white \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
  # The background's own saturation is exactly 50 %: on a screen of other than 8 bits a channel
  # its channels scale to values that put it on either side of the threshold, so it goes first.
  colours=$(convert "$shot" -fuzz 2% -fill black -opaque 'rgb(8,12,24)' -colorspace HSL -channel G -separate \
    +channel -threshold 50% -format '%[fx:int(mean*w*h+0.5)]' info:)
  kt_log "$label: $white white pixels around the prism's centre, $colours strongly coloured pixels"
  [ "${white:-0}" -ge 100 ] || kt_fail "$label: no white outline around the prism's centre ($white pixels)"
  [ "${colours:-0}" -ge 5000 ] || kt_fail "$label: hardly any particle colours ($colours pixels)"
}

# For the tests of the renderers, which make GL contexts. They choose the renderer of each run
# themselves, whatever the environment says (the asan test preset makes software the default).
# Mesa's driver keeps a little memory for the rest of the process once a context is made,
# allocated in its DRI driver, which it unloads before the leak check, so no suppression can
# name it: under the sanitizers these runs check memory errors but not leaks, while every other
# run there draws in software and checks ours.
kt_renderer_test() {
  unset KALEIDRA_RENDERER
  if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
}

# Process state letter from /proc (R, S, Z, ...), empty once the process is gone.
kt_proc_state() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  echo "${stat%% *}"
}

# Starts a command in the background and registers it for cleanup; its pid is in KT_LAST_PID.
kt_spawn() {
  "$@" &
  KT_LAST_PID=$!
  KT_PIDS+=("$KT_LAST_PID")
}

# True while the process runs (a zombie, i.e. exited but not yet reaped, counts as ended).
kt_running() {
  local state
  state="$(kt_proc_state "$1")"
  [ -n "$state" ] && [ "$state" != Z ]
}

# Waits up to TIMEOUT seconds for PID to end. On return 0, KT_EXIT_STATUS holds its exit status
# and KT_EXIT_MS the time (ms) it was seen to end; returns 1 if it still runs.
kt_wait_exit() {
  local pid="$1" timeout="${2:-10}" deadline
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while kt_running "$pid"; do
    if [ "$(kt_now_ms)" -ge "$deadline" ]; then return 1; fi
    sleep 0.005
  done
  KT_EXIT_MS="$(kt_now_ms)"
  wait "$pid"
  KT_EXIT_STATUS=$?
  return 0
}

# Starts Xvfb at WIDTHxHEIGHT (24-bit unless DEPTH is given) on a free display and exports
# DISPLAY. Extra arguments go to Xvfb.
kt_start_xvfb() {
  local size="$1" depth="${2:-24}"
  shift $(($# < 2 ? $# : 2))
  local fdfile="$KT_TMP/xvfb.display"
  : >"$fdfile"
  kt_spawn Xvfb -displayfd 9 -screen 0 "${size}x${depth}" -nolisten tcp -noreset "$@" 9>"$fdfile" 2>"$KT_TMP/xvfb.log"
  local xpid=$KT_LAST_PID
  for _ in $(seq 1 500); do
    if grep -q '^[0-9][0-9]*$' "$fdfile" 2>/dev/null; then
      export DISPLAY=":$(head -n1 "$fdfile")"
      kt_log "Xvfb ${size}x${depth} on $DISPLAY"
      return 0
    fi
    kt_running "$xpid" || break
    sleep 0.02
  done
  cat "$KT_TMP/xvfb.log" >&2
  kt_die "Xvfb did not start"
}

# Starts the program under test with the given arguments; its pid is in KT_APP_PID and its
# output goes to $KT_TMP/app.log.
kt_start_app() {
  : "${KALEIDRA_BIN:?KALEIDRA_BIN is not set (run through ctest)}"
  [ -x "$KALEIDRA_BIN" ] || kt_die "no program at $KALEIDRA_BIN"
  kt_spawn "$KALEIDRA_BIN" "$@" >>"$KT_TMP/app.log" 2>&1
  KT_APP_PID=$KT_LAST_PID
}

# Waits up to TIMEOUT seconds for a window whose name is exactly NAME: KT_WINDOW is its id and
# KT_WINDOW_MS when it was seen. Polls every 20 ms (xdotool's own --sync looks only every half
# second). Call it directly, not in $(...), or the variables are lost.
kt_wait_window() {
  kt_wait_windows "$1" 1 "${2:-10}" || return 1
  KT_WINDOW="${KT_WINDOWS[0]}"
}

# Waits up to TIMEOUT seconds for COUNT windows named exactly NAME: KT_WINDOWS holds their ids.
kt_wait_windows() {
  local name="$1" count="$2" timeout="${3:-10}" deadline
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while :; do
    mapfile -t KT_WINDOWS < <(xdotool search --name "^${name}\$" 2>/dev/null)
    if [ "${#KT_WINDOWS[@]}" -ge "$count" ]; then
      KT_WINDOW_MS=$(kt_now_ms)
      return 0
    fi
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
    sleep 0.02
  done
}

# "r g b" of the pixel at X Y of the root window, or of window ID with: kt_pixel -id ID X Y.
kt_pixel() { "$KALEIDRA_TOOLS/xpixel" "$@"; }

# Window geometry as "X Y W H" (absolute position).
kt_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# Sends WM_DELETE_WINDOW to window ID, as a window manager does on a close request.
kt_close_window() { "$KALEIDRA_TOOLS/xclose" "$1"; }

# Checks that the pixel at X Y (of the root) is R G B; LABEL says what the point is.
kt_expect_pixel() {
  local label="$1" x="$2" y="$3" want="$4 $5 $6" got
  got="$(kt_pixel "$x" "$y")" || { kt_fail "$label: cannot read pixel $x,$y"; return 1; }
  if [ "$got" != "$want" ]; then
    kt_fail "$label: pixel $x,$y is ($got), expected ($want)"
    return 1
  fi
  return 0
}

# Waits up to TIMEOUT seconds until the pixel at X Y of the root is R G B.
kt_wait_pixel() {
  local x="$1" y="$2" want="$3 $4 $5" timeout="${6:-10}" deadline
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while [ "$(kt_pixel "$x" "$y" 2>/dev/null)" != "$want" ]; do
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
    sleep 0.02
  done
}

# Waits up to TIMEOUT seconds until any of the points "X,Y ..." shows a colour other than
# black and the background: the frame loop is drawing, so start-up (and with it the reading of
# the start time and the start mouse position) is over.
kt_wait_drawing() {
  local timeout="$1" deadline p
  shift
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while :; do
    for p in "$@"; do
      case "$(kt_pixel "${p%,*}" "${p#*,}" 2>/dev/null)" in
        "" | "0 0 0" | "8 12 24") ;;
        *) return 0 ;;
      esac
    done
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
    sleep 0.01
  done
}

# The pointer position as "X Y".
kt_pointer() {
  xdotool getmouselocation 2>/dev/null | sed -E 's/^x:([0-9-]+) y:([0-9-]+).*/\1 \2/'
}

# Expects PID to be running still; LABEL says after what.
kt_expect_running() {
  if ! kt_running "$1"; then
    kt_fail "$2: the program ended"
    return 1
  fi
  return 0
}

# Expects PID to end within TIMEOUT seconds with status 0; prints how long after START_MS.
kt_expect_exit_zero() {
  local pid="$1" label="$2" start_ms="$3" timeout="${4:-5}"
  if ! kt_wait_exit "$pid" "$timeout"; then
    kt_fail "$label: still running after ${timeout} s"
    return 1
  fi
  kt_log "$label: ended with status $KT_EXIT_STATUS, $((KT_EXIT_MS - start_ms)) ms after the trigger"
  if [ "$KT_EXIT_STATUS" -ne 0 ]; then
    kt_fail "$label: exit status $KT_EXIT_STATUS, expected 0"
    return 1
  fi
  return 0
}

# Starts the X.Org server with the dummy video driver on a free display, with one RandR output
# per size given ("1920x1080 2560x1440 1280x1024"), side by side left to right, tops at 0, the
# first primary; exports DISPLAY. Xvfb gives SDL one display whatever its flags; this gives it
# one per output, with real bounds. Needs root (the server drives no real hardware, but only
# root may start it with a configuration of its own); skips the test otherwise.
kt_start_xorg_dummy() {
  local sizes=("$@") total_w=0 max_h=0 s w h
  [ "$(id -u)" -eq 0 ] || kt_skip "the X.Org server with a private configuration needs root"
  command -v Xorg >/dev/null || kt_die "Xorg is not installed"
  [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || kt_die "the dummy video driver is not installed"
  for s in "${sizes[@]}"; do
    w=${s%x*}
    h=${s#*x}
    total_w=$((total_w + w))
    [ "$h" -gt "$max_h" ] && max_h=$h
  done
  # The driver refuses to grow the screen to exactly its virtual size, hence the margin on
  # "Virtual"; its pretend video memory (kB) must hold that much.
  local vram=$((((total_w + 64) * (max_h + 64) * 4) / 1024 + 16384))
  cat >"$KT_TMP/xorg.conf" <<CONF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AutoBindGPU" "false"
  Option "DontVTSwitch" "true"
  Option "BlankTime" "0"
  Option "StandbyTime" "0"
  Option "SuspendTime" "0"
  Option "OffTime" "0"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam $vram
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $((total_w + 64)) $((max_h + 64))
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen 0 "screen"
EndSection
CONF
  local fdfile="$KT_TMP/xorg.display"
  : >"$fdfile"
  kt_spawn Xorg -config "$KT_TMP/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
    -logfile "$KT_TMP/xorg.log" -displayfd 9 9>"$fdfile" >"$KT_TMP/xorg.out" 2>&1 </dev/null
  local xpid=$KT_LAST_PID
  for _ in $(seq 1 500); do
    if grep -q '^[0-9][0-9]*$' "$fdfile" 2>/dev/null; then break; fi
    kt_running "$xpid" || break
    sleep 0.02
  done
  if ! grep -q '^[0-9][0-9]*$' "$fdfile" 2>/dev/null; then
    grep -E '\(EE\)' "$KT_TMP/xorg.log" >&2
    kt_die "Xorg with the dummy driver did not start"
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"

  # One mode per output, made up to fit: the dummy driver takes any timing below its 300 MHz
  # pixel clock, so the refresh rate drops for very large sizes.
  local i=0 left=0 args=() name clock refresh htotal vtotal
  for s in "${sizes[@]}"; do
    w=${s%x*}
    h=${s#*x}
    name="kt${w}x${h}"
    htotal=$((w + 160))
    vtotal=$((h + 40))
    refresh=60
    while [ $((htotal * vtotal * refresh)) -gt 290000000 ]; do refresh=$((refresh - 1)); done
    clock=$(awk -v p=$((htotal * vtotal * refresh)) 'BEGIN { printf "%.2f", p / 1e6 }')
    xrandr --newmode "$name" "$clock" "$w" $((w + 48)) $((w + 80)) "$htotal" "$h" $((h + 3)) $((h + 8)) "$vtotal" \
      +hsync -vsync 2>/dev/null || true
    xrandr --addmode "DUMMY$i" "$name" || kt_die "cannot add mode $name to DUMMY$i"
    args+=(--output "DUMMY$i" --mode "$name" --pos "${left}x0")
    [ "$i" -eq 0 ] && args+=(--primary)
    left=$((left + w))
    i=$((i + 1))
  done
  xrandr --fb "${total_w}x${max_h}" "${args[@]}" || kt_die "xrandr could not lay out the outputs"
  local current
  current="$(xrandr | sed -n 's/^Screen 0:.*current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')"
  [ "$current" = "${total_w}x${max_h}" ] || kt_die "the screen is $current, expected ${total_w}x${max_h}"
  kt_log "Xorg (dummy driver) on $DISPLAY with outputs ${sizes[*]}"
}
