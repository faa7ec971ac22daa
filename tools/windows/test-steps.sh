# Sourced by the Wine tests that run Tarnel.exe (blackbox-test.sh,
# installer-test.sh): reporting, the exit of a background job with a deadline,
# and what they watch from outside. Needs $work (the test's folder, with the
# programs' NAME.out/.err) and $linux (the Linux build with corvela-send).

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do if [ -f "$f" ]; then echo "--- $f"; cat "$f"; fi; done >&2
  exit 1
}
pass() { echo "PASS ($SECONDS s): $*"; }
# wait_exit SECONDS PID: sets `status` to the exit code of a background job,
# or to 124 when it has not ended within SECONDS (its own `timeout` ends it).
wait_exit() {
  status=124
  wait_until "$1" eval "! kill -0 $2 2>/dev/null" || return 0
  status=0
  wait "$2" || status=$?
}
sql() { timeout 30 sqlite3 -cmd '.timeout 5000' "$1" "$2"; }
udp_bound() { grep -qi ':2F1C ' /proc/net/udp; } # port 12060
send_contact() { timeout 30 "$linux/corvela-send" --format xml --band 20m --mode CW --mycall "$1" --call "$2" >/dev/null; }
