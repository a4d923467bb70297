#!/usr/bin/env bash
# The Windows suite: cross-builds kaleidra.scr (scripts/build-windows) and the Win32 test tools
# with mingw-w64, makes one private 64-bit Wine prefix, and runs every
# tests/integration/test_wine*.sh against them, each under its own Xvfb and its own wineserver.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
linux_build="${KALEIDRA_BUILD_DIR:-$root/build/release}"
windows_build="${KALEIDRA_WINDOWS_BUILD_DIR:-$root/build-windows}"
tools_dir="$windows_build/tests-win32"
log() { echo "[windows] $*"; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kaleidra-windows.XXXXXX")"
prefix="$work/wineprefix"
cleanup() {
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$SECONDS
if ! scr="$(KALEIDRA_WINDOWS_BUILD_DIR="$windows_build" "$root/scripts/build-windows" | tail -n1)" || [ ! -f "$scr" ]; then
  log "FAIL: scripts/build-windows did not build kaleidra.scr"
  exit 1
fi
log "built $scr in $((SECONDS - start)) s"

# The test tools link the project's own Windows libraries from the build just made, and SDL2
# from the same cache, so the checks run the code that is in the .scr.
start=$SECONDS
mkdir -p "$tools_dir"
sdl_prefix="$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$windows_build/CMakeCache.txt")"
sdl_libs="$(PKG_CONFIG_LIBDIR="$sdl_prefix/lib/pkgconfig" pkg-config --static --libs sdl2 | tr ' ' '\n' |
  grep -vxE -- '-lmingw32|-mwindows|-lSDL2main|' | awk '!seen[$0]++' | tr '\n' ' ')"
if [ -z "$sdl_libs" ]; then
  log "FAIL: cannot read SDL2's link flags from $sdl_prefix"
  exit 1
fi
warnings=(-Wall -Wextra -Werror)
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
if ! "$cc" -O2 "${warnings[@]}" -o "$tools_dir/win32_host.exe" "$root/tests/tools/win32/win32_host.c" -lgdi32 -static; then
  log "FAIL: win32_host.exe did not build"
  exit 1
fi
# shellcheck disable=SC2086  # sdl_libs is a list of flags
if ! "$cxx" -std=c++20 -O1 "${warnings[@]}" -I"$root" -o "$tools_dir/win32_checks.exe" \
    "$root/tests/tools/win32/win32_checks.cpp" \
    "$windows_build/app/libkaleidra_app.a" "$windows_build/app/libkaleidra_kernels.a" \
    "$windows_build/particles/libkaleidra_particles.a" \
    "$windows_build/prism/libkaleidra_prism.a" \
    "$windows_build/host/libkaleidra_host.a" "$windows_build/gfx/gl/libkaleidra_gfx_gl.a" \
    "$windows_build/gfx/libkaleidra_gfx_sdl.a" \
    "$windows_build/gfx/libkaleidra_gfx.a" "$windows_build/core/libkaleidra_core.a" \
    $sdl_libs -static -static-libgcc -static-libstdc++; then
  log "FAIL: win32_checks.exe did not build"
  exit 1
fi
log "built the Win32 test tools in $((SECONDS - start)) s"

# One prefix for the suite, since making one is slow; each test ends the wineserver it used.
start=$SECONDS
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# shellcheck source=tests/tools/win32/wine_lib.sh
source "$root/tests/tools/win32/wine_lib.sh"
if ! (unset DISPLAY; export WINEPREFIX="$prefix"; kw_make_prefix >"$work/wineboot.log" 2>&1); then
  cat "$work/wineboot.log" >&2
  log "FAIL: wineboot could not make a prefix"
  exit 1
fi
log "made the Wine prefix in $((SECONDS - start)) s"

failed=()
shopt -s nullglob
for test in "$root"/tests/integration/test_wine*.sh; do
  name="$(basename "$test" .sh)"
  start=$SECONDS
  KALEIDRA_WINDOWS_SCR="$scr" KALEIDRA_WINDOWS_TOOLS="$tools_dir" KALEIDRA_WINEPREFIX="$prefix" \
    KALEIDRA_TOOLS="$linux_build/tools" KALEIDRA_SOURCE_DIR="$root" KALEIDRA_BUILD_DIR="$linux_build" \
    bash "$test" </dev/null
  status=$?
  log "$name: status $status in $((SECONDS - start)) s"
  [ "$status" -eq 0 ] || failed+=("$name")
done

if [ "${#failed[@]}" -gt 0 ]; then
  log "failed: ${failed[*]}"
  exit 1
fi
log "all Wine tests passed"
