#!/usr/bin/env bash
# Reproducible builds: the checkout's last commit cloned twice, into directories of different
# names and depths, and each clone built from nothing, one after the other (so at different
# times): kaleidra.scr with scripts/build-windows (SDL2 from the shared cache, as every Windows
# build here), its zip with desktop/windows-zip.cmake, and the Linux Release build with its .deb
# from cpack. Each pair must be the same byte for byte, and no file may carry the path of the
# clone it was built in (a __FILE__ or a debug section would). Builds HEAD: changes not
# committed are not in the clones.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
log() { echo "[reproducible] $*"; }
fail() {
  log "FAIL: $*"
  failures=$((failures + 1))
}
failures=0

for tool in git cmake cpack ninja dpkg-deb x86_64-w64-mingw32-g++-posix zip; do
  command -v "$tool" >/dev/null || { log "FAIL: $tool is not installed"; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/kaleidra-reproducible.XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

[ -z "$(git -C "$root" status --porcelain --untracked-files=no 2>/dev/null)" ] ||
  log "the checkout has changes not committed: they are not part of this test"
commit="$(git -C "$root" rev-parse HEAD)" || { log "FAIL: $root is no git checkout"; exit 1; }

# Builds the commit in clone directory $1; the products into $1.out/.
build_in() {
  local clone="$1" out="$1.out" start scr deb
  mkdir -p "$out"
  git clone --quiet --no-hardlinks "$root" "$clone" && git -C "$clone" checkout --quiet "$commit" ||
    { fail "cannot clone $root into $clone"; return 1; }
  start=$SECONDS
  if ! scr="$(KALEIDRA_WINDOWS_BUILD_DIR="$clone/build-windows" "$clone/scripts/build-windows" 2>"$out/windows.log" | tail -n1)" ||
     [ ! -f "$scr" ]; then
    tail -n 30 "$out/windows.log"
    fail "scripts/build-windows failed in $clone"
    return 1
  fi
  cp "$scr" "$out/kaleidra.scr"
  cmake -DSCR="$scr" -DNOTE="$clone/desktop/INSTALL-windows.txt" -DOUTPUT="$out/kaleidra-windows-x64.zip" \
    -P "$clone/desktop/windows-zip.cmake" >"$out/zip.log" 2>&1 || { cat "$out/zip.log"; fail "windows-zip failed in $clone"; }
  log "$clone: kaleidra.scr in $((SECONDS - start)) s"

  start=$SECONDS
  if ! { cmake -S "$clone" -B "$clone/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALEIDRA_BUILD_TESTS=OFF \
           -DKALEIDRA_BUILD_BENCH=OFF && cmake --build "$clone/build" &&
         cpack --config "$clone/build/CPackConfig.cmake" -G DEB -B "$clone/package"; } >"$out/linux.log" 2>&1; then
    tail -n 30 "$out/linux.log"
    fail "the Linux build or its package failed in $clone"
    return 1
  fi
  deb="$(ls "$clone"/package/kaleidra_*.deb 2>/dev/null | head -n1)"
  [ -f "$deb" ] || { fail "cpack made no .deb in $clone"; return 1; }
  cp "$deb" "$out/kaleidra.deb"
  cp "$clone/build/app/kaleidra" "$out/kaleidra"
  log "$clone: the .deb in $((SECONDS - start)) s"
}

# What differs between two packages, as far as dpkg-deb can take them apart.
describe_deb() {
  local a="$1" b="$2"
  diff <(ar tv "$a") <(ar tv "$b")
  diff <(dpkg-deb -I "$a") <(dpkg-deb -I "$b")
  diff <(dpkg-deb --fsys-tarfile "$a" | tar -tv --full-time) <(dpkg-deb --fsys-tarfile "$b" | tar -tv --full-time)
}

first="$work/one/kaleidra"
second="$work/second-place/deeper/kaleidra-again"
build_in "$first" && build_in "$second" || { log "FAIL: $failures"; exit 1; }

for name in kaleidra.scr kaleidra-windows-x64.zip kaleidra kaleidra.deb; do
  a="$first.out/$name"
  b="$second.out/$name"
  if cmp -s "$a" "$b"; then
    log "$name: the same, $(stat -c %s "$a") bytes, sha256 $(sha256sum "$a" | cut -c1-16)…"
  else
    fail "$name differs between the two builds ($(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes):"
    cmp -l "$a" "$b" 2>&1 | head -n 10
    [ "$name" = kaleidra.deb ] && describe_deb "$a" "$b"
  fi
done

# Neither clone's path (nor the temporary directory SDL2 was compiled in) in what ships.
dpkg-deb --fsys-tarfile "$first.out/kaleidra.deb" | tar -xO ./usr/bin/kaleidra >"$work/deb-kaleidra" ||
  fail "the .deb holds no ./usr/bin/kaleidra"
for file in "$first.out/kaleidra.scr" "$work/deb-kaleidra"; do
  for text in "$first" "$work" "kaleidra-sdl."; do
    if grep -aqF "$text" "$file"; then
      fail "$(basename "$file") holds the build path $text: $(grep -aoF "$text" "$file" | head -n 3 | tr '\n' ' ')"
    fi
  done
done
# A time stamp the linker put in the PE header would make the check above pass only by luck
# (two builds in the same second): it must be zero.
stamp="$(od -An -tu4 -j "$(($(od -An -tu4 -j 60 -N 4 "$first.out/kaleidra.scr") + 8))" -N 4 "$first.out/kaleidra.scr" | tr -d ' ')"
[ "$stamp" = 0 ] || fail "kaleidra.scr's PE header carries the time stamp $stamp"

if [ "$failures" -gt 0 ]; then
  log "FAIL: $failures"
  exit 1
fi
log "passed"
