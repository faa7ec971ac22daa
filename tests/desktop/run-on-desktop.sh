#!/usr/bin/env bash
# Runs one test program on a private X server with a window manager (openbox);
# the test starts and stops the tray itself (CORVELA_TRAY_COMMAND). Exits 77,
# which CTest counts as skipped, only when one of the programs is missing.
set -uo pipefail
source "$(dirname "$0")/../../tools/lib.sh"
test_program="$1"
shift

tray=""
if command -v trayer >/dev/null; then
  tray="trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 --SetDockType true"
elif command -v stalonetray >/dev/null; then
  tray="stalonetray --geometry 4x1-0-0 --icon-size 22 --kludges force_icons_size"
fi
missing=()
for program in Xvfb openbox xdotool xprop xwininfo; do
  command -v "$program" >/dev/null || missing+=("$program")
done
[ -n "$tray" ] || missing+=("trayer or stalonetray")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: the desktop tests need ${missing[*]} (tools/install-deps.sh installs them)"
  exit 77
fi

scratch="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd: the server picks a free display number and writes it once ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 10 grep -q '[0-9]' "$scratch/display"
display="$(tr -d '[:space:]' <"$scratch/display")"
if [ -z "$display" ]; then
  cat "$scratch/xvfb.log" >&2
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 10 window_manager_up

# libxkbcommon-x11 hands strndup() a buffer without a terminating zero, which
# ASan's strict string checks report; the X libraries are not ours to check.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
export CORVELA_TRAY_COMMAND="$tray"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$test_program" "$@"
