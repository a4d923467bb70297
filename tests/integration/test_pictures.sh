#!/usr/bin/env bash
# The picture tool: with a seed it always writes the same pictures (so the README's can be
# regenerated and compared), another seed gives other ones; every picture has the size asked
# for and shows the scene: mostly background, with the particles and the prism in it.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_BUILD_DIR:?}"
tool="$KALEIDRA_BUILD_DIR/tools/kaleidra-pictures"
[ -x "$tool" ] || kt_die "no picture tool at $tool"
command -v identify >/dev/null || kt_skip "ImageMagick is not installed"

names="camera-1 camera-2 camera-3 figure-1-sway figure-2-ring figure-3-rose figure-4-torus-knot figure-5-sphere"
for run in a b; do
  "$tool" --size 192x108 --seed 1 "$KT_TMP/$run" >"$KT_TMP/$run.log" || kt_die "the tool failed: $(cat "$KT_TMP/$run.log")"
done
"$tool" --size 192x108 --seed 2 --no-loop "$KT_TMP/c" >/dev/null || kt_die "the tool failed with seed 2"
kt_log "$(cat "$KT_TMP/a.log")"

for name in $names; do
  f="$KT_TMP/a/$name.png"
  [ -f "$f" ] || { kt_fail "$name.png was not written"; continue; }
  [ "$(identify -format '%w %h' "$f")" = "192 108" ] || kt_fail "$name.png is $(identify -format '%wx%h' "$f")"
  cmp -s "$f" "$KT_TMP/b/$name.png" || kt_fail "$name.png differs between two runs with the same seed"
  cmp -s "$f" "$KT_TMP/c/$name.png" && kt_fail "$name.png is the same with another seed"
  hist="$(convert "$f" -format %c histogram:info:-)"
  background="$(awk '/ #080C18 /{sub(":", "", $1); print $1}' <<<"$hist")"
  colours="$(wc -l <<<"$hist")"
  if [ "${background:-0}" -lt $((192 * 108 / 3)) ] || [ "$colours" -lt 30 ]; then
    kt_fail "$name.png does not look like the scene: ${background:-0} background pixels, $colours colours"
  fi
done
frames="$(ls "$KT_TMP/a/loop" | wc -l)"
[ "$frames" = 45 ] || kt_fail "the loop has $frames frames, expected 45 (3 s at 15 frames a second)"
[ ! -d "$KT_TMP/c/loop" ] || [ -z "$(ls "$KT_TMP/c/loop")" ] || kt_fail "--no-loop wrote loop frames"
cmp -s "$KT_TMP/a/loop/frame-0000.png" "$KT_TMP/a/loop/frame-0001.png" && kt_fail "the loop does not move"

# The figures differ from each other: each shows another moment of the run.
for name in figure-2-ring figure-3-rose figure-4-torus-knot figure-5-sphere; do
  cmp -s "$KT_TMP/a/figure-1-sway.png" "$KT_TMP/a/$name.png" && kt_fail "$name.png is the same picture as the sway"
done

# Nothing but the usage for a bad command line, and no files.
if "$tool" --size 10x10 "$KT_TMP/d" 2>/dev/null; then kt_fail "a 10x10 size was taken"; fi
[ ! -e "$KT_TMP/d" ] || kt_fail "a refused command line still wrote files"

kt_finish
