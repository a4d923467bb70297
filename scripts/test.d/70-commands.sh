#!/usr/bin/env bash
# The README's commands as a user types them, each run once, short where the full one is long:
# scripts/run (the full-screen run, ended by the pointer; "/c" passed on to the program),
# scripts/measure-cpu, scripts/measure-memory, the benchmark's frame_to_floor lines, scripts/make-pictures and
# scripts/build-windows with the zip made from its .scr; and the engineers' scripts/measure-side-by-side
# (docs/performance.md), which nothing else runs. What each prints or makes is checked.
# tests/integration/test_readme_commands.sh holds the list of README commands and the test that
# runs each; this suite runs those that nothing else runs. Runs after the Windows suite, whose
# build it reuses.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KALEIDRA_BUILD_DIR:-$root/build/release}"
export KALEIDRA_SOURCE_DIR="${KALEIDRA_SOURCE_DIR:-$root}" KALEIDRA_BUILD_DIR="$build"
export KALEIDRA_TOOLS="$build/tools" KALEIDRA_BIN="$build/app/kaleidra"

source "$root/tests/integration/lib.sh"
KT_NAME=commands
kt_init
cd "$root" || kt_die "no checkout at $root"

# --- scripts/run ---------------------------------------------------------------------------------
# It installs what is missing and builds before it starts the program: on a fresh build directory
# that takes minutes, hence the long wait for the window.
W=1024
H=768
kt_start_xvfb ${W}x${H}

start_run() {  # arguments for scripts/run; its pid (the program's, after exec) in KT_APP_PID
  : >"$KT_TMP/app.log"
  kt_spawn "$root/scripts/run" "$@" >>"$KT_TMP/app.log" 2>&1
  KT_APP_PID=$KT_LAST_PID
}

# Waits up to TIMEOUT seconds for the window NAME, but no longer than scripts/run runs.
wait_run_window() {
  local name="$1" timeout="$2" deadline
  deadline=$((SECONDS + timeout))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kt_wait_window "$name" 1 && return 0
    kt_running "$KT_APP_PID" || return 1
  done
  return 1
}

xdotool mousemove 500 400
start_run
app=$KT_APP_PID
if wait_run_window "Kaleidra Screensaver" 600; then
  read -r gx gy gw gh <<<"$(kt_geometry "$KT_WINDOW")"
  [ "$gx $gy $gw $gh" = "0 0 $W $H" ] || kt_fail "scripts/run: the window is ${gw}x${gh}+${gx}+${gy}, not the whole ${W}x${H} screen"
  kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "scripts/run: nothing drawn"
  # Past the 0.75 s grace time: 7 px on both axes goes on, 8 px ends the run.
  sleep 1
  xdotool mousemove 507 407
  sleep 0.5
  if kt_expect_running "$app" "scripts/run: a 7 px move"; then
    move_ms=$(kt_now_ms)
    xdotool mousemove 508 400
    kt_expect_exit_zero "$app" "scripts/run: an 8 px move" "$move_ms" 5
  fi
else
  kt_fail "scripts/run: no window \"Kaleidra Screensaver\""
  kt_report_app
fi
if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi

# The renderer forced from the environment, as the README shows it: the run draws in software
# (its frame report says which renderer drew the last frame) and ends as any run does.
xdotool mousemove 500 400
KALEIDRA_RENDERER=software KALEIDRA_FRAME_REPORT=1 start_run
app=$KT_APP_PID
if wait_run_window "Kaleidra Screensaver" 60; then
  kt_wait_drawing 10 "$((W / 2)),$((H / 2))" "$((W * 5 / 8)),$((H * 5 / 8))" || kt_fail "KALEIDRA_RENDERER=software scripts/run: nothing drawn"
  sleep 1
  move_ms=$(kt_now_ms)
  xdotool mousemove 508 400
  if kt_expect_exit_zero "$app" "KALEIDRA_RENDERER=software scripts/run: an 8 px move" "$move_ms" 5; then
    report=$(grep -E '^kaleidra ' "$KT_TMP/app.log" | tail -n1)
    kt_log "KALEIDRA_RENDERER=software scripts/run: $report"
    grep -Eq ' renderer=software( |$)' <<<"$report" || kt_fail "KALEIDRA_RENDERER=software scripts/run: the report says \"$report\""
  fi
else
  kt_fail "KALEIDRA_RENDERER=software scripts/run: no window \"Kaleidra Screensaver\""
  kt_report_app
fi
if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi

# Arguments go on to the program: "/c" is the settings dialog, not the full-screen run.
start_run /c
app=$KT_APP_PID
if wait_run_window "Kaleidra Screensaver Settings" 60; then
  xdotool search --name '^Kaleidra Screensaver$' >/dev/null 2>&1 && kt_fail "scripts/run /c: the full-screen run started too"
  close_ms=$(kt_now_ms)
  kt_close_window "$KT_WINDOW" || kt_fail "scripts/run /c: the close request could not be sent"
  kt_expect_exit_zero "$app" "scripts/run /c: close request" "$close_ms" 5
