#!/usr/bin/env bash
# "/p" with a live host window: the program paints the host's window in the background colour
# and nothing else, keeps it so while it is covered and uncovered, and ends promptly with status 0
# once the host destroys its window. A host too narrow gets a display 50 pixels wide inside it;
# the id of a window that is already gone ends the mode at once.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/host_lib.sh"
kt_init
kt_start_xvfb 640x480

# Paints, stays painted, and ends once the host is gone. ARGS are the command line, with ID
# standing for the host's window id; SIZE is the host's, WANT_CHILD the display's.
check_preview() {
  local label="$1" size="$2" want_child="$3"
  shift 3
  local host="h$RANDOM" args=() arg reply destroyed_us ended_us
  kh_start_host "$host" "${size%x*}" "${size#*x}"
  for arg in "$@"; do args+=("${arg//ID/${KH_ID[$host]}}"); done
  kt_start_app "${args[@]}"
  local app=$KT_APP_PID

  kh_wait_background "$host" 10 || kt_fail "$label: the host window never showed the background: $(kh_host "$host" colours)"
  reply="$(kh_host "$host" children)"
  [ "$reply" = "children 1 $want_child+0+0 mapped" ] ||
    kt_fail "$label: display inside the host is '$reply', expected one $want_child child"
  # Over a second and across a cover and uncover, only ever the background.
  for _ in 1 2 3 4 5; do
    kh_expect_background "$host" "$label, while waiting" || break
    sleep 0.2
  done
  [ "$(kh_host "$host" cover)" = covered ] || kt_fail "$label: could not cover the host"
  kh_expect_background "$host" "$label, after being uncovered"
  kt_expect_running "$app" "$label, host still there"
  if [ -n "${measure_cpu:-}" ]; then
    local before after
    before="$(kh_cpu_ticks "$app")"
    sleep 2
    after="$(kh_cpu_ticks "$app")"
    kt_log "$label: waiting costs $(((after - before) * 100 / $(getconf CLK_TCK) / 2))% of a core ($((after - before)) ticks in 2 s)"
  fi

  reply="$(kh_host "$host" destroy)"
  destroyed_us="${reply#destroyed }"
  if ! kt_wait_exit "$app" 5; then
    kt_fail "$label: still running 5 s after the host destroyed its window"
    return
  fi
  ended_us="$((KT_EXIT_MS * 1000))"
  kt_log "$label: ended with status $KT_EXIT_STATUS, $(((ended_us - destroyed_us) / 1000)) ms after the host destroyed its window"
  [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "$label: exit status $KT_EXIT_STATUS, expected 0"
  # A second is thirty checks; the figure above is the real latency.
  [ $((ended_us - destroyed_us)) -lt 1000000 ] || kt_fail "$label: took over a second to notice the window had gone"
  kh_host "$host" quit >/dev/null
}

measure_cpu=1 check_preview "/p:ID" 152x112 152x112 "/p:ID"
check_preview "/p ID" 152x112 152x112 /p ID
check_preview "/P:ID, host 10 x 300" 10x300 50x300 "/P:ID"
check_preview "/p:00ID, host 30 x 20" 30x20 50x50 "/p:00ID"

# The id of a window that no longer exists: ends at once, status 0, and opens no window.
kh_start_host gone 152 112
gone_id="${KH_ID[gone]}"
kh_host gone destroy >/dev/null
watch_out="$KT_TMP/watch-gone.out"
kt_spawn "$KALEIDRA_TOOLS/preview_host" watch 3 >"$watch_out"
watcher=$KT_LAST_PID
for _ in $(seq 1 200); do grep -q watching "$watch_out" && break; sleep 0.01; done
start_ms=$(kt_now_ms)
kt_start_app "/p:$gone_id"
kt_expect_exit_zero "$KT_APP_PID" "/p with the id of a destroyed window" "$start_ms" 5
elapsed=$(($(kt_now_ms) - start_ms))
[ "$elapsed" -lt 2000 ] || kt_fail "a destroyed window's id kept the program $elapsed ms; it should end at once"
kt_wait_exit "$watcher" 10
[ "$(tail -n1 "$watch_out")" = "created 0" ] ||
  kt_fail "a destroyed window's id made windows: $(tail -n1 "$watch_out")"

# No X server at all: nothing to draw in, and still a normal end.
start_ms=$(kt_now_ms)
DISPLAY= kt_start_app "/p:${KH_ID[gone]}"
kt_expect_exit_zero "$KT_APP_PID" "/p without a display" "$start_ms" 5

kt_finish
