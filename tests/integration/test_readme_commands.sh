#!/usr/bin/env bash
# Every command the README shows is run by a test. The list below pairs each README command with
# the test that runs it and the text in that test that does; it is checked both ways against
# README.md: a command the README shows that is not listed fails, and so does a listed one that
# the README no longer shows, or whose test no longer holds the text. A command is a line of a
# fenced block (except ```text blocks; a "# ..." after it is a remark), or an inline code span
# that starts with scripts/, with a command's name (cmake, dpkg, kaleidra, ...) or with build/
# and has arguments. Links from README.md and docs/*.md to files of the checkout must resolve.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_SOURCE_DIR:?}"
cd "$KALEIDRA_SOURCE_DIR" || kt_die "no checkout at $KALEIDRA_SOURCE_DIR"
readme=README.md
[ -f "$readme" ] || kt_die "no $readme"

# README command | the test that runs it | what that test runs (a fixed text in it)
list=$(
  cat <<'LIST'
scripts/run | scripts/test.d/70-commands.sh | kt_spawn "$root/scripts/run" "$@"
scripts/run /c | scripts/test.d/70-commands.sh | start_run /c
KALEIDRA_RENDERER=software scripts/run | scripts/test.d/70-commands.sh | KALEIDRA_RENDERER=software KALEIDRA_FRAME_REPORT=1 start_run
scripts/test | .ci/run | bash scripts/test
scripts/test.d/70-commands.sh | scripts/test | for suite in scripts/test.d/*.sh
scripts/build-windows | scripts/test.d/50-windows.sh | "$root/scripts/build-windows"
cpack --config build/release/CPackConfig.cmake -G DEB -B build/package | scripts/test.d/60-desktop-deb.sh | cpack --config "$build/CPackConfig.cmake" -G DEB -B
dpkg -i build/package/kaleidra_*.deb | scripts/test.d/60-desktop-deb.sh | dpkg -i "$deb"
dpkg -r kaleidra | scripts/test.d/60-desktop-deb.sh | dpkg -r kaleidra >"$KT_TMP/dpkg.log"
man kaleidra | scripts/test.d/60-desktop-deb.sh | man -w kaleidra
cmake --install build/release --prefix /usr | tests/integration/test_package_install.sh | cmake --install "$KALEIDRA_BUILD_DIR" --prefix /usr
kaleidra --root | tests/integration/test_xscreensaver.sh | programs:	kaleidra --root
xscreensaver-settings | scripts/test.d/60-desktop-deb.sh | kt_spawn "${as_nobody[@]}" xscreensaver-settings
scripts/make-pictures | scripts/test.d/70-commands.sh | scripts/make-pictures >"$KT_TMP/pictures.log"
scripts/measure-cpu | scripts/test.d/70-commands.sh | SECONDS_PER_SIZE=2 SIZES=1920x1080 KALEIDRA_BIN="$build/app/kaleidra" scripts/measure-cpu
build/release/bench/kaleidra_bench --frame-floor-only | scripts/test.d/70-commands.sh | "$build/bench/kaleidra_bench" --frame-floor-only
LIST
)

# The commands README.md shows, one a line, blanks squeezed.
shown="$(awk '
  function out(s) {
    sub(/[ \t]+#.*$/, "", s)
    gsub(/[ \t]+/, " ", s)
    sub(/^ /, "", s)
    sub(/ $/, "", s)
    if (s != "") print s
  }
  /^```/ {
    if (fenced) { fenced = 0 } else { fenced = 1; lang = substr($0, 4); gsub(/[ \t]/, "", lang) }
    next
  }
  fenced { if (lang != "text") out($0); next }
  {
    line = $0
    while (match(line, /`[^`]+`/)) {
      span = substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
      split(span, word, " ")
      if (span ~ /^scripts\// || (span ~ /^build\// && span ~ / /) ||
          word[1] ~ /^(cmake|cpack|ctest|dpkg|apt-get|apt|sudo|man|kaleidra|xscreensaver|xscreensaver-settings|Xvfb|wine)$/)
        out(span)
    }
  }' "$readme" | sort -u)"
[ -n "$shown" ] || kt_fail "found no command in $readme"

listed="$(sed -E 's/ \| .*//' <<<"$list" | sort -u)"
while IFS= read -r cmd; do
  grep -Fqx -- "$cmd" <<<"$listed" || kt_fail "$readme shows \"$cmd\", which no test runs: run it in a test and list it here"
done <<<"$shown"
while IFS= read -r cmd; do
  grep -Fqx -- "$cmd" <<<"$shown" || kt_fail "\"$cmd\" is listed here, but $readme does not show it"
done <<<"$listed"

while IFS= read -r entry; do
  cmd="${entry%% | *}"
  rest="${entry#* | }"
  test_file="${rest%% | *}"
  text="${rest#* | }"
  if [ "$test_file" = "tests/integration/$(basename "${BASH_SOURCE[0]}")" ]; then
    kt_fail "\"$cmd\": this check does not run commands"
  elif [ ! -f "$test_file" ]; then
    kt_fail "\"$cmd\": no test $test_file"
  elif ! grep -Fq -- "$text" "$test_file"; then
    kt_fail "\"$cmd\": $test_file no longer holds: $text"
  fi
done <<<"$list"
kt_log "$(wc -l <<<"$shown") commands in $readme, $(wc -l <<<"$listed") listed"

# Links to files of the checkout, from the README and from the docs.
links=0
for page in "$readme" docs/*.md; do
  [ -f "$page" ] || continue
  dir="$(dirname "$page")"
  while IFS= read -r target; do
    target="${target%%#*}"
    [ -n "$target" ] || continue
    links=$((links + 1))
    [ -e "$dir/$target" ] || kt_fail "$page links to $target, which does not exist"
  done < <(grep -oE '\]\([^)]+\)' "$page" | sed -E 's/^\]\(//; s/\)$//' | grep -vE '^[a-z]+:')
done
kt_log "$links links to files checked"

kt_finish
