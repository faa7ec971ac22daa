#!/usr/bin/env bash
# Black-box test of Tarnel.exe under Wine, headless, in a fresh prefix: start,
# data.db at schema 5, the UDP port, no taskbar button, a refused second
# instance, the end of the session storing the buffer with exit code 0, and, in
# a second run always on top, a contact from Linux stored, uploaded to the local
# live server (the Linux build's corvela-localserver) and deleted on its
# acknowledgement. Every step has a deadline.
# Needs build-win/ (tools/build-windows.sh with tests) and build/ with
# corvela-localserver and corvela-send. Binds the client's fixed ports: run it
# under `flock /tmp/corvela-ports.lock`.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/lib.sh
root=$PWD
win=$root/build-win
linux=$root/build
work=$(mktemp -d /tmp/corvela-wine.XXXXXX)
app=$work/app
server_pid=""

export WINEPREFIX=$work/prefix
source tools/windows/wine-env.sh

finish() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true # this prefix's server only
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT # a deadline from outside still cleans up

source tools/windows/test-steps.sh
# A Windows program with a deadline; its output goes to $work/NAME.out/.err.
run() { local name=$1 seconds=$2; shift 2; timeout -k 5 "$seconds" "$@" >"$work/$name.out" 2>"$work/$name.err"; }
start_client() { CORVELA_LIVE_HOST=127.0.0.1 run "$1" 300 wine "$app/Tarnel.exe" & }
logs_with() { [ "$(sql "$app/data.db" "SELECT COUNT(*) FROM logs WHERE [from]='$1'" 2>/dev/null)" = "$2" ]; }
probe() { timeout -k 5 60 wine "$app/window_probe.exe" "$@"; }

# The application folder as a user gets it, with the probe beside it.
bash tools/windows/app-folder.sh "$win" "$app"
cp "$win/tests/windows/window_probe.exe" "$app/"

timeout 120 bash tools/windows/wine-prefix.sh "$WINEPREFIX"

"$linux/tools/corvela-localserver" --data-dir "$work/server" --account W1WIN:wine-password \
  >"$work/server.out" 2>&1 &
server_pid=$!
wait_for_line 30 "$work/server.out" 'Start the client with' || fail "the local server did not start"
hash=$(sql "$work/server/localserver.db" "SELECT hash FROM accounts WHERE callsign='W1WIN'")

# First start: the database, the UDP port, the taskbar.
start_client first
first=$!
wait_until 60 udp_bound || fail "Tarnel.exe did not bind UDP 12060"
pass "Tarnel.exe started and bound UDP 12060"
[ "$(sql "$app/data.db" 'SELECT number FROM version')" = 5 ] || fail "data.db is not at schema 5"
pass "data.db beside Tarnel.exe at schema 5"
probe taskbar >"$work/taskbar.out" || fail "the main window has a taskbar button"
pass "no taskbar button: $(cat "$work/taskbar.out")"

# A second start in the same session shows the message and ends once it is
# closed (here from outside, as the user's OK would).
run second 60 wine "$app/Tarnel.exe" &
second=$!
probe close "Corvela Client" || fail "the second instance showed no message box"
wait_exit 30 $second
[ "$status" = 0 ] && grep -q 'Corvela Client is already running.' "$work/second.err" ||
  fail "second instance: exit $status"
kill -0 $first 2>/dev/null || fail "the first instance ended with the second"
pass "second instance says \"Corvela Client is already running.\" and ends with 0"

# The end of the session (WM_QUERYENDSESSION, WM_ENDSESSION) right after a
# contact arrives, before the next drain: the contact is stored, exit code 0.
send_contact N0NE K2XYZ
timeout 60 wineboot -e >/dev/null 2>&1 || true
wait_exit 30 $first
[ "$status" = 0 ] || fail "session end: exit code $status"
logs_with N0NE 1 || fail "the buffered contact was not stored at the end of the session"
pass "session end stored the buffered contact and exited with 0"

# Second run with a login and always on top: a contact goes to the server and
# is deleted on its acknowledgement.
sql "$app/data.db" "INSERT INTO profiles (callsign, hash) VALUES ('W1WIN', '$hash'); UPDATE config SET AlwaysOnTop='Y'"
start_client run
client=$!
wait_until 60 udp_bound || fail "the second run did not bind UDP 12060"
probe taskbar topmost >"$work/taskbar.out" || fail "always on top: taskbar button or not on top"
pass "always on top, still no taskbar button: $(cat "$work/taskbar.out")"
send_contact W1WIN K1ABC
server_has() { [ "$(sql "$work/server/localserver.db" "SELECT COUNT(*) FROM contacts WHERE [to]='K1ABC'" 2>/dev/null)" = 1 ]; }
wait_until 60 server_has || fail "the contact did not reach the local server"
pass "contact from Linux stored and uploaded to the local server"
wait_until 30 logs_with W1WIN 0 || fail "the uploaded contact was not deleted"
wait_for_line 10 "$work/run.out" 'Contact confirmed! (W1WIN x K1ABC)' || fail "no confirmation line"
pass "acknowledged contact deleted from data.db"
timeout 60 wineboot -e >/dev/null 2>&1 || true
wait_exit 30 $client
[ "$status" = 0 ] || fail "session end of the second run: exit code $status"
pass "second run ended with the session, exit code 0"
