#!/usr/bin/env bash
# Builds the client in Release, starts the local server (live server and web
# login API on 127.0.0.1) with one demo account, and starts the client pointed
# at it. Ctrl+C, or leaving the client, stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh

bash tools/install-deps.sh
configure_project build -DCMAKE_BUILD_TYPE=Release
# Only what the demo runs: the client, the local server and the sender.
build_targets build Tarnel corvela-localserver corvela-send

demo_dir="$PWD/build/demo"
server_log="$demo_dir/localserver.log"
mkdir -p "$demo_dir"
local_server_pid=""
client_pid=""

stop_demo() {
  trap - EXIT INT TERM
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  if [ -n "$local_server_pid" ] && kill -0 "$local_server_pid" 2>/dev/null; then
    kill -TERM "$local_server_pid" 2>/dev/null || true
    wait "$local_server_pid" 2>/dev/null || true
  fi
  echo "Demo stopped. Server log: $server_log"
}
trap stop_demo EXIT INT TERM

: >"$server_log"
start_local_server build "$server_log" --data-dir "$demo_dir" --account DEMO1:demo-password
tail --pid="$local_server_pid" -n +1 -f "$server_log" | sed -u 's/^/[localserver] /' &

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: the client runs headless (activity log on stdout)."
fi
CORVELA_LIVE_HOST=127.0.0.1 \
CORVELA_WEB_BASE=https://localhost:8443 \
CORVELA_CA_FILE="$demo_dir/tls/ca.pem" \
  ./build/Tarnel &
client_pid=$!

cat <<'TEXT'

Corvela demo is running.
  Log in:   in the client open Profiles -> "Add login", callsign DEMO1, password demo-password.
            Headless, do what the login dialog does, from the project root in another shell:
              hash=$(curl -sS --cacert build/demo/tls/ca.pem --data-urlencode callsign=DEMO1 \
                       --data-urlencode password=demo-password https://localhost:8443/api/login.json |
                     sed -n 's/.*"hash":"\([0-9a-f]*\)".*/\1/p')
              sqlite3 build/data.db ".parameter init" ".parameter set :HASH '$hash'" \
                "REPLACE INTO [profiles] ([callsign],[hash]) VALUES ('DEMO1',:HASH)"
  Contact:  this terminal shows the client's and the server's lines, so open a SECOND terminal,
            go to the project root and play a logging program with the sender tool:
              build/corvela-send --format xml --mycall DEMO1 --call W9XYZ --band 20m --mode CW
            It prints what it sent ("sent xml contact DEMO1 x W9XYZ (20m, CW) to 127.0.0.1:12060 ...").
            Within a few seconds this terminal shows "QSO DEMO1 x W9XYZ ..." from the server and
            "Contact confirmed! (DEMO1 x W9XYZ) ..." from the client.
  Stop:     Ctrl+C here (stops the client and the server).

TEXT
wait "$client_pid" || true
