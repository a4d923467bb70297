#!/usr/bin/env bash
# Writes the seed corpora into DIR/<fuzzer>/: the command lines of the mode table, one file
# each, arguments separated by NUL bytes as the fuzzers read them.
set -euo pipefail
dir=${1:?usage: make_seeds.sh DIR}
mkdir -p "$dir/fuzz_mode_select" "$dir/fuzz_preview_handle" "$dir/fuzz_raster"

# name|arguments, with \0 between arguments (printf syntax)
table=(
  'none|'
  's|/s' 'S|/S' 'screen|/screen'
  'a|/a' 'dash-s|-s' 'plain-s|s' 'empty|\0'
  'c|/c' 'C321|/C:321' 'config|/config'
  'p987|/p:987' 'P987|/P:987' 'p-space-987|/p\000987' 'p987-654|/p:987\000654'
  'p-colon|/p:' 'p|/p' 'p12-34|/p:12:34' 'PAB|/P:AB'
  'p0|/p\0000' 'p-5|/p\000-5' 'pabc|/p\000abc'
  'p-big|/p:18446744073709551616' 'p-x11-max|/p:4294967295' 'p-x11-over|/p:4294967296'
  'p-blanks|/p\000 42 ' 'p-plus|/p:+0042'
)
for entry in "${table[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  for fuzzer in fuzz_mode_select fuzz_preview_handle; do
    # shellcheck disable=SC2059  # the table holds printf escapes on purpose
    printf -- "$args" >"$dir/$fuzzer/$name"
  done
done

# The raster fuzzer starts from a few inputs that reach every operation on both targets.
for op in 0 1 2 3 4 5 6; do
  for target in 0 1; do
    printf "\x30\x30\x02\x12\x34\x56\x78\x20\x20\x9a\xbc\xde\xf1\x08\x08\x00\x13\x57\x9b\xdf\x10\x10\x01\x24\x68\xac\xe1\x06\x06\x01\x35\x79\xbd\xf2\x0$target\x0$op\x40\x80\xc0\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0" \
      >"$dir/fuzz_raster/op$op-$target"
  done
done
