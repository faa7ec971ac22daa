# Shared by the scripts of tools/ (source it; it sets nothing on its own):
# polling with a deadline, configure-and-build, starting the local server.

# wait_until SECONDS COMMAND...: runs the command every 0.2 s until it succeeds;
# returns 1 when it has not succeeded within SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# wait_for_line SECONDS FILE TEXT: waits until a line of FILE holds TEXT.
wait_for_line() {
  wait_until "$1" grep -qsF -- "$3" "$2"
}

# build_project BUILD_DIR [CMAKE_ARGUMENT...]: configures the project root
# into BUILD_DIR with the arguments and builds it on every core.
build_project() {
  local build=$1
  shift
  cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$build" "$@"
  cmake --build "$build" -j"$(nproc)"
}

# configure_project BUILD_DIR [CMAKE_ARGUMENT...]: configures the project root
# into BUILD_DIR with the arguments.
configure_project() {
  local build=$1
  shift
  cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$build" "$@"
}

# build_targets BUILD_DIR TARGET...: builds only the named targets of a
# configured BUILD_DIR on every core.
build_targets() {
  local build=$1
  shift
  cmake --build "$build" -j"$(nproc)" --target "$@"
}

# start_local_server BUILD_DIR LOG [ARGUMENT...]: starts BUILD_DIR's
# tools/corvela-localserver with the arguments in the background, its output
# appended to LOG, and waits up to 30 s for its "Start the client with" line.
# Sets local_server_pid (also on failure, for the caller's clean-up); returns
# 1, with the log on stderr, when the server ended or did not come up.
start_local_server() {
  local build=$1 log=$2
  shift 2
  local ready="Start the client with" before
  before=$(grep -csF -- "$ready" "$log") || true
  "$build/tools/corvela-localserver" "$@" >>"$log" 2>&1 &
  local_server_pid=$!
  if wait_until 30 _local_server_settled "$local_server_pid" "$log" "$ready" "${before:-0}" &&
     kill -0 "$local_server_pid" 2>/dev/null; then
    return 0
  fi
  cat "$log" >&2
  echo "The local server did not come up (ports 8008, 5432 and 8443 must be free unless given)." >&2
  return 1
}

# Whether the server PID has ended or LOG holds more than BEFORE lines with READY.
_local_server_settled() {
  kill -0 "$1" 2>/dev/null || return 0
  [ "$(grep -csF -- "$3" "$2")" -gt "$4" ]
}
