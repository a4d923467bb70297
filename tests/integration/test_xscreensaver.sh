#!/usr/bin/env bash
# The real host: Debian's xscreensaver under Xvfb, with a private ~/.xscreensaver whose program
# list holds only "kaleidra --root". Activated, it runs the hack in its own window, and the
# screenshot shows the scene (background, particles, white outline) with no window of the
# program's own; deactivated, it ends the hack with SIGTERM and the hack exits with status 0.
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
kt_init
command -v xscreensaver >/dev/null || kt_skip "xscreensaver is not installed"
command -v convert >/dev/null || kt_skip "ImageMagick is not installed"
: "${KALEIDRA_BIN:?KALEIDRA_BIN is not set (run through ctest)}"

W=800
H=600
kt_start_xvfb ${W}x${H}

# xscreensaver refuses to launch hacks as root, so as root everything of it runs as nobody.
chmod 755 "$KT_TMP"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
home="$KT_TMP/home"
bin="$KT_TMP/bin"
status_dir="$KT_TMP/status"
mkdir -p "$home" "$bin" "$status_dir"

# The checkout may sit where nobody cannot reach (under /root): the user xscreensaver runs as
# gets a copy of the program under test.
program="$KALEIDRA_BIN"
if [ "${#as_user[@]}" -gt 0 ]; then
  program="$bin/kaleidra.bin"
  cp "$KALEIDRA_BIN" "$program"
  chmod 755 "$program"
fi

# "kaleidra" on the PATH is the program under test behind a thin wrapper: xscreensaver's own
# helper exits as soon as it has signalled the hack, so nothing else would see how the hack
# ended. The wrapper passes SIGTERM on and writes down the program's exit status.
cat >"$bin/kaleidra" <<WRAP
#!/bin/bash
"$program" "\$@" &
child=\$!
echo "\$child \$XSCREENSAVER_WINDOW \$*" >"$status_dir/started"
trap 'kill -TERM "\$child" 2>/dev/null; termed=1' TERM
termed=0
wait "\$child"
status=\$?
if [ "\$termed" = 1 ]; then wait "\$child"; status=\$?; fi
echo "\$status" >"$status_dir/status"
WRAP
chmod 755 "$bin/kaleidra"
cat >"$home/.xscreensaver" <<'CONF'
mode:		one
selected:	0
timeout:	0:30:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
grabDesktopImages: False
grabVideoFrames: False
chooseRandomImages: False
programs:	kaleidra --root \n
CONF
if [ "${#as_user[@]}" -gt 0 ]; then chown -R nobody:nogroup "$home" "$status_dir"; fi

xss() { "${as_user[@]}" env HOME="$home" PATH="$bin:$PATH" "$@"; }

kt_spawn xss xscreensaver -no-splash -verbose >"$KT_TMP/xscreensaver.log" 2>&1
for _ in $(seq 1 250); do
  xss xscreensaver-command -version >/dev/null 2>&1 && break
  sleep 0.04
done
xss xscreensaver-command -version >/dev/null 2>&1 || { cat "$KT_TMP/xscreensaver.log" >&2; kt_die "xscreensaver did not start"; }

xss xscreensaver-command -activate >/dev/null 2>&1 || kt_fail "xscreensaver-command -activate failed"
for _ in $(seq 1 500); do
  [ -s "$status_dir/started" ] && break
  sleep 0.02
done
if [ ! -s "$status_dir/started" ]; then
  cat "$KT_TMP/xscreensaver.log" >&2
  kt_die "xscreensaver never started the hack"
fi
read -r hack_pid hack_window hack_args <"$status_dir/started"
kt_log "xscreensaver started 'kaleidra $hack_args' (pid $hack_pid) on window $hack_window"
[ "$hack_args" = "--root" ] || kt_fail "the hack was started with '$hack_args', expected --root"

# The screenshot: mostly background, with particles in many colours and the prism's white
# outline. Waits until the loop has drawn a few seconds' worth.
# Kept inside the build tree, to be looked at.
artifacts="${KALEIDRA_BUILD_DIR:-$KT_TMP}/artifacts"
mkdir -p "$artifacts"
shot="$artifacts/xscreensaver.png"
ok=0
for _ in $(seq 1 40); do
  sleep 0.25
  import -window root "$shot" 2>/dev/null || continue
  hist="$(convert "$shot" -format %c histogram:info:- 2>/dev/null)"
  total=$((W * H))
  background="$(awk '/ #080C18 /{sub(":", "", $1); print $1}' <<<"$hist")"
  white="$(awk '/ #FFFFFF /{sub(":", "", $1); print $1}' <<<"$hist")"
  colours="$(wc -l <<<"$hist")"
  background=${background:-0}
  white=${white:-0}
  if [ "$background" -gt $((total / 2)) ] && [ "$white" -ge 20 ] && [ "$colours" -ge 50 ]; then
    ok=1
    break
  fi
done
kt_log "screenshot $shot: $background background pixels of $total, $white white, $colours colours"
[ "$ok" = 1 ] || kt_fail "the screenshot does not show the scene (background over half the screen, a white outline, particles)"
[ "$(xdotool search --name '^Kaleidra Screensaver$' 2>/dev/null | wc -l)" -eq 0 ] ||
  kt_fail "the hack opened a window of its own"
kt_running "$hack_pid" || kt_fail "the hack is no longer running"

deactivate_ms=$(kt_now_ms)
xss xscreensaver-command -deactivate >/dev/null 2>&1 || kt_fail "xscreensaver-command -deactivate failed"
for _ in $(seq 1 250); do
  [ -s "$status_dir/status" ] && break
  sleep 0.02
done
if [ -s "$status_dir/status" ]; then
  status="$(cat "$status_dir/status")"
  kt_log "deactivated: the hack ended with status $status, $(($(kt_now_ms) - deactivate_ms)) ms later"
  [ "$status" = 0 ] || kt_fail "the hack ended with status $status, expected 0"
else
  kt_fail "the hack still runs 5 s after the deactivation"
fi
if grep -Eiq 'crash|signal (6|11)|core dump|exited abnormally' "$KT_TMP/xscreensaver.log"; then
  grep -Ei 'crash|signal|core|abnormal' "$KT_TMP/xscreensaver.log" >&2
  kt_fail "xscreensaver reports a crash"
fi

kt_finish
