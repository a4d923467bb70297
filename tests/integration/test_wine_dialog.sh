#!/usr/bin/env bash
# "kaleidra.scr /c" under Wine: the native settings dialog, 400 x 200 inside its frame, centred,
# with its texts, and every way a user ends it (the OK button clicked, Enter, Escape, the window
# closed as from its title bar) ends the program with status 0.
source "$KALEIDRA_SOURCE_DIR/tests/integration/lib.sh"
source "$KALEIDRA_SOURCE_DIR/tests/tools/win32/wine_lib.sh"
kt_init
kw_init
kt_start_xvfb 1024x768
kw_start_wine

TITLE="Kaleidra Screensaver Settings"
host_tool="$(kw_tool win32_host.exe)"

# Starts the dialog with SWITCH and waits for it: KT_WINDOW is its X window, $KT_TMP/find.log
# what Win32 says of it and its controls.
open_dialog() {
  kw_start_scr "$@"
  if ! kt_wait_window "$TITLE" 30; then
    kt_fail "\"$*\": no window titled \"$TITLE\""
    return 1
  fi
  local tries=0
  until wine "$host_tool" --find "$TITLE" >"$KT_TMP/find.log" 2>&1 && grep -q '^control Button' "$KT_TMP/find.log"; do
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || { kt_fail "\"$*\": the dialog's controls never appeared: $(cat "$KT_TMP/find.log")"; return 1; }
    sleep 0.1
  done
  # Until it is drawn a click or a key could land on nothing.
  sleep 0.5
}

# --- appearance, and the OK button clicked ----------------------------------------------------------
if open_dialog /c; then
  # Wine draws the frame itself here, so the X window is the whole frame and Win32 tells where
  # the client area lies.
  read -r fx fy fw fh < <(kt_geometry "$KT_WINDOW")
  read -r _ wx wy ww wh < <(grep '^window ' "$KT_TMP/find.log")
  kt_log "frame at $fx,$fy, ${fw}x$fh; client area at $wx,$wy, ${ww}x$wh"
  [ "$ww" = 400 ] && [ "$wh" = 200 ] || kt_fail "the dialog is ${ww}x$wh inside its frame, expected 400x200"
  # The whole frame is centred on the 1024 x 768 screen: floor(1024 / 2) - floor(fw / 2).
  [ "$fx" -eq $((512 - fw / 2)) ] && [ "$fy" -eq $((384 - fh / 2)) ] ||
    kt_fail "the frame is at +$fx+$fy, expected +$((512 - fw / 2))+$((384 - fh / 2))"
  sed "s/^/[$KT_NAME] win32: /" "$KT_TMP/find.log"
  grep -q '^control Static .* Kaleidra Screensaver$' "$KT_TMP/find.log" || kt_fail "no heading"
  grep -q '^control Static .* This screensaver displays a beautiful 3D prism||with magical particle effects\.$' \
    "$KT_TMP/find.log" || kt_fail "no description label"
  grep -q '^control Static .* No configuration options available\.||Enjoy the mesmerizing visuals!$' \
    "$KT_TMP/find.log" || kt_fail "no 'nothing to configure' label"

  # The picture: the dialog's face colour in its corners, dark text in the heading's box and
  # the OK button's face in the middle of the button.
  import -window root "$KT_TMP/dialog.png" 2>/dev/null && kt_log "screenshot: $KT_TMP/dialog.png"
  face="$(kt_pixel $((wx + 3)) $((wy + 3)))"
  [ "$(kt_pixel $((wx + ww - 4)) $((wy + wh - 4)))" = "$face" ] || kt_fail "the dialog's corners differ in colour"
  read -r _ _ hx hy hw hh _ < <(grep '^control Static .* Kaleidra Screensaver$' "$KT_TMP/find.log")
  dark=0
  for ((x = hx; x < hx + hw; x += 2)); do
    read -r r g b < <(kt_pixel "$x" $((hy + hh / 2)))
    [ $((r + g + b)) -lt 200 ] && dark=$((dark + 1))
  done
  kt_log "heading: $dark dark pixels across its middle; dialog face ($face)"
  [ "$dark" -ge 10 ] || kt_fail "the heading's text is not drawn"

  read -r _ _ bx by bw bh _ < <(grep '^control Button' "$KT_TMP/find.log")
  [ $((2 * bx + bw)) -ge $((2 * wx + ww - 2)) ] && [ $((2 * bx + bw)) -le $((2 * wx + ww + 2)) ] ||
    kt_fail "the OK button is not centred"
  [ $((by + bh)) -le $((wy + wh)) ] || kt_fail "the OK button is cut off"
  xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
  kt_expect_exit_zero "$KT_APP_PID" "OK clicked" "$(kt_now_ms)" 5
fi

# --- the keyboard ---------------------------------------------------------------------------------------
for key in Return Escape; do
  case "$key" in
    Return) switch="/c:123" ;;  # the rest of the switch is not used
    *) switch="/C" ;;
  esac
  if open_dialog "$switch"; then
    # The key goes to the window with the focus, as a user's would.
    xdotool windowfocus --sync "$KT_WINDOW" 2>/dev/null || true
    xdotool key "$key"
    kt_expect_exit_zero "$KT_APP_PID" "\"$switch\", $key pressed" "$(kt_now_ms)" 5
  fi
done

# --- closed like from its title bar -----------------------------------------------------------------
if open_dialog /config; then
  kt_close_window "$KT_WINDOW"
  kt_expect_exit_zero "$KT_APP_PID" "\"/config\", window closed" "$(kt_now_ms)" 5
fi

kt_finish
