#!/usr/bin/env bash
# The Debian package end to end (Debian 12, as root): build it, lint it, install
# it with apt, run the installed client headless with a fresh home and feed it a
# contact, end it with SIGTERM, purge it and check that none of its files is left.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/lib.sh
export DEBIAN_FRONTEND=noninteractive

packages=(dpkg-dev lintian desktop-file-utils appstream sqlite3)
bash tools/apt-install.sh "${packages[@]}"

fail() { echo "test-package: $*" >&2; exit 1; }
step() { echo "== $* (${SECONDS} s)"; }

work=$(mktemp -d)
client_pid=
cleanup() {
  [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null && wait "$client_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

step "build the package"
deb=$(bash tools/package.sh | tail -n 1)
[ -f "$deb" ] || fail "tools/package.sh printed no package: $deb"
echo "$deb"

step "lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

step "desktop entry and metainfo"
dpkg-deb -x "$deb" "$work/content"
desktop=$work/content/usr/share/applications/net.corvela.client.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/content/usr/share/metainfo/net.corvela.client.metainfo.xml" \
  || fail "appstreamcli validate"

step "install with apt"
apt-get install -y -q "$deb"
mapfile -t files < <(dpkg -L corvela-client | while read -r path; do [ -d "$path" ] || echo "$path"; done)
printf '%s\n' "${files[@]}"
program=$(sed -n 's/^Exec=//p' /usr/share/applications/net.corvela.client.desktop)
[ -x "$program" ] || fail "the desktop entry's Exec is not the installed program: $program"

sender=$root/build/corvela-send
if [ ! -x "$sender" ]; then
  build_targets build-package corvela-send >/dev/null
  sender=$root/build-package/corvela-send
fi

# The installed client with a fresh home: data.db lands in $XDG_DATA_HOME, a
# contact sent to it is stored there, SIGTERM ends it with exit code 0.
run_installed() {
  local home=$work/home out=$work/client.out
  mkdir -p "$home" "$work/runtime" && chmod 700 "$work/runtime"
  local data=$work/xdg-data
  local db=$data/Tarnel/data.db
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$work/xdg-config" \
    XDG_CACHE_HOME="$work/xdg-cache" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
    "$program" >"$out" 2>"$work/client.err" &
  client_pid=$!
  expect_line() {
    wait_for_line 15 "$out" "$1" && return 0
    cat "$out" "$work/client.err" >&2
    fail "no line with: $1"
  }
  expect_line "Database successfully upgraded to version 5"
  head -n 1 "$out" | grep -qF "] Local database file: $db" || fail "first line does not name $db: $(head -n 1 "$out")"
  [ -f "$db" ] || fail "no $db"
  [ "$(stat -c %a "$data/Tarnel")" = 700 ] || fail "data folder mode is $(stat -c %a "$data/Tarnel"), not 700"
  [ ! -e /usr/bin/data.db ] || fail "a data.db beside the installed program"

  "$sender" --mycall PKG1 --call W9XYZ --band 20m --mode CW
  expect_line " - QSO: ["
  local stored
  stored=$(sqlite3 "$db" "SELECT count(*) FROM logs WHERE trim([from])='PKG1' AND trim([to])='W9XYZ'")
  [ "$stored" = 1 ] || { cat "$out" >&2; fail "the contact is not in $db ($stored rows)"; }

  kill -TERM "$client_pid"
  local rc=0
  wait "$client_pid" || rc=$?
  client_pid=
  [ "$rc" = 0 ] || fail "exit code $rc after SIGTERM"
  cat "$out"
  echo "data.db: $db"
}
step "run the installed client"
exec 9>/tmp/corvela-ports.lock
flock 9
run_installed
flock -u 9

step "purge"
apt-get purge -y -q corvela-client
state=$(dpkg-query -W -f='${db:Status-Abbrev}' corvela-client 2>/dev/null || true)
[ -z "$state" ] || [ "${state:1:1}" = n ] || fail "corvela-client is still in state '$state' after purge"
for file in "${files[@]}"; do
  [ ! -e "$file" ] || fail "left after purge: $file"
done
[ ! -e /usr/share/doc/corvela-client ] || fail "left after purge: /usr/share/doc/corvela-client"
echo "package test passed in ${SECONDS} s"
