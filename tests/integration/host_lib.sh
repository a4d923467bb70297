# Helpers of the preview and dialog tests, on top of lib.sh (source that first).
#
# A test host is tests/tools/preview_host driven through a pipe: kh_start_host NAME W H makes
# one and sets KH_ID[NAME] to its window id; kh_host NAME COMMAND sends a command and prints the
# reply line.

declare -A KH_ID=() KH_FD=() KH_OUT=()

# Starts a test host window of WIDTH x HEIGHT (background RRGGBB, default magenta) named NAME.
kh_start_host() {
  local name="$1" width="$2" height="$3" background="${4:-ff00ff}"
  local fifo="$KT_TMP/host-$name.in" out="$KT_TMP/host-$name.out" fd
  mkfifo "$fifo"
  : >"$out"
  # Opened for reading and writing, the pipe has a writer at once, so the host's open of it for
  # reading does not block.
  exec {fd}<>"$fifo"
  # Not through kt_spawn: a background command without a redirection of its own reads
  # /dev/null in a script, whatever the function call around it redirected.
  "$KALEIDRA_TOOLS/preview_host" host "$width" "$height" "$background" <"$fifo" >"$out" 2>&1 &
  KT_PIDS+=("$!")
  KH_FD[$name]=$fd
  KH_OUT[$name]=$out
  local deadline=$(($(kt_now_ms) + 20000))
  while [ "$(kt_now_ms)" -lt "$deadline" ]; do
    if grep -q '^id ' "$out"; then
      KH_ID[$name]="$(awk '/^id /{print $2; exit}' "$out")"
      return 0
    fi
    sleep 0.01
  done
  cat "$out" >&2
  kt_die "test host $name did not start"
}

# Sends COMMAND to host NAME and prints its one-line reply (empty after 10 s without one).
kh_host() {
  local name="$1" command="$2" out="${KH_OUT[$1]}" before
  before="$(wc -l <"$out")"
  echo "$command" >&"${KH_FD[$name]}"
  for _ in $(seq 1 1000); do
    if [ "$(wc -l <"$out")" -gt "$before" ]; then
      sed -n "$((before + 1))p" "$out"
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# Waits up to TIMEOUT seconds until host NAME's pixels are all BACKGROUND (8, 12, 24).
kh_wait_background() {
  local name="$1" timeout="${2:-10}" deadline
  deadline=$(($(kt_now_ms) + timeout * 1000))
  while :; do
    case "$(kh_host "$name" colours)" in
      "colours 1 8,12,24="*) return 0 ;;
    esac
    [ "$(kt_now_ms)" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# Expects host NAME to show nothing but BACKGROUND right now; LABEL says when.
kh_expect_background() {
  local name="$1" label="$2" reply
  reply="$(kh_host "$name" colours)"
  case "$reply" in
    "colours 1 8,12,24="*) return 0 ;;
  esac
  kt_fail "$label: the host window shows $reply, expected only 8,12,24"
  return 1
}

# Starts openbox with a configuration that places new windows by its smart policy and does not
# centre them, so a centred dialog proves the program centred itself. Waits until it manages the
# screen.
kh_start_openbox() {
  local rc="$KT_TMP/openbox-rc.xml"
  cat >"$rc" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement>
    <policy>Smart</policy>
    <center>no</center>
    <monitor>Primary</monitor>
  </placement>
  <focus>
    <focusNew>yes</focusNew>
  </focus>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse/>
</openbox_config>
EOF
  kt_spawn openbox --config-file "$rc" --sm-disable
  KH_OPENBOX_PID=$KT_LAST_PID
  for _ in $(seq 1 500); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
    sleep 0.02
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || kt_die "openbox did not start"
  # It announces itself before it handles map requests, and drops those that come too early: a
  # window it has framed shows that it is ready.
  kh_start_host openbox-probe 10 10
  local deadline=$(($(kt_now_ms) + 20000)) parent
  while :; do
    parent="$(xwininfo -children -id "${KH_ID[openbox-probe]}" 2>/dev/null | awk '/Parent window id/{print $4}')"
    [ -n "$parent" ] && [ "$parent" != "$(xwininfo -root | awk '/Window id/{print $4; exit}')" ] && break
    [ "$(kt_now_ms)" -ge "$deadline" ] && kt_die "openbox never framed a window"
    sleep 0.02
  done
  kh_host openbox-probe quit >/dev/null
}

# Ends openbox before the X server goes, so it leaves quietly.
kh_stop_openbox() {
  [ -n "${KH_OPENBOX_PID:-}" ] || return 0
  kill -TERM "$KH_OPENBOX_PID" 2>/dev/null
  kt_wait_exit "$KH_OPENBOX_PID" 5 || kill -KILL "$KH_OPENBOX_PID" 2>/dev/null
  KH_OPENBOX_PID=""
}

# CPU time (user + system, in clock ticks) PID has used so far.
kh_cpu_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  awk '{ print $12 + $13 }' <<<"$stat"
}

# Where the results of a test worth looking at go (screenshots): inside the build tree.
kh_artifacts() {
  local dir="${KALEIDRA_BUILD_DIR:-$KT_TMP}/artifacts"
  mkdir -p "$dir"
  echo "$dir"
}
