#!/usr/bin/env bash
# The unit and integration tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset): the first invalid access, leak or undefined
# operation stops the test that hit it, and the suite fails. KALEIDRA_ASAN_EXCLUDE is a CTest
# regular expression of tests left out (empty: none). The runs draw in software unless a test
# asks for GL (the test preset sets KALEIDRA_RENDERER): Mesa's driver keeps memory no suppression
# can name, so the GL tests check memory errors there but not leaks.
set -uo pipefail

root="${KALEIDRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p build
log="$root/build/asan-build.log"

start=$SECONDS
if ! cmake --preset asan >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "asan: configure failed (full log: $log)"
  exit 1
fi
# Keeps going past a target that fails: CTest is the judge, and it fails every test whose
# program is missing. A target no test needs (a tool of the project's own) doesn't stop the
# tests from running, but its errors are shown.
keep_going=(-k)
[ -f build/asan/build.ninja ] && keep_going=(-k 0)
if ! cmake --build --preset asan -j "$jobs" -- "${keep_going[@]}" >>"$log" 2>&1; then
  echo "asan: some targets failed to build (full log: $log):"
  grep -E 'error|Error [0-9]' "$log" | head -n 40
fi
echo "asan: build took $((SECONDS - start)) s"

# The picture tool's tests render thousands of full frames, minutes of work under the
# sanitizers; the Release run keeps them, and the long-run unit test drives the same scene code
# here.
exclude="${KALEIDRA_ASAN_EXCLUDE-^integration\.pictures}"
start=$SECONDS
ctest --preset asan -j "$jobs" ${exclude:+-E "$exclude"} </dev/null
status=$?
echo "asan: tests took $((SECONDS - start)) s"
exit "$status"
