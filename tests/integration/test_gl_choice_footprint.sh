#!/usr/bin/env bash
# Nothing loaded that is not used. Here the only GL is llvmpipe, a software rasterizer the
# automatic choice turns down; the run learns that without loading it, so 5 s after launch it
# holds the threads of a run with KALEIDRA_RENDERER=software and its resident memory within
# 10 %, and has none of Mesa's GL mapped. Forced GL still draws on llvmpipe (its rasterizer
# threads and its driver are there), and Mesa's no-op driver, the stand-in for a GPU, is still
# chosen automatically. Figures (memory, threads, time to the first pixel) come from
# scripts/measure-startup, one start each, and are printed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kt_init
kt_renderer_test
: "${KALEIDRA_SOURCE_DIR:?KALEIDRA_SOURCE_DIR is not set (run through ctest)}"

KALEIDRA_BIN="$KALEIDRA_BIN" KALEIDRA_TOOLS="$KALEIDRA_TOOLS" TRIES=1 CASES="software automatic gl noop" \
  "$KALEIDRA_SOURCE_DIR/scripts/measure-startup" >"$KT_TMP/figures" 2>"$KT_TMP/errors" ||
  kt_die "measure-startup failed: $(cat "$KT_TMP/errors")"
while read -r line; do kt_log "$line"; done < <(grep '^startup ' "$KT_TMP/figures")

# FIELD of CASE's line.
value() { grep "^startup bin=1 case=$1 " "$KT_TMP/figures" | tr ' ' '\n' | sed -n "s/^$2=//p"; }

soft_rss=$(value software rss_kb)
auto_rss=$(value automatic rss_kb)
soft_threads=$(value software threads)
auto_threads=$(value automatic threads)
[ -n "$soft_rss" ] && [ -n "$auto_rss" ] || kt_die "no memory figures: $(cat "$KT_TMP/figures")"
kt_log "automatic against software: rss_kb=$auto_rss/$soft_rss threads=$auto_threads/$soft_threads"
[ "$auto_threads" = "$soft_threads" ] ||
  kt_fail "the automatic run has $auto_threads threads, the software run $soft_threads"
# A sanitizer's shadow memory and quarantine swamp the resident figure, so there it is only
# printed; the threads and the mappings above and below still say whether GL was loaded.
if [ -z "${ASAN_OPTIONS:-}" ]; then
  awk -v a="$auto_rss" -v s="$soft_rss" 'BEGIN { exit !(a <= s * 1.10 && a >= s * 0.90) }' ||
    kt_fail "the automatic run holds $auto_rss kB, the software run $soft_rss kB: more than 10 % apart"
fi
[ "$(value automatic gl_loaded)" = no ] || kt_fail "the automatic run has Mesa's GL mapped"
[ "$(value automatic renderer)" = software ] ||
  kt_fail "the automatic run's report names renderer=$(value automatic renderer), expected software"
[ "$(value software gl_loaded)" = no ] || kt_fail "the software run has Mesa's GL mapped"

# Forced GL on llvmpipe, and the no-op driver taken automatically, both with the driver loaded.
for kase in gl noop; do
  [ "$(value $kase renderer)" = gl ] || kt_fail "$kase: the report names renderer=$(value $kase renderer), expected gl"
  [ "$(value $kase gl_loaded)" = yes ] || kt_fail "$kase: Mesa's GL is not mapped"
done
[ "$(value gl threads)" -gt "$soft_threads" ] ||
  kt_fail "forced GL on llvmpipe has no more threads ($(value gl threads)) than software: is it llvmpipe?"

kt_finish
