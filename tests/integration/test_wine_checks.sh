#!/usr/bin/env bash
# The Windows edges through the Win32 API itself, under Wine, one process per case: DPI
# awareness and its fallback rule, the host window's queries, the whole preview in one process
# (where the child's pixels can be read back), the settings dialog's layout and fonts, and the
# .scr's resources as Windows reads them.
source "$KALEIDRA_SOURCE_DIR/tests/integration/lib.sh"
source "$KALEIDRA_SOURCE_DIR/tests/tools/win32/wine_lib.sh"
kt_init
kw_init
kt_start_xvfb 1280x800
kw_start_wine

checks="$(kw_tool win32_checks.exe)"
for case in dpi dpi-program dpi-missing-library dpi-missing-entry dpi-missing-both host-window preview \
            preview-narrow dialog display-power dark-run; do
  if ! timeout 60 wine "$checks" "$case" >"$KT_TMP/$case.log" 2>&1; then
    kt_fail "$case: $(grep -E '^FAIL' "$KT_TMP/$case.log" | tr '\n' ';' || true) $(tail -n 3 "$KT_TMP/$case.log")"
  fi
  grep -E '^(ok|FAIL|info|figure)' "$KT_TMP/$case.log" | sed "s/^/[$KT_NAME] $case: /"
done

scr_path="$(winepath -w "$KALEIDRA_WINDOWS_SCR" 2>/dev/null)"
if ! timeout 60 wine "$checks" resources "$scr_path" >"$KT_TMP/resources.log" 2>&1; then
  kt_fail "resources: $(grep -E '^FAIL' "$KT_TMP/resources.log" | tr '\n' ';' || true) $(tail -n 3 "$KT_TMP/resources.log")"
fi
grep -E '^(ok|FAIL|info)' "$KT_TMP/resources.log" | sed "s/^/[$KT_NAME] resources: /"

# Under Wine every process is already per-monitor aware, so the call answers E_ACCESSDENIED:
# that answer is ignored, and the old call is not made in its place.
grep -q 'SetProcessDpiAwareness answered 0x80070005' "$KT_TMP/dpi.log" ||
  kt_log "note: SetProcessDpiAwareness did not answer access denied here"

kt_finish
