#!/usr/bin/env bash
# "kaleidra.scr /p" under Wine. With no usable handle it idles about 5 s and opens nothing. With
# the handle of a window in another process (win32_host.exe, standing in for the Screen Saver
# Settings) it makes a visible child window of the host's client size inside it and ends when
# the host destroys its window. Under Wine a child of another process's window shows nothing
# on screen, so this path is checked through the Win32 calls; test_wine_checks reads the pixels.
source "$KALEIDRA_SOURCE_DIR/tests/integration/lib.sh"
source "$KALEIDRA_SOURCE_DIR/tests/tools/win32/wine_lib.sh"
kt_init
kw_init
kt_start_xvfb 1024x768
kw_start_wine

host_tool="$(kw_tool win32_host.exe)"

# --- no usable handle: idles, opens no window -----------------------------------------------------
for args in "/p" "/p:abc" "/p -5"; do
  started=$(kt_now_ms)
  # shellcheck disable=SC2086  # the switch and its handle are separate arguments
  kw_start_scr $args
  sleep 4
  kt_expect_running "$KT_APP_PID" "\"$args\" after 4 s"
  windows="$(xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)"
  [ "$windows" -eq 0 ] || kt_fail "\"$args\": $windows visible window(s) while idling"
  # Ending by itself is what counts, not how soon: a Wine process can take seconds to start on
  # a busy machine, the first one after the prefix's start most of all.
  if kt_wait_exit "$KT_APP_PID" 12; then
    elapsed=$((KT_EXIT_MS - started))
    kt_log "figure: \"$args\" ended after $elapsed ms with status $KT_EXIT_STATUS"
    [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "\"$args\": exit status $KT_EXIT_STATUS"
    [ "$elapsed" -ge 5000 ] || kt_fail "\"$args\": ended after $elapsed ms, before 5 s"
  else
    kt_fail "\"$args\": still running 16 s after the start"
  fi
done

# --- a host window in another process ---------------------------------------------------------------
# Runs the host at WIDTH x HEIGHT and the preview with HANDLE_FORM ("space" or "colon"); checks
# the child the preview made and that the preview ends soon after the host's window is gone.
preview_in_host() {
  local width="$1" height="$2" form="$3" want_w="$4" want_h="$5" out hwnd destroyed_ms
  out="$KT_TMP/host-$width-$height-$form.log"
  kt_spawn wine "$host_tool" "$width" "$height" 1500 >"$out" 2>&1
  local host_pid=$KT_LAST_PID
  kw_wait_line "$out" '^hwnd ' 30 || { kt_fail "host ${width}x$height: no window ($(cat "$out"))"; return; }
  hwnd="$(awk '/^hwnd /{print $2}' "$out")"
  if [ "$form" = colon ]; then kw_start_scr "/p:$hwnd"; else kw_start_scr /p "$hwnd"; fi
  if ! kw_wait_line "$out" '^destroyed' 40; then
    kt_fail "host ${width}x$height: $(tr '\n' ' ' <"$out")"
    return
  fi
  destroyed_ms=$(kt_now_ms)
  kt_log "host ${width}x$height, /p $form: $(grep -E '^(client|child|children)' "$out" | tr '\n' ' ')"
  grep -qx "child $want_w $want_h child foreign" "$out" ||
    kt_fail "host ${width}x$height: expected a visible WS_CHILD of ${want_w}x$want_h made by the preview's process"
  grep -qx 'children 1' "$out" || kt_fail "host ${width}x$height: expected exactly one child window"
  kt_expect_exit_zero "$KT_APP_PID" "preview in a ${width}x$height host, once the host's window is destroyed" \
    "$destroyed_ms" 5
  kt_wait_exit "$host_pid" 10 || kt_fail "the host tool did not end"
}

preview_in_host 320 240 space 320 240
preview_in_host 152 112 colon 152 112
# A client narrower than 50 pixels still gets a 50-pixel-wide display (and child).
preview_in_host 10 300 colon 50 300

# --- the handle of a window that no longer exists ---------------------------------------------------
out="$KT_TMP/gone.log"
wine "$host_tool" --gone >"$out" 2>&1
hwnd="$(awk '/^hwnd /{print $2}' "$out")"
if [ -z "$hwnd" ]; then
  kt_fail "the host tool gave no handle: $(cat "$out")"
else
  started=$(kt_now_ms)
  kw_start_scr "/p:$hwnd"
  kt_expect_exit_zero "$KT_APP_PID" "preview of a destroyed window" "$started" 5
fi

kt_finish
