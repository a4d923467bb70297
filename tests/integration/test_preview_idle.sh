#!/usr/bin/env bash
# "/p" without a usable window handle idles about five seconds, ends with status 0 and opens
# no window. Among the handles: the negative of a live host's id, and that id plus 2^32, which
# an X id cut to 32 bits would turn into the host's own; the host must get nothing from either.
# The cases run side by side, so the whole test takes about five seconds.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/host_lib.sh"
kt_init
kt_start_xvfb 640x480

kh_start_host live 152 112
live="${KH_ID[live]}"

watch_out="$KT_TMP/watch.out"
kt_spawn "$KALEIDRA_TOOLS/preview_host" watch 8 >"$watch_out"
watcher=$KT_LAST_PID
for _ in $(seq 1 200); do grep -q watching "$watch_out" && break; sleep 0.01; done

labels=()
pids=()
start_ms=$(kt_now_ms)
run_case() {
  labels+=("$1")
  shift
  kt_start_app "$@"
  pids+=("$KT_APP_PID")
}
run_case "/p" /p
run_case "/p:" /p:
run_case "/p:0" /p:0
run_case "/p:-5" /p:-5
run_case "/p:abc" /p:abc
run_case "/p 30 digits" /p 123456789012345678901234567890
run_case "/p:-<live id>" "/p:-$live"
run_case "/p:<live id + 2^32>" "/p:$((live + 4294967296))"

for i in "${!pids[@]}"; do
  label="${labels[$i]}"
  if ! kt_wait_exit "${pids[$i]}" 30; then
    kt_fail "$label: still running after 30 s"
    continue
  fi
  elapsed=$((KT_EXIT_MS - start_ms))
  kt_log "$label: ended with status $KT_EXIT_STATUS after $elapsed ms"
  [ "$KT_EXIT_STATUS" -eq 0 ] || kt_fail "$label: exit status $KT_EXIT_STATUS, expected 0"
  # Five seconds at least; the upper bound only guards against an idle that never ends.
  [ "$elapsed" -ge 4900 ] || kt_fail "$label: idled only $elapsed ms, expected about 5000"
done

kt_wait_exit "$watcher" 20 || kt_fail "the window watcher did not finish"
[ "$(tail -n1 "$watch_out")" = "created 0" ] || kt_fail "an idling preview made windows: $(tail -n1 "$watch_out")"
reply="$(kh_host live children)"
[ "$reply" = "children 0" ] || kt_fail "the live host's window was touched: $reply"
case "$(kh_host live colours)" in
  "colours 1 255,0,255="*) ;;
  *) kt_fail "the live host's window changed: $(kh_host live colours)" ;;
esac

kt_finish
