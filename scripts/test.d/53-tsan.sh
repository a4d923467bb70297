#!/usr/bin/env bash
# ThreadSanitizer on the tests that draw one picture from two threads: lines through
# complementary row windows on two threads, the scene's particles in two bands, frame by
# frame against one band, and a prepared prism frame painted in two halves at once. Any data
# race, or a picture that differs, fails the suite.
set -uo pipefail

root="${KALEIDRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p build
log="$root/build/tsan-build.log"

start=$SECONDS
if ! { cmake --preset tsan && cmake --build --preset tsan -j "$jobs" --target test_app test_gfx test_prism; } >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "tsan: build failed (full log: $log)"
  exit 1
fi
echo "tsan: build took $((SECONDS - start)) s"

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
# ThreadSanitizer cannot map its shadow memory under the wide address-space randomisation of
# recent kernels; the tests run with it switched off for their process where that is allowed.
run=()
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then run=(setarch "$(uname -m)" -R); fi

status=0
start=$SECONDS
"${run[@]}" build/tsan/tests/test_gfx --gtest_filter='Lanes/DrawLineWindow.*' --gtest_brief=1 || status=1
"${run[@]}" build/tsan/tests/test_app --gtest_filter='SceneBands.*' --gtest_brief=1 || status=1
"${run[@]}" build/tsan/tests/test_prism --gtest_filter='PrismTwoThreads.*' --gtest_brief=1 || status=1
echo "tsan: tests took $((SECONDS - start)) s"
exit "$status"
