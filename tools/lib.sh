# Shared by the scripts of tools/ (source it; it sets nothing on its own):
# polling with a deadline and configure-and-build.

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
