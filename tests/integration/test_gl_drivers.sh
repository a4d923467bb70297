#!/usr/bin/env bash
# The live run on every GL implementation and GL limit this machine's Mesa can give, one case a
# line of the table below: its own Xvfb, the environment a user might have, the renderer the
# frame report must name at the end. Each case that draws is looked at in a screenshot (the
# background in the corners, the prism's white outline around the first preset's centre, the
# particles' colours), must write nothing but its report (the driver's own complaints aside),
# and must end with status 0 on an 8-pixel move; a case that expects "none" must end at start
# without showing anything. KALEIDRA_DRIVER_CASES (a regular expression on the case's name)
# picks some cases; KALEIDRA_GL_SCREENSHOT_DIR keeps every screenshot.
#
# scripts/test.d/55-drivers.sh runs it; a plain ctest run skips it (it takes minutes of CPU in
# Mesa's rasterizers, and the GL renderer's own tests already run there on llvmpipe).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test
[ -n "${KALEIDRA_DRIVER_MATRIX:-}" ] || kt_skip "the driver matrix runs in scripts/test.d/55-drivers.sh"
command -v import >/dev/null || kt_die "ImageMagick's import is not installed"

W=960
H=540
# The first camera preset puts the prism's centre near here at this size.
CX=480
CY=253
CROP=180x180+$((CX - 90))+$((CY - 90))

# A libGL.so.1 that is no library at all, first on the library path.
mkdir -p "$KT_TMP/empty-libgl"
: >"$KT_TMP/empty-libgl/libGL.so.1"

# name | renderer the report names (none: ends at start, nothing shown) | Xvfb: depth and
# arguments | environment (@TMP@ is the test's scratch directory)
CASES="$(cat <<'TABLE'
llvmpipe-auto        | software | 24                 |
llvmpipe-gl          | gl       | 24                 | KALEIDRA_RENDERER=gl
llvmpipe-software    | software | 24                 | KALEIDRA_RENDERER=software
softpipe-gl          | gl       | 24                 | KALEIDRA_RENDERER=gl GALLIUM_DRIVER=softpipe
softpipe-auto        | software | 24                 | GALLIUM_DRIVER=softpipe
zink-gl              | gl       | 24                 | KALEIDRA_RENDERER=gl MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1
zink-auto            | software | 24                 | MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1
gl30-gl              | gl       | 24                 | KALEIDRA_RENDERER=gl MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=130
gl21-gl              | gl       | 24                 | KALEIDRA_RENDERER=gl MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120
gl20-gl              | software | 24                 | KALEIDRA_RENDERER=gl MESA_GL_VERSION_OVERRIDE=2.0 MESA_GLSL_VERSION_OVERRIDE=110
gl21-noinstancing-gl | software | 24                 | KALEIDRA_RENDERER=gl MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 MESA_EXTENSION_OVERRIDE=-GL_ARB_instanced_arrays
no-driver-gl         | software | 24                 | KALEIDRA_RENDERER=gl LIBGL_DRIVERS_PATH=@TMP@/nowhere
no-driver-auto       | software | 24                 | LIBGL_DRIVERS_PATH=@TMP@/nowhere
empty-libgl-gl       | software | 24                 | KALEIDRA_RENDERER=gl LD_LIBRARY_PATH=@TMP@/empty-libgl
empty-libgl-auto     | software | 24                 | LD_LIBRARY_PATH=@TMP@/empty-libgl
no-glx-gl            | software | 24 -extension GLX  | KALEIDRA_RENDERER=gl
no-glx-auto          | software | 24 -extension GLX  |
depth16-auto         | software | 16                 |
depth16-gl           | gl       | 16                 | KALEIDRA_RENDERER=gl
depth16-software     | software | 16                 | KALEIDRA_RENDERER=software
depth30-auto         | gl       | 30                 |
depth30-gl           | gl       | 30                 | KALEIDRA_RENDERER=gl
depth30-software     | none     | 30                 | KALEIDRA_RENDERER=software
depth8-auto          | none     | 8                  |
depth8-gl            | none     | 8                  | KALEIDRA_RENDERER=gl
TABLE
)"

trim() { sed -E 's/^ +//; s/ +$//' <<<"$1"; }

report_field() {  # report line, key
  tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"
}

# What the program wrote besides its report and what the GL driver itself says: Mesa's
# complaints about a driver it cannot load, and, under zink, libwayland's complaint when Mesa's
# Vulkan device-select layer looks for a Wayland server (glxinfo prints it too).
DRIVER_TALK='^libGL error: '
unexpected_output() {
  grep -v '^kaleidra ' "$KT_TMP/app.log" | grep -vE "$DRIVER_TALK" || true
}

start_case_app() {  # environment words...
  : >"$KT_TMP/app.log"
  env "$@" KALEIDRA_FRAME_REPORT=1 "$KALEIDRA_BIN" /s >>"$KT_TMP/app.log" 2>&1 &
  KT_APP_PID=$!
  KT_PIDS+=("$KT_APP_PID")
}

