#!/usr/bin/env bash
# `cmake --install` lays the program out the way Linux expects (binary, xscreensaver hack
# configuration, man page), and the files it installs are good: the configuration follows the
# format xscreensaver's settings app reads (checked against a DTD of that format, which in turn
# must accept the configurations xscreensaver's own hacks install) and has no options, and the
# man page renders without a warning.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
: "${KALEIDRA_BUILD_DIR:?}" "${KALEIDRA_SOURCE_DIR:?}"
command -v xmllint >/dev/null || kt_skip "xmllint (libxml2-utils) is not installed"
dtd="$KALEIDRA_SOURCE_DIR/desktop/xscreensaver-hack.dtd"

root="$KT_TMP/root"
DESTDIR="$root" cmake --install "$KALEIDRA_BUILD_DIR" --prefix /usr >"$KT_TMP/install.log" 2>&1 ||
  { cat "$KT_TMP/install.log" >&2; kt_die "cmake --install failed"; }

want=(usr/bin/kaleidra usr/share/man/man6/kaleidra.6.gz usr/share/xscreensaver/config/kaleidra.xml)
got="$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
[ "$got" = "$(printf '%s\n' "${want[@]}" | sort)" ] || kt_fail "installed files are:"$'\n'"$got"
[ -x "$root/usr/bin/kaleidra" ] || kt_fail "the installed binary is not executable"
cmp -s "$root/usr/bin/kaleidra" "$KALEIDRA_BIN" || kt_fail "the installed binary is not the one built"

xml="$root/usr/share/xscreensaver/config/kaleidra.xml"
xmllint --noout --dtdvalid "$dtd" "$xml" 2>"$KT_TMP/xmllint.err" || kt_fail "kaleidra.xml: $(cat "$KT_TMP/xmllint.err")"
[ "$(xmllint --xpath 'string(/screensaver/@name)' "$xml")" = kaleidra ] || kt_fail "kaleidra.xml: the hack is not named kaleidra"
[ "$(xmllint --xpath 'string(/screensaver/@_label)' "$xml")" = Kaleidra ] || kt_fail "kaleidra.xml: the label is not Kaleidra"
[ "$(xmllint --xpath 'count(/screensaver/*)' "$xml")" = 1 ] || kt_fail "kaleidra.xml: it holds more than the description"
words="$(xmllint --xpath 'string(/screensaver/_description)' "$xml" | wc -w)"
[ "$words" -ge 20 ] || kt_fail "kaleidra.xml: the description has only $words words"

# The DTD is only as good as its likeness to the format: every configuration xscreensaver's
# own hacks install must pass it too. And it must not accept anything: a misspelt element fails.
checked=0
for f in /usr/share/xscreensaver/config/*.xml; do
  [ -e "$f" ] || continue
  [ "$(basename "$f")" = kaleidra.xml ] && continue
  xmllint --noout --dtdvalid "$dtd" "$f" 2>"$KT_TMP/xmllint.err" || kt_fail "the DTD rejects $f: $(head -n2 "$KT_TMP/xmllint.err")"
  checked=$((checked + 1))
done
kt_log "the DTD accepts all $checked hack configurations xscreensaver installed"
sed 's/_description/_descripton/g' "$xml" >"$KT_TMP/bad.xml"
xmllint --noout --dtdvalid "$dtd" "$KT_TMP/bad.xml" 2>/dev/null && kt_fail "the DTD accepts a misspelt element"

man_gz="$root/usr/share/man/man6/kaleidra.6.gz"
gzip -t "$man_gz" || kt_fail "the man page is not gzip"
gzip -dc "$man_gz" | groff -man -ww -z 2>"$KT_TMP/groff.err" || kt_fail "groff failed on the man page"
[ ! -s "$KT_TMP/groff.err" ] || kt_fail "the man page has warnings: $(cat "$KT_TMP/groff.err")"
text="$(MANWIDTH=80 man -l "$man_gz" 2>/dev/null)"
for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT XSCREENSAVER; do
  grep -q "^$section" <<<"$text" || kt_fail "the man page has no $section section"
done
grep -q 'kaleidra --root' <<<"$text" || kt_fail "the man page does not say how to add the hack to xscreensaver"

kt_finish
