#!/usr/bin/env bash
# Runs inside Xvfb (tools/screenshots.sh): a window manager and a tray, the
# local server, the real client, contacts from the sender, then grabs of the
# client's windows with the window manager's frames into the folder OUT.
#
#   live.sh BUILD_DIR OUT
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bin="$1"
out="$2"
scratch="$(mktemp -d)"
local_server_pid=""
client_pid=""
desktop_pids=()
stop() {
  [ -z "$client_pid" ] || { kill -TERM "$client_pid" 2>/dev/null || true; wait "$client_pid" || true; }
  [ -z "$local_server_pid" ] || { kill -TERM "$local_server_pid" 2>/dev/null || true; wait "$local_server_pid" || true; }
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop EXIT

# Waits up to 30 s for a line of the file $1 that holds the text $2.
expect_line() {
  wait_for_line 30 "$1" "$2" && return 0
  cat "$1" >&2
  echo "No \"$2\" in $1 within 30 s" >&2
  return 1
}

openbox --sm-disable >/dev/null 2>&1 &
desktop_pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
desktop_pids+=($!)

start_local_server "$bin" "$scratch/server.log" --data-dir "$scratch/server" --dev-port 0 --web-port 0 \
  --account K1ABC:screenshot --refuse-call UA9XX:DUPE
hash="$(sed -n 's/^Account K1ABC hash //p' "$scratch/server.log")"

mkdir -p "$scratch/client" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cp "$bin/Tarnel" "$scratch/client/"
start_client() {
  CORVELA_LIVE_HOST=127.0.0.1 XDG_RUNTIME_DIR="$scratch/runtime" "$scratch/client/Tarnel" >"$scratch/client.log" 2>&1 &
  client_pid=$!
  expect_line "$scratch/client.log" "$1"
}
# A first run creates data.db; then the profile as the login dialog stores it
# after a successful web login (the hash is hex), and a roomier window as if
# the operator had resized it.
start_client 'Database successfully upgraded'
kill -TERM "$client_pid"
wait "$client_pid"
sqlite3 "$scratch/client/data.db" ".parameter init" \
  ".parameter set :CALLSIGN 'K1ABC'" ".parameter set :HASH '$hash'" \
  "REPLACE INTO [profiles] ([callsign],[hash]) VALUES (:CALLSIGN,:HASH)" \
  "UPDATE [config] SET [WindowPositionX]=40,[WindowPositionY]=40,[WindowSizeW]=900,[WindowSizeH]=520"
start_client 'Local database connection established'

send() { "$bin/corvela-send" --format xml --mycall K1ABC "$@" >/dev/null; }
send --call W9XYZ --band 20m --mode CW --snt 599 --rcv 599
send --call DL1AA --band 40m --mode SSB --snt 59 --rcv 57
send --call JA1ZZ --band 15m --mode CW --snt 599 --rcv 579
send --call UA9XX --band 160m --mode CW --snt 599 --rcv 599
send --call VK2AB --band 80m --mode SSB --snt 59 --rcv 59
expect_line "$scratch/client.log" 'Contact confirmed! (K1ABC x VK2AB)'
expect_line "$scratch/client.log" 'Server rejected QSO: DUPE'
sleep 1 # the last lines reach the window's log at its next repaint
window="$(xdotool search --onlyvisible --pid "$client_pid" --name '^Corvela Client v')"

active_window_named() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
active_window_is_not() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$1" ]; }
# Grabs the active window, with its frame, once its caption is $1.
grab() {
  wait_until 10 active_window_named "$1" || { echo "No active window \"$1\" within 10 s" >&2; return 1; }
  sleep 0.5 # the first paint
  import -frame -window "$(xdotool getactivewindow)" "$out/$2"
  echo "wrote $out/$2"
}
xdotool windowactivate --sync "$window"
grab "$(xdotool getwindowname "$window")" main-window-live.png
xdotool key alt+s
grab Settings settings-live.png
xdotool key Escape
xdotool windowactivate --sync "$window" key alt+p
grab Profiles profiles-live.png
# The login dialog has no frame and no caption of its own.
profiles_window="$(xdotool getactivewindow)"
xdotool key alt+a
wait_until 10 active_window_is_not "$profiles_window" || { echo "No login dialog within 10 s" >&2; exit 1; }
sleep 1 # the first paint
login="$(xdotool getactivewindow)"
import -window "$login" "$out/login-live.png"
echo "wrote $out/login-live.png"
# "Create account" where the desktop has no browser: the address to open by hand.
xdotool mousemove --window "$login" 270 452 click 1
sleep 1 # the address appears
import -window "$login" "$out/login-link-live.png"
echo "wrote $out/login-link-live.png"
xdotool key Escape
sleep 0.5
xdotool key Escape

# Contacts that wait for other reasons: a callsign without a login, and the
# login's callsign in other letters; then the contacts window.
send --call UA9XX --band 20m --mode CW --snt 599 --rcv 599
"$bin/corvela-send" --format xml --mycall DL1XYZ --call OH2BH --band 40m --mode CW --snt 599 --rcv 599 >/dev/null
"$bin/corvela-send" --format xml --mycall k1abc --call G4ABC --band 15m --mode SSB --snt 59 --rcv 59 >/dev/null
expect_line "$scratch/client.log" 'contact of DL1XYZ waits'
expect_line "$scratch/client.log" 'contact of k1abc waits'
xdotool windowactivate --sync "$window" key alt+c
grab "Waiting contacts" waiting-contacts.png
xdotool key Escape
sleep 0.5
# The window in the tray, then the live server refuses the stored login: the
# tray's notice.
xdotool windowactivate --sync "$window" key alt+F4
sqlite3 "$scratch/client/data.db" "UPDATE [profiles] SET [hash]='expired'"
expect_line "$scratch/client.log" 'Login JSON failed (K1ABC): AUTH_FAILED'
sleep 1 # the notice's first paint
notice=""
for candidate in $(xdotool search --onlyvisible --pid "$client_pid" --name '.*' 2>/dev/null); do
  width="$(xdotool getwindowgeometry "$candidate" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
  if [ "${width:-0}" -gt 200 ]; then notice="$candidate"; fi
done
import -window "${notice:?no notice window}" "$out/notice-login-refused.png"
echo "wrote $out/notice-login-refused.png"
