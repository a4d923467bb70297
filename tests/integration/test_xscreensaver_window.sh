#!/usr/bin/env bash
# XSCREENSAVER_WINDOW, with a stand-in for xscreensaver's window: when it names a window, the
# full-screen run ("--root", "--window-id 0x...", any switch) draws the scene inside that window
# at its size, opens no window of its own, and ends with status 0 on SIGTERM or when the window
# is destroyed. A value that is not a window id, or names no window, is ignored: the run opens
# its own full-screen window as usual.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/host_lib.sh"
kt_init
kt_start_xvfb 800x600

# Waits up to TIMEOUT seconds until host NAME shows the scene: mostly the background, with
# other colours (particles, textures, the white outline) in it.
wait_scene_in_host() {
  local name="$1" timeout="$2" deadline reply
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while :; do
    reply="$(kh_host "$name" colours)"
    case "$reply" in
      colours\ [0-9]*\ 8,12,24=*)
        # The count reads "64+" past the tool's limit.
        local count
        read -r _ count _ <<<"$reply"
        [ "${count%+}" -ge 8 ] && return 0 ;;
    esac
    [ "$(kt_now_ms)" -ge "$deadline" ] && { KT_LAST_REPLY="$reply"; return 1; }
    sleep 0.1
  done
}

own_window_count() { xdotool search --name '^Kaleidra Screensaver$' 2>/dev/null | wc -l; }

# Starts the run in a new 320 x 240 host window; VALUE_FORM is "hex" or "dec", ARGS the command
# line. Checks that it draws there and nowhere else; leaves KT_APP_PID and HOST set.
start_hosted() {
  local label="$1" form="$2"
  shift 2
  HOST="h$RANDOM"
  kh_start_host "$HOST" 320 240
  local id="${KH_ID[$HOST]}" value
  if [ "$form" = hex ]; then value="$(printf '0x%X' "$id")"; else value="$id"; fi
  XSCREENSAVER_WINDOW="$value" kt_start_app "$@"
  if ! wait_scene_in_host "$HOST" 15; then
    kt_fail "$label: no scene in the host's window: ${KT_LAST_REPLY:-}"
    return 1
  fi
  local children
  children="$(kh_host "$HOST" children)"
  [ "$children" = "children 1 320x240+0+0 mapped" ] ||
    kt_fail "$label: inside the host's window: '$children', expected one 320x240 child"
  [ "$(own_window_count)" -eq 0 ] || kt_fail "$label: opened a window of its own"
  kt_expect_running "$KT_APP_PID" "$label, drawing"
}

# SIGTERM, the way xscreensaver ends its hacks.
if start_hosted "--root, hex id, SIGTERM" hex --root; then
  # Several seconds in, so the grace time is long over and the run is in full swing.
  sleep 1
  term_ms=$(kt_now_ms)
  kill -TERM "$KT_APP_PID"
  kt_expect_exit_zero "$KT_APP_PID" "--root, SIGTERM" "$term_ms" 5
  # The host still has its window, and gets it back bare.
  reply="$(kh_host "$HOST" children)"
  [ "$reply" = "children 0" ] || kt_fail "--root, SIGTERM: the host's window was left with '$reply'"
  kh_host "$HOST" quit >/dev/null
fi

# The settings app's preview: "--window-id", decimal id this time; the host destroys its window.
if start_hosted "--window-id, decimal id, window destroyed" dec --window-id 0x1; then
  reply="$(kh_host "$HOST" destroy)"
  destroyed_ms=$((${reply#destroyed } / 1000))
  kt_expect_exit_zero "$KT_APP_PID" "--window-id, window destroyed" "$destroyed_ms" 5
  kh_host "$HOST" quit >/dev/null
fi

# Values that are no usable window: the plain run, with its own window, ended by a close request.
gone_host="g$RANDOM"
kh_start_host "$gone_host" 50 50
gone_id="$(printf '0x%x' "${KH_ID[$gone_host]}")"
kh_host "$gone_host" destroy >/dev/null
for value in "junk" "0x" "0" "-5" " $gone_id" "${gone_id}0000000" "$gone_id"; do
  label="XSCREENSAVER_WINDOW='$value'"
  XSCREENSAVER_WINDOW="$value" kt_start_app --root
  if ! kt_wait_window "Kaleidra Screensaver" 10; then
    kt_fail "$label: no window of its own"
    kill -TERM "$KT_APP_PID" 2>/dev/null
    kt_wait_exit "$KT_APP_PID" 5
    continue
  fi
  geometry="$(kt_geometry "$KT_WINDOW")"
  [ "$geometry" = "0 0 800 600" ] || kt_fail "$label: its window is $geometry, expected the whole screen"
  close_ms=$(kt_now_ms)
  for _ in $(seq 1 50); do kt_close_window "$KT_WINDOW" 2>/dev/null && break; sleep 0.02; done
  kt_expect_exit_zero "$KT_APP_PID" "$label, close request" "$close_ms" 5
done
kh_host "$gone_host" quit >/dev/null

kt_finish
