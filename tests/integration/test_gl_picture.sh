#!/usr/bin/env bash
# The GL renderer's picture against the software renderer's, under a real X server, on two GL
# implementations: Mesa's llvmpipe, and zink (GL on Vulkan) on lavapipe, whose GL front end,
# shader compiler and state handling are all its own. The GoogleTest binary does the comparing,
# with the same tolerance on both; this gives it its own Xvfb. The pictures of one frame and
# their amplified difference are kept in the build tree, a folder a driver, to be looked at.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
kt_renderer_test
: "${KALEIDRA_BUILD_DIR:?}"
test_bin="$KALEIDRA_BUILD_DIR/tests/test_gl_picture"
[ -x "$test_bin" ] || kt_die "no test binary at $test_bin"
kt_start_xvfb 1024x768

# name | the GL_RENDERER the run must report (a check that Mesa did not quietly fall back to
# another driver) | environment. Mesa's own rasterizers, whatever the machine has: the picture
# is checked, not the speed.
DRIVERS="$(cat <<'TABLE'
llvmpipe | llvmpipe        | LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
zink     | zink (llvmpipe  | LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink
TABLE
)"

while IFS='|' read -r name renderer environment; do
  name="$(sed -E 's/^ +//; s/ +$//' <<<"$name")"
  renderer="$(sed -E 's/^ +//; s/ +$//' <<<"$renderer")"
  read -r -a run_env <<<"$environment"
  out="$KALEIDRA_BUILD_DIR/gl-picture/$name"
  mkdir -p "$out"
  rm -f "$out"/*.png  # a failure of an earlier run must not pass for one of this run
  kt_log "--- on $name"
  env "${run_env[@]}" KALEIDRA_GL_PICTURES="$out" "$test_bin" >"$KT_TMP/test-$name.log" 2>&1
  status=$?
  cat "$KT_TMP/test-$name.log"
  if grep -q "SKIPPED" "$KT_TMP/test-$name.log" && ! grep -q "FAILED" "$KT_TMP/test-$name.log"; then
    [ "$name" = llvmpipe ] && kt_skip "no GL context under Xvfb"
    kt_fail "$name: no GL context (is mesa-vulkan-drivers installed?)"
    continue
  fi
  [ "$status" = 0 ] || kt_fail "$name: the pictures differ, or the test could not run (status $status)"
  # Every context the test made must be the driver's own, or this run checked another one.
  others="$(grep '^GL ' "$KT_TMP/test-$name.log" | grep -vF " on $renderer" | head -n 1)"
  [ -z "$others" ] || kt_fail "$name: a context on another driver: $others"
  grep -q "^GL .* on $renderer" "$KT_TMP/test-$name.log" || kt_fail "$name: no context named $renderer"
done <<<"$DRIVERS"
kt_finish
