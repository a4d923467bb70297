#!/usr/bin/env bash
# The Debian package: made with CPack from the Release build, installed with dpkg, the program
# run from its installed path under Xvfb (its window opens, the scene is drawn, a close request
# ends it with status 0), then removed again, leaving none of its files. Needs root and dpkg;
# skipped without them, and when a kaleidra package is installed already (it is not ours to
# remove).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KALEIDRA_BUILD_DIR:-$root/build/release}"
export KALEIDRA_SOURCE_DIR="${KALEIDRA_SOURCE_DIR:-$root}" KALEIDRA_BUILD_DIR="$build"
export KALEIDRA_TOOLS="$build/tools" KALEIDRA_BIN=/usr/bin/kaleidra

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || ! command -v cpack >/dev/null; then
  echo "[desktop-deb] skipped: installing a package needs root, dpkg and cpack"
  exit 0
fi
if [ "$(dpkg-query -W -f='${Status}' kaleidra 2>/dev/null)" = "install ok installed" ]; then
  echo "[desktop-deb] skipped: a kaleidra package is installed already"
  exit 0
fi
[ -f "$build/CPackConfig.cmake" ] || { echo "[desktop-deb] FAIL: no CPack configuration in $build" >&2; exit 1; }

source "$root/tests/integration/lib.sh"
KT_NAME=desktop-deb
kt_init
installed=0
remove_package() {
  if [ "$installed" = 1 ]; then dpkg -r kaleidra >/dev/null 2>&1; fi
  installed=0
}
trap 'remove_package; kt_cleanup' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$KT_TMP/package" >"$KT_TMP/cpack.log" 2>&1 ||
  { cat "$KT_TMP/cpack.log" >&2; kt_die "cpack failed"; }
deb="$(ls "$KT_TMP"/package/kaleidra_*.deb 2>/dev/null | head -n1)"
[ -f "$deb" ] || kt_die "cpack made no .deb"
kt_log "made $(basename "$deb"), $(stat -c %s "$deb") bytes"
[ "$(dpkg-deb -f "$deb" Package)" = kaleidra ] || kt_fail "the package is not named kaleidra"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || kt_fail "the package does not depend on SDL2: $(dpkg-deb -f "$deb" Depends)"
want="./usr/bin/kaleidra
./usr/share/man/man6/kaleidra.6.gz
./usr/share/xscreensaver/config/kaleidra.xml"
files="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)"
[ "$files" = "$want" ] || kt_fail "the package holds:"$'\n'"$files"

dpkg -i "$deb" >"$KT_TMP/dpkg.log" 2>&1 || { cat "$KT_TMP/dpkg.log" >&2; kt_die "dpkg -i failed"; }
installed=1
[ "$(dpkg-query -W -f='${Status}' kaleidra)" = "install ok installed" ] || kt_fail "dpkg does not list kaleidra as installed"
[ "$(command -v kaleidra)" = /usr/bin/kaleidra ] || kt_fail "kaleidra is not on the PATH at /usr/bin/kaleidra"
[ "$(man -w kaleidra 2>/dev/null)" = /usr/share/man/man6/kaleidra.6.gz ] || kt_fail "man does not find the page: $(man -w kaleidra 2>&1)"

kt_start_xvfb 1024x768
kt_start_app /s
app=$KT_APP_PID
if kt_wait_window "Kaleidra Screensaver" 10; then
  kt_wait_drawing 10 512,384 640,480 384,288 || kt_fail "the installed program draws nothing"
  close_ms=$(kt_now_ms)
  for _ in $(seq 1 50); do kt_close_window "$KT_WINDOW" 2>/dev/null && break; sleep 0.02; done
  kt_expect_exit_zero "$app" "installed program, close request" "$close_ms" 5
else
  kt_fail "the installed program opened no window"
fi

