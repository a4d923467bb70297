#!/usr/bin/env bash
# The Windows download: a zip of exactly kaleidra.scr (byte for byte the built one), INSTALL.txt
# (with Windows line endings) and SHA256SUMS (which `sha256sum -c` checks them against), at the
# top, no directory; made again later from the same files it is the same zip, byte for byte. Made from the .scr that
# scripts/build-windows built (KALEIDRA_WINDOWS_SCR, or build-windows/ in the checkout); without
# one only the refusal of a file that is no Windows program is checked.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_SOURCE_DIR:?}"
command -v unzip >/dev/null || kt_skip "unzip is not installed"
command -v sha256sum >/dev/null || kt_skip "sha256sum is not installed"
script="$KALEIDRA_SOURCE_DIR/desktop/windows-zip.cmake"
note="$KALEIDRA_SOURCE_DIR/desktop/INSTALL-windows.txt"

# Not a Windows executable: refused, and no zip is left behind.
printf 'ELF not a PE' >"$KT_TMP/fake.scr"
if cmake -DSCR="$KT_TMP/fake.scr" -DNOTE="$note" -DOUTPUT="$KT_TMP/bad.zip" -P "$script" >/dev/null 2>&1; then
  kt_fail "a file that is no Windows program was zipped"
fi
[ ! -e "$KT_TMP/bad.zip" ] || kt_fail "a refused zip was left behind"

scr="${KALEIDRA_WINDOWS_SCR:-$KALEIDRA_SOURCE_DIR/build-windows/app/kaleidra.scr}"
if [ ! -f "$scr" ]; then
  kt_log "no kaleidra.scr at $scr (build it with scripts/build-windows): only the refusal was checked"
  kt_finish
fi

zip="$KT_TMP/kaleidra-windows.zip"
cmake -DSCR="$scr" -DNOTE="$note" -DOUTPUT="$zip" -P "$script" >"$KT_TMP/zip.log" 2>&1 ||
  { cat "$KT_TMP/zip.log" >&2; kt_die "windows-zip failed on $scr"; }
entries="$(unzip -Z1 "$zip" | sort)"
[ "$entries" = "$(printf 'INSTALL.txt\nSHA256SUMS\nkaleidra.scr')" ] || kt_fail "the zip holds: $entries"
mkdir "$KT_TMP/out"
(cd "$KT_TMP/out" && unzip -q "$zip") || kt_fail "the zip does not unpack"
cmp -s "$KT_TMP/out/kaleidra.scr" "$scr" || kt_fail "kaleidra.scr in the zip differs from $scr"
# The sums name both files and hold for them; a changed byte in the .scr is caught.
[ "$(awk '{print $2}' "$KT_TMP/out/SHA256SUMS" | sort | tr '\n' ' ')" = "INSTALL.txt kaleidra.scr " ] ||
  kt_fail "SHA256SUMS lists: $(cat "$KT_TMP/out/SHA256SUMS")"
grep -q "^$(sha256sum "$scr" | cut -d' ' -f1)  kaleidra.scr$" "$KT_TMP/out/SHA256SUMS" ||
  kt_fail "SHA256SUMS does not hold the built .scr's sum"
(cd "$KT_TMP/out" && sha256sum --quiet -c SHA256SUMS) || kt_fail "sha256sum -c SHA256SUMS fails on the unpacked zip"
printf 'X' | dd of="$KT_TMP/out/kaleidra.scr" bs=1 seek=1000 conv=notrunc status=none
(cd "$KT_TMP/out" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1) && kt_fail "sha256sum -c passes a changed kaleidra.scr"

# Nothing of when, where or by whom: a second zip a second later, from a copy of the .scr with
# another date and mode, under another umask and time zone, is the same file.
sleep 1.1
cp "$scr" "$KT_TMP/copy.scr"
chmod 600 "$KT_TMP/copy.scr"
touch -d '2021-06-01 12:00' "$KT_TMP/copy.scr"
(umask 077 && TZ=Pacific/Auckland cmake -DSCR="$KT_TMP/copy.scr" -DNOTE="$note" -DOUTPUT="$KT_TMP/again.zip" \
  -P "$script" >"$KT_TMP/zip.log" 2>&1) || { cat "$KT_TMP/zip.log" >&2; kt_fail "the second windows-zip failed"; }
cmp -s "$zip" "$KT_TMP/again.zip" || kt_fail "two zips of the same files differ: $(cmp -l "$zip" "$KT_TMP/again.zip" | head -n 5 | tr '\n' ' ')"
lines="$(wc -l <"$KT_TMP/out/INSTALL.txt")"
crlf="$(grep -c $'\r$' "$KT_TMP/out/INSTALL.txt")"
[ "$lines" -gt 5 ] && [ "$crlf" = "$lines" ] || kt_fail "INSTALL.txt: $crlf of $lines lines end in CRLF"
grep -q 'kaleidra.scr' "$KT_TMP/out/INSTALL.txt" || kt_fail "INSTALL.txt does not name kaleidra.scr"
kt_log "zip of $(stat -c %s "$scr")-byte $scr: $(stat -c %s "$zip") bytes"

kt_finish
