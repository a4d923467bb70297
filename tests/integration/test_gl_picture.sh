#!/usr/bin/env bash
# The GL renderer's picture against the software renderer's, under a real X server with Mesa's
# llvmpipe: the GoogleTest binary does the comparing; this gives it its own Xvfb. The pictures
# of one frame and their amplified difference are kept in the build tree to be looked at.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
kt_renderer_test
: "${KALEIDRA_BUILD_DIR:?}"
test_bin="$KALEIDRA_BUILD_DIR/tests/test_gl_picture"
[ -x "$test_bin" ] || kt_die "no test binary at $test_bin"
kt_start_xvfb 1024x768
out="$KALEIDRA_BUILD_DIR/gl-picture"
mkdir -p "$out"
rm -f "$out"/*.png  # a failure of an earlier run must not pass for one of this run
# Mesa's own rasterizer, whatever the machine has: the picture is checked, not the speed.
KALEIDRA_GL_PICTURES="$out" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe "$test_bin" >"$KT_TMP/test.log" 2>&1
status=$?
cat "$KT_TMP/test.log"
grep -q "SKIPPED" "$KT_TMP/test.log" && ! grep -q "FAILED" "$KT_TMP/test.log" && kt_skip "no GL context under Xvfb"
[ "$status" = 0 ] || kt_fail "the pictures differ (status $status)"
kt_finish