# xscreensaver's settings app reads the installed configuration, lists Kaleidra and, with it
# selected, runs "kaleidra --window-id 0x..." in its preview pane. xscreensaver refuses to run
# hacks as root, so all of it runs as nobody.
if command -v xscreensaver-settings >/dev/null && id nobody >/dev/null 2>&1; then
  chmod 755 "$KT_TMP"
  home="$KT_TMP/home"
  mkdir -p "$home"
  printf 'mode:\tone\nselected:\t0\nlock:\tFalse\nsplash:\tFalse\nprograms:\tkaleidra --root \\n\n' >"$home/.xscreensaver"
  chown -R nobody:nogroup "$home"
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$home" DBUS_SESSION_BUS_ADDRESS=disabled:)
  kt_spawn "${as_nobody[@]}" xscreensaver -no-splash >"$KT_TMP/xscreensaver.log" 2>&1
  kt_spawn "${as_nobody[@]}" xscreensaver-settings >"$KT_TMP/settings.log" 2>&1
  settings=$KT_LAST_PID
  hack=""
  for _ in $(seq 1 300); do
    hack="$(pgrep -u nobody -f '^kaleidra --window-id 0x' | head -n1)"
    [ -n "$hack" ] && break
    sleep 0.05
  done
  if [ -z "$hack" ]; then
    kt_fail "the settings app did not start the hack in its preview"
    cat "$KT_TMP/settings.log" >&2
  else
    # The pane is the window the settings app named on the command line: only its part of
    # the screen counts (the app around it is white and grey).
    pane="$(tr '\0' ' ' <"/proc/$hack/cmdline" | awk '{print $3}')"
    read -r px py pw ph <<<"$(kt_geometry "$pane")"
    artifacts="$build/artifacts"
    mkdir -p "$artifacts"
    shot="$artifacts/xscreensaver-settings.png"
    ok=0
    for _ in $(seq 1 40); do
      sleep 0.25
      import -window root "$shot" 2>/dev/null || continue
      hist="$(convert "$shot" -crop "${pw}x${ph}+${px}+${py}" +repage -format %c histogram:info:- 2>/dev/null)"
      background="$(awk '/ #080C18 /{sub(":", "", $1); print $1}' <<<"$hist")"
      white="$(awk '/ #FFFFFF /{sub(":", "", $1); print $1}' <<<"$hist")"
      colours="$(wc -l <<<"$hist")"
      if [ "${background:-0}" -gt $((pw * ph / 2)) ] && [ "${white:-0}" -ge 5 ] && [ "$colours" -ge 30 ]; then
        ok=1
        break
      fi
    done
    kt_log "settings app: preview pid $hack in pane $pane (${pw}x${ph}+${px}+${py}): ${background:-0} background pixels, ${white:-0} white, $colours colours ($shot)"
    [ "$ok" = 1 ] || kt_fail "the settings app's preview does not show the scene"
    grep -i 'kaleidra' "$KT_TMP/settings.log" && kt_fail "the settings app complains about kaleidra"
    # The settings app goes, and with it its window: the preview must end by itself.
    kill -TERM "$settings"
    for _ in $(seq 1 250); do kill -0 "$hack" 2>/dev/null || break; sleep 0.02; done
    kill -0 "$hack" 2>/dev/null && kt_fail "the preview still runs 5 s after the settings app went"
  fi
fi

dpkg -r kaleidra >"$KT_TMP/dpkg.log" 2>&1 || { cat "$KT_TMP/dpkg.log" >&2; kt_fail "dpkg -r failed"; }
installed=0
status="$(dpkg-query -W -f='${Status}' kaleidra 2>/dev/null)"
case "$status" in
  "" | "unknown ok not-installed" | "deinstall ok not-installed") ;;
  *) kt_fail "after dpkg -r the package is '$status'" ;;
esac
for f in $want; do
  [ ! -e "${f#.}" ] || kt_fail "${f#.} is still there after dpkg -r"
done
kt_log "installed, ran and removed cleanly"

kt_finish
