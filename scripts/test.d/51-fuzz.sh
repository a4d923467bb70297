#!/usr/bin/env bash
# A bounded libFuzzer run of each fuzz target (the fuzz preset: clang, ASan + UBSan), seeded
# from the mode table. The corpus each run grows is kept in build/fuzz/corpus and seeds the next
# run on the same machine. A crash, a sanitizer report, a broken check or an input that runs
# longer than 10 s fails the suite; the input is saved in build/fuzz/artifacts.
#
# KALEIDRA_FUZZ_SECONDS sets the time of each target (default 60). The targets run side by
# side.
set -uo pipefail

root="${KALEIDRA_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
seconds="${KALEIDRA_FUZZ_SECONDS:-60}"
out="$root/build/fuzz"
mkdir -p "$out"

start=$SECONDS
if ! { cmake --preset fuzz && cmake --build --preset fuzz --target fuzzers -j "$jobs"; } >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log"
  echo "fuzz: build failed (full log: $out/build.log)"
  exit 1
fi
echo "fuzz: build took $((SECONDS - start)) s"

rm -rf "$out/seeds"
bash "$root/fuzz/make_seeds.sh" "$out/seeds"
mkdir -p "$out/artifacts"

targets=()
for bin in "$out"/fuzz/fuzz_*; do
  [ -x "$bin" ] && [ -f "$bin" ] && targets+=("$(basename "$bin")")
done
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets were built"
  exit 1
fi

# All targets at once, whatever the number of cores: the suite takes the stated time, and each
# target gets its share of the machine.
declare -A pids=()
for name in "${targets[@]}"; do
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  seeds="$out/seeds/$name"
  [ -d "$seeds" ] || seeds=""
  "$out/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$name-" "$corpus" ${seeds:+"$seeds"} >"$out/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${targets[@]}"; do
  wait "${pids[$name]}"
  status=$?
  stats="$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$out/$name.log" | tr -s ' \n' ' ')"
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name passed: $stats"
  else
    failed=$((failed + 1))
    echo "fuzz: $name FAILED (status $status); the end of its log:"
    grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$out/$name.log" | tail -n 40
  fi
done

echo "fuzz: ${#targets[@]} targets, $failed failed, ${seconds} s each"
[ "$failed" -eq 0 ]
