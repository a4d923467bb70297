# shellcheck shell=bash
# Helpers of the Wine tests (tests/integration/test_wine*.sh), sourced after lib.sh.
#
# The Windows suite (scripts/test.d/50-windows.sh) builds the .scr and the Win32 test tools
# and hands them in; without them (a plain ctest run of the Linux build) the tests skip.
#   KALEIDRA_WINDOWS_SCR    the built kaleidra.scr
#   KALEIDRA_WINDOWS_TOOLS  directory of win32_host.exe and win32_checks.exe
#   KALEIDRA_WINEPREFIX     a prefix made by wineboot; without it the test makes its own
#
# Wine runs 64-bit only, with no network, in a private prefix; its wineserver is ended when
# the test ends, so nothing of it outlives the test.

kw_init() {
  if [ -z "${KALEIDRA_WINDOWS_SCR:-}" ] || [ -z "${KALEIDRA_WINDOWS_TOOLS:-}" ]; then
    kt_skip "no Windows build handed in (run scripts/test.d/50-windows.sh)"
  fi
  [ -f "$KALEIDRA_WINDOWS_SCR" ] || kt_die "no .scr at $KALEIDRA_WINDOWS_SCR"
  command -v wine >/dev/null || kt_die "wine is not installed"
  export WINEDEBUG=-all
  # No Mono or Gecko: nothing here needs them, and their install prompts would block.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  if [ -n "${KALEIDRA_WINEPREFIX:-}" ]; then
    export WINEPREFIX="$KALEIDRA_WINEPREFIX"
  else
    export WINEPREFIX="$KT_TMP/wineprefix"
  fi
  trap kw_cleanup EXIT
}

kw_cleanup() {
  kt_cleanup_wine
  kt_cleanup
}

kt_cleanup_wine() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
}

# Makes a prefix at $WINEPREFIX. The tests' X servers run no window manager, so Wine is told
# to draw its windows' frames itself rather than wait (2 s at every destroyed window) for a
# manager that never answers.
kw_make_prefix() {
  wineboot -i && wineserver -w &&
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f && wineserver -w
}

# After kt_start_xvfb: makes the prefix when the suite gave none, and starts this test's own
# wineserver on it.
kw_start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    local start=$SECONDS
    kw_make_prefix >"$KT_TMP/wineboot.log" 2>&1 || { cat "$KT_TMP/wineboot.log" >&2; kt_die "wineboot failed"; }
    kt_log "made a Wine prefix in $((SECONDS - start)) s"
  fi
  # A server left from another test would still know that test's X server.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Starts the .scr with the given arguments under Wine: KT_APP_PID, output in $KT_TMP/app.log.
kw_start_scr() {
  kt_spawn wine "$KALEIDRA_WINDOWS_SCR" "$@" >>"$KT_TMP/app.log" 2>&1
  # shellcheck disable=SC2034  # read by the tests and by lib.sh
  KT_APP_PID=$KT_LAST_PID
}

kw_tool() { echo "$KALEIDRA_WINDOWS_TOOLS/$1"; }

# Waits up to TIMEOUT seconds for a line matching PATTERN in FILE.
kw_wait_line() {
  local file="$1" pattern="$2" timeout="${3:-20}" deadline
  deadline=$(($(kt_now_ms) + timeout * 1000))
  until grep -q -- "$pattern" "$file" 2>/dev/null; do
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
    sleep 0.02
  done
}