# A case that must end at start: nothing of the picture may ever show while it runs.
check_ends_at_start() {
  local name="$1" app="$KT_APP_PID" deadline seen=""
  deadline=$(($(kt_now_ms) + 10000))
  while kt_running "$app" && [ "$(kt_now_ms)" -lt "$deadline" ]; do
    case "$(kt_pixel "$CX" "$CY" 2>/dev/null) $(kt_pixel 2 2 2>/dev/null)" in
      *"8 12 24"*) seen=yes ;;
    esac
    sleep 0.01
  done
  [ -z "$seen" ] || kt_fail "$name: the background was shown"
  if ! kt_wait_exit "$app" 1; then
    kt_fail "$name: still running after 10 s"
    return
  fi
  kt_log "$name: ended at start with status $KT_EXIT_STATUS"
  CASE_RESULT="ended at start, status $KT_EXIT_STATUS"
  [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "$name: exit status $KT_EXIT_STATUS, expected 0"
  [ -z "$(unexpected_output)" ] || kt_fail "$name: the program wrote: $(unexpected_output | head -n 3)"
}

check_case() {  # name, expected renderer, Xvfb arguments, environment
  local name="$1" expected="$2" xvfb="$3" environment="${4//@TMP@/$KT_TMP}"
  local depth="${xvfb%% *}" xvfb_args=() run_env=()
  [ "$xvfb" != "$depth" ] && read -r -a xvfb_args <<<"${xvfb#* }"
  read -r -a run_env <<<"$environment"
  kt_log "--- $name: ${environment:-(no variable)}, Xvfb depth $depth ${xvfb_args[*]}"
  DRIVER_TALK='^libGL error: '
  [[ "$environment" == *zink* ]] && DRIVER_TALK="$DRIVER_TALK|^error: XDG_RUNTIME_DIR is invalid or not set in the environment\.\$"
  kt_start_xvfb "${W}x${H}" "$depth" "${xvfb_args[@]}"
  local server=$KT_LAST_PID
  xdotool mousemove 5 5

  start_case_app "${run_env[@]}"
  local app=$KT_APP_PID
  if [ "$expected" = none ]; then
    check_ends_at_start "$name"
  else
    check_drawing_case "$name" "$expected" "$app" "$depth"
  fi
  kill -TERM "$app" "$server" 2>/dev/null
  wait "$app" "$server" 2>/dev/null
  KT_PIDS=()
  unset DISPLAY
}

check_drawing_case() {  # name, expected renderer, pid, depth
  local name="$1" expected="$2" app="$3" depth="$4" shot="$KT_TMP/$1.png"
  if ! kt_wait_window "Kaleidra Screensaver" 20; then
    kt_fail "$name: no window"
    kt_report_app
    return
  fi
  local wid=$KT_WINDOW
  if ! kt_wait_drawing 20 "$CX,$CY" "$CX,$((CY - 8))" "$((CX - 10)),$((CY + 7))" "$((CX + 20)),$CY"; then
    kt_fail "$name: nothing drawn"
    kt_report_app
    return
  fi
  local window_depth
  window_depth="$(xwininfo -id "$wid" | awk '/Depth:/{print $2}')"
  # Long enough for the trails to fill, and past the grace time.
  sleep 2
  import -window root "$shot" || kt_die "$name: cannot take a screenshot"
  kt_expect_scene_shot "$name" "$shot" "$W" "$H" "$CROP"

  xdotool mousemove 13 5
  kt_expect_exit_zero "$app" "$name: an 8-pixel move" "$(kt_now_ms)" 10 || return
  local report renderer frames seconds
  report=$(grep '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
  renderer=$(report_field "$report" renderer)
  frames=$(report_field "$report" frames)
  seconds=$(report_field "$report" seconds)
  kt_log "$name: renderer=${renderer:-?} window depth $window_depth, ${frames:-?} frames in ${seconds:-?} s"
  CASE_RESULT="renderer=${renderer:-?} window_depth=$window_depth fps=$(awk -v f="${frames:-0}" -v s="${seconds:-0}" \
    'BEGIN { printf "%.1f", (s > 0 ? f / s : 0) }') exit=$KT_EXIT_STATUS"
  [ "$renderer" = "$expected" ] || kt_fail "$name: the report names renderer=${renderer:-nothing}, expected $expected"
  # Frames keep coming (a few a second on the slowest rasterizer here).
  [ -n "$frames" ] && [ "$frames" -ge 3 ] || kt_fail "$name: only ${frames:-no} frames drawn"
  [ -z "$(unexpected_output)" ] || kt_fail "$name: the program wrote: $(unexpected_output | head -n 3)"
}

ran=0
SUMMARY=()
while IFS='|' read -r name expected xvfb environment; do
  name="$(trim "$name")"
  [ -n "$name" ] || continue
  [[ "$name" =~ ${KALEIDRA_DRIVER_CASES:-.} ]] || continue
  failures_before=$KT_FAILURES
  CASE_RESULT="no result"
  check_case "$name" "$(trim "$expected")" "$(trim "$xvfb")" "$(trim "$environment")"
  outcome=passed
  [ "$KT_FAILURES" -eq "$failures_before" ] || outcome=FAILED
  SUMMARY+=("$(printf 'driver_case %-21s %-6s %s' "$name" "$outcome" "$CASE_RESULT")")
  ran=$((ran + 1))
done <<<"$CASES"
[ "$ran" -gt 0 ] || kt_fail "no case matches KALEIDRA_DRIVER_CASES=${KALEIDRA_DRIVER_CASES:-}"
printf '%s\n' "${SUMMARY[@]}"
kt_finish