else
  kt_fail "scripts/run /c: no window \"Kaleidra Screensaver Settings\""
  kt_report_app
fi
if kt_running "$app"; then kill "$app"; wait "$app" 2>/dev/null; fi

# --- scripts/measure-cpu -------------------------------------------------------------------------
if out="$(SECONDS_PER_SIZE=2 SIZES=1920x1080 KALEIDRA_BIN="$build/app/kaleidra" scripts/measure-cpu 2>"$KT_TMP/cpu.err")"; then
  kt_log "measure-cpu: $out"
  # The floor program, one live line for each renderer (the GL one under Mesa's no-op driver,
  # with its own work above the floor), then the dark run with its wakeups.
  for pattern in 'cpu_floor 1920x1080 program=[0-9]+\.[0-9] fps=[0-9]+\.[0-9]' \
                 'cpu_live 1920x1080 renderer=gl-noop program=[0-9]+\.[0-9] own=-?[0-9]+\.[0-9] xserver=[0-9]+\.[0-9] fps=[0-9]+\.[0-9] late=[0-9]+ p99_ms=[0-9]+\.[0-9]{2}' \
                 'cpu_live 1920x1080 renderer=software program=[0-9]+\.[0-9] xserver=[0-9]+\.[0-9] fps=[0-9]+\.[0-9] late=[0-9]+ p99_ms=[0-9]+\.[0-9]{2}' \
                 'cpu_dark 1920x1080 program=[0-9]+\.[0-9] wakeups=[0-9]+\.[0-9] fps=[0-9]+\.[0-9]'; do
    line="$(grep -Ex "$pattern" <<<"$out")" || { kt_fail "scripts/measure-cpu printed no line like \"$pattern\": $out"; continue; }
    fps="$(sed -nE 's/.* fps=([0-9]+)\..*/\1/p' <<<"$line")"
    [ "${fps:-0}" -gt 0 ] || kt_fail "scripts/measure-cpu counted no frames: $line"
  done
  [ "$(wc -l <<<"$out")" -eq 4 ] || kt_fail "scripts/measure-cpu printed more than its four lines: $out"
else
  kt_fail "scripts/measure-cpu failed: $(cat "$KT_TMP/cpu.err")"
fi

# --- scripts/measure-side-by-side ---------------------------------------------------------------
# One short pair of this build against itself: a line for the pair, then the size's medians.
if out="$(PAIRS=1 SECONDS_PER_PAIR=2 KALEIDRA_BIN_A="$build/app/kaleidra" KALEIDRA_BIN_B="$build/app/kaleidra" \
  scripts/measure-side-by-side 2>"$KT_TMP/side.err")"; then
  kt_log "measure-side-by-side: $out"
  for pattern in 'pair 1920x1080 renderer=gl-noop a=[0-9]+\.[0-9]{2} b=[0-9]+\.[0-9]{2} b_minus_a=-?[0-9]+\.[0-9]{2} fps_a=[1-9][0-9]*\.[0-9] fps_b=[1-9][0-9]*\.[0-9]' \
                 'side_by_side 1920x1080 renderer=gl-noop pairs=1 a=[0-9]+\.[0-9]{2} b=[0-9]+\.[0-9]{2} b_minus_a=-?[0-9]+\.[0-9]{2}'; do
    grep -Eqx "$pattern" <<<"$out" || kt_fail "scripts/measure-side-by-side printed no line like \"$pattern\": $out"
  done
  [ "$(wc -l <<<"$out")" -eq 2 ] || kt_fail "scripts/measure-side-by-side printed more than its two lines: $out"
else
  kt_fail "scripts/measure-side-by-side failed: $(cat "$KT_TMP/side.err")"
fi

# --- scripts/measure-memory ----------------------------------------------------------------------
# Its short form: every driver side by side for 15 s, the first 5 left out.
if out="$(MINUTES=0.25 WARMUP=5 SIZE=640x360 KALEIDRA_BIN="$build/app/kaleidra" scripts/measure-memory 2>"$KT_TMP/memory.err")"; then
  kt_log "measure-memory: $out"
  for driver in noop zink llvmpipe software; do
    grep -Eqx "memory $driver 640x360 start_kb=[1-9][0-9]* end_kb=[1-9][0-9]* per_hour_kb=-?[0-9]+" <<<"$out" ||
      kt_fail "scripts/measure-memory printed no line for $driver: $out"
  done
  [ "$(wc -l <<<"$out")" -eq 4 ] || kt_fail "scripts/measure-memory printed more than its four lines: $out"
