#!/usr/bin/env bash
# Reads the exploit mitigations off the built programs: the Linux kaleidra of the release build
# (PIE, full RELRO, stack protector, fortified libc calls) and the Windows kaleidra.scr
# (dynamicbase, nxcompat, high-entropy-va; a PE32+ GUI program that imports only system DLLs).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${KALEIDRA_BUILD_DIR:-$root/build/release}"
failures=0

ok() { echo "[hardening] ok: $*"; }
fail() {
  echo "[hardening] FAIL: $*" >&2
  failures=$((failures + 1))
}
expect() {  # LABEL COMMAND...: passes when the command succeeds
  local label="$1"
  shift
  if "$@"; then ok "$label"; else fail "$label"; fi
}

# --- Linux -------------------------------------------------------------------------------------
elf="$build_dir/app/kaleidra"
if [ ! -x "$elf" ]; then
  fail "no Linux program at $elf"
else
  header="$(readelf -hW "$elf")"
  dynamic="$(readelf -dW "$elf")"
  segments="$(readelf -lW "$elf")"
  symbols="$(readelf -W --dyn-syms "$elf")"
  expect "Linux: a position-independent executable (ELF type DYN)" grep -q 'Type: *DYN' <<<"$header"
  expect "Linux: FLAGS_1 marks it PIE" grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic"
  expect "Linux: every symbol is bound at load (BIND_NOW)" grep -Eq '\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' <<<"$dynamic"
  expect "Linux: a GNU_RELRO segment (with BIND_NOW: full RELRO)" grep -q 'GNU_RELRO' <<<"$segments"
  expect "Linux: a non-executable stack" bash -c 'grep GNU_STACK <<<"$1" | grep -qv RWE' _ "$segments"
  expect "Linux: stack protector in use (__stack_chk_fail imported)" grep -q '__stack_chk_fail' <<<"$symbols"
  checked="$(grep -oE '\b__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v '^__stack_chk' | sort -u | tr '\n' ' ')"
  echo "[hardening] Linux: fortified libc calls imported: ${checked:-none}"
  # With _FORTIFY_SOURCE=2 these always become their checked variants; seeing a plain one
  # means some code was built without it.
  unchecked="$(awk '$4 == "FUNC" && $7 == "UND" {sub(/@.*/, "", $8); print $8}' <<<"$symbols" |
    grep -xE 'printf|fprintf|sprintf|snprintf|vprintf|vfprintf|vsprintf|vsnprintf|strcpy|stpcpy|strcat|gets|fgets|realpath' |
    sort -u | tr '\n' ' ')"
  expect "Linux: no libc call that fortify always checks is imported unchecked (${unchecked:-none})" test -z "$unchecked"
  commands="$build_dir/compile_commands.json"
  if [ -f "$commands" ]; then
    # Each of the project's own translation units (not third-party code) is compiled fortified
    # and with the stack protector.
    missing="$(awk -v root="$root/" '
      /"command":/ { command = $0 }
      /"file":/ {
        file = $0
        sub(/^[^:]*: *"/, "", file); sub(/",? *$/, "", file)
        if (index(file, root) != 1) next
        rel = substr(file, length(root) + 1)
        if (rel !~ /^(app|core|gfx|host|particles|prism)\//) next
        if (command !~ /-D_FORTIFY_SOURCE=2/ || command !~ /-fstack-protector-strong/) printf "%s ", rel
      }' "$commands")"
    expect "Linux: every source of the program is compiled with -D_FORTIFY_SOURCE=2 -fstack-protector-strong (${missing:-all})" test -z "$missing"
  else
    fail "Linux: no compile_commands.json in $build_dir"
  fi
fi

# --- Windows -----------------------------------------------------------------------------------
build_log="$(mktemp "${TMPDIR:-/tmp}/kaleidra-hardening.XXXXXX")"
trap 'rm -f "$build_log"' EXIT
if ! scr="$("$root/scripts/build-windows" 2>"$build_log" | tail -n1)" || [ ! -f "$scr" ]; then
  tail -n 40 "$build_log" >&2
  fail "Windows: scripts/build-windows did not build kaleidra.scr"
else
  pe="$(x86_64-w64-mingw32-objdump -p "$scr")"
  sections="$(x86_64-w64-mingw32-objdump -h "$scr")"
  expect "Windows: a PE32+ image" grep -q 'Magic.*020b.*PE32+' <<<"$pe"
  expect "Windows: the GUI subsystem" grep -q 'Subsystem.*(Windows GUI)' <<<"$pe"
  expect "Windows: DYNAMIC_BASE (ASLR)" grep -Eq '^\s+DYNAMIC_BASE$' <<<"$pe"
  expect "Windows: HIGH_ENTROPY_VA (64-bit ASLR)" grep -Eq '^\s+HIGH_ENTROPY_VA$' <<<"$pe"
  expect "Windows: NX_COMPAT (DEP)" grep -Eq '^\s+NX_COMPAT$' <<<"$pe"
  expect "Windows: a .reloc section, so ASLR can move it" grep -q ' \.reloc ' <<<"$sections"
  expect "Windows: a .rsrc section (name, version, manifest)" grep -q ' \.rsrc ' <<<"$sections"
  dlls="$(awk '/DLL Name:/ {print tolower($3)}' <<<"$pe" | sort -u)"
  echo "[hardening] Windows: imports $(tr '\n' ' ' <<<"$dlls")"
  # DLLs every Windows has in its system directory; the C runtime is msvcrt's; opengl32 is
  # the GL renderer's, and also in every Windows.
  system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|winmm|version|setupapi|cfgmgr32|dinput8|msvcrt|shcore|uxtheme|dwmapi|comctl32|hid|opengl32)\.dll$'
  foreign="$(grep -vE "$system_dlls" <<<"$dlls" | tr '\n' ' ')"
  expect "Windows: only system DLLs are imported (others: ${foreign:-none})" test -z "$foreign"
  expect "Windows: shcore is not imported, it is looked up at run time" bash -c '! grep -q "^shcore.dll$" <<<"$1"' _ "$dlls"
  # SDL loads opengl32 when the GL renderer asks for a context, so the .scr still starts
  # where GL is broken; its WGL code must be in the file all the same.
  expect "Windows: SDL's WGL support is built in (it loads OPENGL32.DLL)" grep -aq 'OPENGL32.DLL' "$scr"
  size=$(stat -c %s "$scr")
  echo "[hardening] figure: kaleidra.scr is $size bytes"
fi

if [ "$failures" -eq 0 ]; then
  echo "[hardening] all checks passed"
  exit 0
fi
echo "[hardening] $failures check(s) failed"
exit 1
