#!/usr/bin/env bash
# The unit and integration tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset): the first invalid access, leak or undefined
# operation stops the test that hit it, and the suite fails.
set -uo pipefail

root="${KALEIDRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p build
log="$root/build/asan-build.log"

start=$SECONDS
if ! { cmake --preset asan && cmake --build --preset asan -j "$jobs"; } >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "asan: build failed (full log: $log)"
  exit 1
fi
echo "asan: build took $((SECONDS - start)) s"

start=$SECONDS
ctest --preset asan -j "$jobs" </dev/null
status=$?
echo "asan: tests took $((SECONDS - start)) s"
exit "$status"
