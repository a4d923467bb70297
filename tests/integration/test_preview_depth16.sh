#!/usr/bin/env bash
# The preview on a 16-bit screen: what the program presents and what the server paints on its
# own when the window is uncovered are the same single colour, BACKGROUND as near as 5-6-5 bits
# hold it.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/host_lib.sh"
kt_init
kt_start_xvfb 640x480 16

# "colours 1 r,g,b=count" with each channel within 4 of (8, 12, 24).
near_background() {
  local reply="$1" rgb r g b
  case "$reply" in "colours 1 "*) ;; *) return 1 ;; esac
  rgb="${reply#colours 1 }"
  rgb="${rgb%%=*}"
  IFS=, read -r r g b <<<"$rgb"
  [ $((r > 8 ? r - 8 : 8 - r)) -le 4 ] && [ $((g > 12 ? g - 12 : 12 - g)) -le 4 ] && [ $((b > 24 ? b - 24 : 24 - b)) -le 4 ]
}

kh_start_host h 152 112
kt_start_app "/p:${KH_ID[h]}"
app=$KT_APP_PID
deadline=$(($(kt_now_ms) + 10000))
until near_background "$(kh_host h colours)"; do
  [ "$(kt_now_ms)" -ge "$deadline" ] && { kt_fail "never painted: $(kh_host h colours)"; break; }
  sleep 0.05
done
painted="$(kh_host h colours)"
kt_log "painted: $painted"
kh_host h cover >/dev/null
uncovered="$(kh_host h colours)"
[ "$uncovered" = "$painted" ] || kt_fail "uncovered it shows '$uncovered', painted it showed '$painted'"
destroy_ms=$(kt_now_ms)
kh_host h destroy >/dev/null
kt_expect_exit_zero "$app" "host destroyed" "$destroy_ms" 5

kt_finish