else
  kt_fail "scripts/measure-memory failed: $(cat "$KT_TMP/memory.err")"
fi
DRIVERS=vulkan scripts/measure-memory >/dev/null 2>&1 && kt_fail "scripts/measure-memory took a driver it does not know"
# The streaming probe behind the figures in docs/reliability.md: a short run of each kind of
# frame prints its line; an unknown way is refused with status 2.
for way in "--phase=uniform" "--phase=attribute --buffer=map-unsync --texture=pbo" "--programs=2 --no-screen-uniform" "--clear-only"; do
  # shellcheck disable=SC2086  # $way is a list of options
  line="$(GALLIUM_NOOP=true "$build/tools/kaleidra-gl-streaming" $way --size=640x360 --seconds=3 --warmup=1 --every=10 2>"$KT_TMP/streaming.err" | tail -n1)"
  grep -Eq '^streaming buffer=[a-z-]+ texture=[a-z-]+ phase=[a-z]+ renderer="NOOP" frames=[1-9][0-9]* start_kb=[1-9][0-9]* end_kb=[1-9][0-9]* per_hour_kb=-?[0-9]+ per_hour_at_60fps_kb=-?[0-9]+$' <<<"$line" ||
    kt_fail "kaleidra-gl-streaming $way printed \"$line\": $(head -c 500 "$KT_TMP/streaming.err")"
done
"$build/tools/kaleidra-gl-streaming" --buffer=nothing >/dev/null 2>&1
[ $? = 2 ] || kt_fail "kaleidra-gl-streaming took a way it does not know"

# --- the benchmark's frame against the floor -------------------------------------------------------
if out="$("$build/bench/kaleidra_bench" --frame-floor-only 2>&1)"; then
  for size in 1920x1080 3840x2160; do
    line="$(grep -E "^frame_to_floor $size " <<<"$out")"
    kt_log "benchmark: $line"
    grep -Eqx "frame_to_floor $size [0-9]+\.[0-9]+" <<<"$line" || kt_fail "kaleidra_bench: no frame_to_floor line for $size"
    grep -Eqx "allocs_per_frame $size [0-9.]+" <<<"$out" || kt_fail "kaleidra_bench: no allocs_per_frame line for $size"
  done
else
  echo "$out" | tail -n 20 >&2
  kt_fail "kaleidra_bench --frame-floor-only failed"
fi

# --- scripts/make-pictures -------------------------------------------------------------------------
# Into a scratch folder, so the checkout's pictures stay as committed; what it makes must be them.
pictures="$KT_TMP/pictures"
if KALEIDRA_PICTURES_BUILD_DIR="$build" KALEIDRA_PICTURES_OUT="$pictures" scripts/make-pictures >"$KT_TMP/pictures.log" 2>&1; then
  made="$(cd "$pictures" && ls | sort)"
  committed="$(cd docs/images && ls | sort)"
  [ "$made" = "$committed" ] || kt_fail "scripts/make-pictures made:"$'\n'"$made"$'\n'"docs/images holds:"$'\n'"$committed"
  for f in "$pictures"/*.png; do
    name="$(basename "$f")"
    [ -f "docs/images/$name" ] || continue
    differing="$(compare -metric AE "$f" "docs/images/$name" null: 2>&1)"
    [ "$differing" = 0 ] || kt_fail "scripts/make-pictures: $name differs from docs/images in $differing pixels"
  done
  [ "$(identify "$pictures/loop.gif" 2>/dev/null | wc -l)" = 45 ] || kt_fail "scripts/make-pictures: loop.gif does not have 45 frames"
  [ "$(identify -format '%W %H\n' "$pictures/loop.gif" 2>/dev/null | head -n1)" = "480 270" ] || kt_fail "scripts/make-pictures: loop.gif is not 480 x 270"
  kt_log "make-pictures: $(echo "$made" | wc -l) files, as committed"
else
  tail -n 20 "$KT_TMP/pictures.log" >&2
  kt_fail "scripts/make-pictures failed"
fi

# --- scripts/build-windows, and the download zipped from its .scr ---------------------------------
# The Windows suite has built it already; this run only checks and prints the path.
if scr="$(scripts/build-windows 2>"$KT_TMP/windows.log" | tail -n1)" && [ -f "$scr" ]; then
  [ "$(head -c 2 "$scr")" = MZ ] || kt_fail "scripts/build-windows: $scr is no Windows program"
  kt_log "build-windows: $scr, $(stat -c %s "$scr") bytes"
  KALEIDRA_WINDOWS_SCR="$scr" bash tests/integration/test_package_zip.sh </dev/null ||
    kt_fail "the Windows zip from $scr"
else
  tail -n 20 "$KT_TMP/windows.log" >&2
  kt_fail "scripts/build-windows did not print the path of a kaleidra.scr"
fi

kt_finish
