#!/usr/bin/env bash
# Soak run (not part of CI): the real client beside the local server for a
# long stretch of contest-like intake while the server plays faults and goes
# away now and then. Prints contacts sent, stored, delivered, refused and lost,
# the client's memory over time and its CPU use while idle.
#
#   bash tools/soak.sh [minutes, default 30] [contacts per second, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
minutes=${1:-30}
rate=${2:-1}
root=$PWD
build=$root/build-soak
if [ ! -x "$build/Tarnel" ] || [ ! -x "$build/tools/corvela-localserver" ]; then
  bash tools/install-deps.sh
  configure_project "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  build_targets "$build" Tarnel corvela-localserver corvela-send >/dev/null
fi

work=$(mktemp -d /tmp/corvela-soak.XXXXXX)
mkdir -p "$work/client" "$work/server" "$work/runtime"
cp "$build/Tarnel" "$work/client/"
account=SOAK1
password=soak-password
server_args=(--data-dir "$work/server" --account "$account:$password" --refuse-every 53:DUPE
             --close-after 211 --delay-ms 5 --web-port 0)
local_server_pid=
client_pid=
sender_pid=
cleanup() {
  for pid in $sender_pid $client_pid $local_server_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_server() { start_local_server "$build" "$work/server.log" "${server_args[@]}"; }
stop_server() { kill "$local_server_pid" 2>/dev/null || true; wait "$local_server_pid" 2>/dev/null || true; }
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$client_pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$client_pid/stat"; }
count() { sqlite3 -cmd '.timeout 10000' "$1" "$2"; }

start_server
hash=$(count "$work/server/localserver.db" "SELECT hash FROM accounts WHERE callsign='$account'")
env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" CORVELA_LIVE_HOST=127.0.0.1 \
  "$work/client/Tarnel" >"$work/client.log" 2>&1 &
client_pid=$!
wait_for_line 10 "$work/client.log" 'version 5' || { cat "$work/client.log" >&2; echo "soak: the client did not start" >&2; exit 1; }
count "$work/client/data.db" "REPLACE INTO profiles (callsign, hash) VALUES ('$account', '$hash')"

total=$((minutes * 60 * rate))
echo "soak: $minutes min, $total contacts at $rate/s, work dir $work"
"$build/corvela-send" --count "$total" --rate "$rate" --mycall "$account" --call SOAKDX \
  >"$work/sender.log" 2>&1 &
sender_pid=$!

start=$(date +%s)
echo "minute  rss_kb  stored_now  delivered"
minute=0
while kill -0 "$sender_pid" 2>/dev/null; do
  sleep 60
  minute=$((minute + 1))
  # Every tenth minute the server is away for 30 s.
  if [ $((minute % 10)) -eq 5 ]; then stop_server; sleep 30; start_server; fi
  printf '%6d  %6d  %10s  %9s\n' "$minute" "$(rss_kb)" \
    "$(count "$work/client/data.db" 'SELECT count(*) FROM logs')" \
    "$(count "$work/server/localserver.db" 'SELECT count(DISTINCT [to]) FROM contacts')"
done
sent=$(grep -o 'sent [0-9]*' "$work/sender.log" | awk '{print $2}')

# Let the last contacts reach the server (5 minutes at most), then measure the idle client.
none_stored() { [ "$(count "$work/client/data.db" 'SELECT count(*) FROM logs')" = 0 ]; }
wait_until 300 none_stored || true
ticks_before=$(cpu_ticks)
sleep 60
ticks_after=$(cpu_ticks)
hz=$(getconf CLK_TCK)
idle_cpu=$(awk -v d=$((ticks_after - ticks_before)) -v hz="$hz" 'BEGIN {printf "%.2f", 100 * d / hz / 60}')

stored=$(count "$work/client/data.db" 'SELECT count(*) FROM logs')
delivered=$(count "$work/server/localserver.db" 'SELECT count(DISTINCT [to]) FROM contacts')
received=$(count "$work/server/localserver.db" 'SELECT count(*) FROM contacts')
refused=$(grep -c 'Server rejected QSO' "$work/client.log" || true)
confirmed=$(grep -c 'Contact confirmed!' "$work/client.log" || true)
stored_ever=$(grep -c ' - QSO: \[' "$work/client.log" || true)
lost=$((sent - delivered - stored))
echo
echo "contacts sent:       $sent"
echo "stored by client:    $stored_ever (QSO lines)"
echo "delivered (unique):  $delivered (server rows $received, confirmations $confirmed)"
echo "refused by server:   $refused (refusals; offered again later)"
echo "still stored:        $stored"
echo "lost:                $lost"
echo "client RSS now:      $(rss_kb) kB"
echo "idle CPU:            $idle_cpu % of a core over 60 s"
echo "elapsed:             $(( $(date +%s) - start )) s"
