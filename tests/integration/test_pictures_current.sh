#!/usr/bin/env bash
# The README's pictures in docs/images/ are what the code draws now: the picture tool, run as
# scripts/make-pictures runs it, gives the committed PNGs pixel for pixel. When the picture
# changes on purpose, scripts/make-pictures brings them up to date.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_BUILD_DIR:?}" "${KALEIDRA_SOURCE_DIR:?}"
tool="$KALEIDRA_BUILD_DIR/tools/kaleidra-pictures"
images="$KALEIDRA_SOURCE_DIR/docs/images"
[ -x "$tool" ] || kt_die "no picture tool at $tool"
command -v compare >/dev/null || kt_skip "ImageMagick is not installed"
compgen -G "$images/*.png" >/dev/null || kt_die "no pictures in $images"

"$tool" --no-loop "$KT_TMP/now" >/dev/null || kt_die "the tool failed"
for f in "$images"/*.png; do
  name="$(basename "$f")"
  [ -f "$KT_TMP/now/$name" ] || { kt_fail "$name is no longer made by the tool"; continue; }
  differing="$(compare -metric AE "$f" "$KT_TMP/now/$name" null: 2>&1)"
  [ "$differing" = 0 ] || kt_fail "$name: $differing pixels differ from what the code draws now (run scripts/make-pictures)"
done
for f in "$KT_TMP"/now/*.png; do
  [ -f "$images/$(basename "$f")" ] || kt_fail "$(basename "$f") is missing from docs/images (run scripts/make-pictures)"
done
gif="$images/loop.gif"
if [ -f "$gif" ]; then
  [ "$(identify "$gif" | wc -l)" = 45 ] || kt_fail "loop.gif does not have the loop's 45 frames"
  [ "$(identify -format '%W %H\n' "$gif" | head -n1)" = "480 270" ] || kt_fail "loop.gif is not 480 x 270"
else
  kt_fail "docs/images/loop.gif is missing (run scripts/make-pictures)"
fi

kt_finish
