#!/usr/bin/env bash
# The display layer's X error trap against a real X server: the GoogleTest binary makes the
# failing requests; this gives it its own Xvfb.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_BUILD_DIR:?}"
test_bin="$KALEIDRA_BUILD_DIR/tests/test_x_error_trap"
[ -x "$test_bin" ] || kt_die "no test binary at $test_bin"
kt_start_xvfb 640x480
"$test_bin" >"$KT_TMP/test.log" 2>&1
status=$?
cat "$KT_TMP/test.log"
grep -q "SKIPPED" "$KT_TMP/test.log" && kt_fail "the trap's tests were skipped under Xvfb"
[ "$status" = 0 ] || kt_fail "the X error trap's tests failed (status $status)"
kt_finish
