#!/usr/bin/env bash
# The GL renderer in the real run, on Mesa's llvmpipe under Xvfb. KALEIDRA_RENDERER=gl: the
# scene appears (the background in the corners, the particles' colours, the prism's white
# outline around the centre of the first camera preset) and the frame report names gl. With no
# variable, or a bad one, llvmpipe is a software rasterizer and the run's own software renderer
# draws; the driver was asked in a short-lived child process, and the run itself loads no GL.
# KALEIDRA_RENDERER=software never asks at all. A GL driver that can't be loaded leaves the
# software renderer drawing, with status 0.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test
command -v import >/dev/null || kt_die "ImageMagick's import is not installed"

W=1280
H=720
kt_start_xvfb ${W}x${H}

# One run: the variable's value ("unset" for none), what the report must name, and the name of
# the case when it runs under a changed environment (RUN_ENV, "VAR=value ...").
check_run() {
  local value="$1" expected="$2" name="${3:-$1}"
  local shot="$KT_TMP/shot-$name.png"
  : >"$KT_TMP/app.log"
  xdotool mousemove 5 5
  local run_env=(${RUN_ENV:-})
  if [ "$value" = unset ]; then
    env "${run_env[@]}" KALEIDRA_FRAME_REPORT=1 "$KALEIDRA_BIN" /s >>"$KT_TMP/app.log" 2>&1 &
  else
    env "${run_env[@]}" KALEIDRA_RENDERER="$value" KALEIDRA_FRAME_REPORT=1 "$KALEIDRA_BIN" /s >>"$KT_TMP/app.log" 2>&1 &
  fi
  KT_APP_PID=$!
  KT_PIDS+=("$KT_APP_PID")
  local value="$name"
  local app=$KT_APP_PID
  kt_wait_window "Kaleidra Screensaver" 20 || kt_die "$value: no window"
  local wid=$KT_WINDOW
  kt_wait_drawing 20 "640,338" "640,330" "630,345" "660,338" || kt_die "$value: nothing drawn"
  # Long enough for the trails to fill.
  sleep 2
  import -window root "$shot" || kt_die "cannot take a screenshot"
  # The first preset puts the prism's centre near 640, 338 at this size.
  kt_expect_scene_shot "$value" "$shot" "$W" "$H" 180x180+550+248

  local close_ms
  close_ms=$(kt_now_ms)
  kt_close_window "$wid" || kt_fail "$value: close request could not be sent"
  kt_expect_exit_zero "$app" "$value: close request" "$close_ms" 10
  local report
  report=$(grep '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
  kt_log "$value: $report"
  local renderer frames seconds
  renderer=$(tr ' ' '\n' <<<"$report" | sed -n 's/^renderer=//p')
  frames=$(tr ' ' '\n' <<<"$report" | sed -n 's/^frames=//p')
  seconds=$(tr ' ' '\n' <<<"$report" | sed -n 's/^seconds=//p')
  [ "$renderer" = "$expected" ] || kt_fail "$value: the report names renderer=${renderer:-nothing}, expected $expected"
  # More than two seconds of drawing; GL on llvmpipe in a sanitizer build on a busy machine may
  # keep only 20 frames a second of the 60.
  [ -n "$frames" ] && [ "$frames" -gt 40 ] || kt_fail "$value: only ${frames:-no} frames drawn"
  kt_log "$value: $(awk -v f="${frames:-0}" -v s="${seconds:-1}" 'BEGIN { printf "%.1f", f / s }') frames a second"
  # Nothing said on the way: the report is the one line written (Mesa's own complaints about a
  # driver it can't load aside).
  [ "$(grep -v '^libGL error: ' "$KT_TMP/app.log" | grep -vc '^kaleidra ')" -eq 0 ] ||
    kt_fail "$value: the program wrote more than its report"
}

# Which GL the server gives: the automatic choice below depends on its being llvmpipe.
if command -v glxinfo >/dev/null; then
  kt_log "GL here: $(glxinfo -B 2>/dev/null | grep -E 'OpenGL renderer' | sed 's/^ *//')"
fi

check_run gl gl
check_run unset software
check_run Gl software
check_run software software
# A GL driver that can't be loaded makes X errors while SDL looks at GL; the run goes on in
# software, forced gl or not.
RUN_ENV="LIBGL_DRIVERS_PATH=$KT_TMP/no-driver" check_run gl software "gl-no-driver"
RUN_ENV="LIBGL_DRIVERS_PATH=$KT_TMP/no-driver" check_run unset software "unset-no-driver"

# Forced software opens no GL: none of Mesa's GL libraries is loaded.
if command -v strace >/dev/null; then
  KALEIDRA_RENDERER=software timeout 3 strace -f -e trace=openat -o "$KT_TMP/strace.log" "$KALEIDRA_BIN" /s >/dev/null 2>&1
  if grep -v ENOENT "$KT_TMP/strace.log" | grep -q 'libGLX_mesa'; then
    kt_fail "KALEIDRA_RENDERER=software loaded Mesa's GL"
  else
    kt_log "KALEIDRA_RENDERER=software loaded no GL library"
  fi
  # The automatic run: its child process loads the driver to name it, the run itself does not.
  timeout 3 strace -f -e trace=openat,fork,clone,clone3 -o "$KT_TMP/strace.log" "$KALEIDRA_BIN" /s >/dev/null 2>&1
  run_pid=$(head -n1 "$KT_TMP/strace.log" | awk '{print $1}')
  grep -v ENOENT "$KT_TMP/strace.log" | grep 'libGLX_mesa' | awk '{print $1}' | sort -u >"$KT_TMP/gl-pids"
  if [ ! -s "$KT_TMP/gl-pids" ]; then
    kt_fail "the automatic run did not even ask about GL"
  elif grep -qx "$run_pid" "$KT_TMP/gl-pids"; then
    kt_fail "the automatic run loaded Mesa's GL into itself (pid $run_pid)"
  else
    kt_log "the automatic run asked about GL in process $(head -n1 "$KT_TMP/gl-pids") and loaded none itself"
  fi
fi

kt_finish
