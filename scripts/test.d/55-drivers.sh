#!/usr/bin/env bash
# The GL driver matrix: the live binary on every GL implementation and GL limit Mesa gives here
# (llvmpipe, softpipe, zink on lavapipe, version limits, no instancing, no driver, a broken
# libGL, no GLX, 16- and 30-bit screens, an 8-bit one), one case after another, each under its
# own Xvfb. The cases are a table in tests/integration/test_gl_drivers.sh, which a plain ctest
# run skips.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KALEIDRA_BUILD_DIR:-$root/build/release}"
export KALEIDRA_SOURCE_DIR="${KALEIDRA_SOURCE_DIR:-$root}" KALEIDRA_BUILD_DIR="$build"
export KALEIDRA_TOOLS="$build/tools" KALEIDRA_BIN="${KALEIDRA_BIN:-$build/app/kaleidra}" KALEIDRA_DRIVER_MATRIX=1

bash "$root/tests/integration/test_gl_drivers.sh"
