#!/usr/bin/env bash
# The Windows downloads under Wine, headless, in a fresh prefix, as a user
# would use them (tools/package-windows.sh makes them):
#   installer-test.sh SETUP.exe PORTABLE.zip
# The setup installs silently (files, shortcut, Uninstall entry), the installed
# client stores a contact in %LOCALAPPDATA%\Tarnel\data.db, a setup (and an
# uninstall) while it runs is refused with a non-zero exit code, installing over
# an earlier version keeps data.db, the silent uninstall leaves only data.db, /D=
# installs elsewhere, and the zip unpacked into a folder with a space and
# non-ASCII letters runs with data.db beside Tarnel.exe (and a setup meanwhile
# is refused too). Every step has a
# deadline. Needs build/ with corvela-send; binds the client's fixed ports: run
# it under `flock /tmp/corvela-ports.lock`.
set -euo pipefail
setup=$(realpath "$1") zip=$(realpath "$2")
cd "$(dirname "$0")/../.."
source tools/lib.sh
linux=$PWD/build
work=$(mktemp -d /tmp/corvela-setup.XXXXXX)
client_pid=""

export WINEPREFIX=$work/prefix
source tools/windows/wine-env.sh

finish() {
  [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true # this prefix's server only
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT # a deadline from outside still cleans up

source tools/windows/test-steps.sh
now_ms() { date +%s%3N; }
# A Windows program with a deadline, its output in $work/NAME.out/.err; sets
# `status` to its exit code.
run() {
  local name=$1 seconds=$2
  shift 2
  status=0
  timeout -k 5 "$seconds" wine "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
}
start_client() { # NAME EXE: the client in the background, pid in client_pid
  CORVELA_LIVE_HOST=127.0.0.1 timeout -k 5 300 wine "$2" >"$work/$1.out" 2>"$work/$1.err" &
  client_pid=$!
  wait_until 60 udp_bound || fail "$2 did not bind UDP 12060"
}
end_session() { # the end of the Windows session ends the client with 0
  timeout 60 wineboot -e >/dev/null 2>&1 || true
  wait_exit 30 "$client_pid"
  [ "$status" = 0 ] || fail "the client ended with $status at the end of the session"
  client_pid=""
}
contacts_in() { [ "$(sql "$1" "SELECT COUNT(*) FROM logs WHERE [from]='$2'" 2>/dev/null)" = "$3" ]; }
# NSIS reads /D= and _?= to the end of its command line, unquoted; Wine quotes
# an argument with a space, so such a folder goes as words (`words` holds them).
split_words() { read -r -a words <<<"$1"; }
windows_env() { timeout 30 wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { timeout 30 winepath -u "$1" 2>/dev/null; }

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelaClient'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
reg_value() { # KEY NAME: the value's data, or a failure when there is none
  timeout 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 \{2,\}REG_[A-Z_]* \{2,\}//p" | grep .
}
reg_key_gone() { ! timeout 30 wine reg query "$1" >/dev/null 2>&1; }
expect_value() { # KEY NAME DATA
  local data
  data=$(reg_value "$1" "$2") || fail "no $2 in $1"
  [ "$data" = "$3" ] || fail "$2 is '$data', not '$3'"
}

# The sizes of an executable's first icon, as "16 24 ... 256".
icon_sizes() {
  wrestool -x --type=14 "$1" >"$work/icon.ico" 2>/dev/null &&
    icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | xargs
}
expect_icon() { [ "$(icon_sizes "$1")" = "16 24 32 48 64 256" ] || fail "${1##*/} has the icon sizes '$(icon_sizes "$1")'"; }

timeout 120 bash tools/windows/wine-prefix.sh "$WINEPREFIX"
local_appdata=$(windows_env LOCALAPPDATA)
local=$(unix_path "$local_appdata")
start_menu=$(unix_path "$(windows_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
[ -d "$local" ] && [ -n "$start_menu" ] || fail "no %LOCALAPPDATA% or Start menu in the prefix"
install_win="$local_appdata\\Programs\\Corvela Client"
install=$local/Programs/Corvela\ Client
data=$local/Tarnel/data.db
shortcut=$start_menu/Corvela\ Client.lnk
version=$(sed -n 's/^project(Tarnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
program_files=$(unzip -Z1 "$zip" | sed -n 's|^Corvela Client/\(.*[^/]\)$|\1|p')

# A silent install: every file, the shortcut, the Uninstall entry.
started=$(now_ms)
run setup 120 "$setup" /S
install_ms=$(($(now_ms) - started))
[ "$status" = 0 ] || fail "the silent setup ended with $status"
while read -r file; do
  [ -f "$install/$file" ] || fail "not installed: $file"
done <<<"$program_files"
[ -f "$install/Uninstall.exe" ] || fail "no Uninstall.exe"
[ -f "$shortcut" ] || fail "no Start-menu shortcut 'Corvela Client'"
for exe in "$setup" "$install/Tarnel.exe" "$install/Uninstall.exe"; do expect_icon "$exe"; done
pass "silent install into %LOCALAPPDATA%\\Programs\\Corvela Client in $install_ms ms, with the shortcut; the icon on the setup, Tarnel.exe and Uninstall.exe"
expect_value "$uninstall_key" DisplayName "Corvela Client"
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" InstallLocation "$install_win"
expect_value "$uninstall_key" DisplayIcon "$install_win\\Tarnel.exe,0"
expect_value "$uninstall_key" UninstallString "\"$install_win\\Uninstall.exe\""
expect_value "$uninstall_key" QuietUninstallString "\"$install_win\\Uninstall.exe\" /S"
expect_value "$uninstall_key" NoModify 0x1
expect_value "$uninstall_key" NoRepair 0x1
reg_value "$uninstall_key" Publisher >/dev/null || fail "no Publisher"
size=$(reg_value "$uninstall_key" EstimatedSize) && [ $((size)) -gt 1000 ] || fail "EstimatedSize is '$size'"
pass "Uninstall entry: DisplayName, DisplayVersion $version, Publisher, DisplayIcon, InstallLocation, (Quiet)UninstallString, EstimatedSize $((size)) KB, NoModify, NoRepair"

# The installed client keeps its contacts in the user's data folder.
start_client installed "$install/Tarnel.exe"
send_contact N0INS K1ABC
wait_until 30 contacts_in "$data" N0INS 1 || fail "no contact in %LOCALAPPDATA%\\Tarnel\\data.db"
[ ! -e "$install/data.db" ] || fail "the installed client made data.db in its program folder"
pass "the installed client stored a contact in %LOCALAPPDATA%\\Tarnel\\data.db"

# While it runs, a setup and an uninstall are refused and change nothing.
before=$(cd "$install" && find . -type f -printf '%p %s %T@\n' | sort | md5sum)
run refused-setup 120 "$setup" /S
[ "$status" != 0 ] || fail "a silent setup while the client runs ended with 0"
setup_status=$status
# _?= runs the uninstaller in place, so its exit code comes back.
split_words "_?=$install_win"
run refused-uninstall 120 "$install/Uninstall.exe" /S "${words[@]}"
[ "$status" != 0 ] || fail "a silent uninstall while the client runs ended with 0"
[ "$before" = "$(cd "$install" && find . -type f -printf '%p %s %T@\n' | sort | md5sum)" ] ||
  fail "a refused setup or uninstall changed the program folder"
kill -0 "$client_pid" 2>/dev/null || fail "the client ended during the refused setup"
pass "setup ($setup_status) and uninstall ($status) refused while the client runs, nothing changed"
end_session

# Over an earlier version: the program files are replaced in place, data.db stays.
data_sum=$(md5sum <"$data")
exe_size=$(stat -c %s "$install/Tarnel.exe")
echo "an earlier Tarnel.exe" >"$install/Tarnel.exe"
timeout 30 wine reg add "$uninstall_key" /v DisplayVersion /d 3.1.0.0 /f >/dev/null 2>&1
run update 120 "$setup" /S
[ "$status" = 0 ] || fail "installing over the earlier version ended with $status"
[ "$(stat -c %s "$install/Tarnel.exe")" = "$exe_size" ] || fail "Tarnel.exe was not replaced"
expect_value "$uninstall_key" DisplayVersion "$version"
[ "$data_sum" = "$(md5sum <"$data")" ] || fail "installing over the earlier version changed data.db"
pass "installed over an earlier version: Tarnel.exe replaced, DisplayVersion $version, data.db kept"

# The silent uninstall returns at once (it runs from a copy in %TEMP%): poll
# until the Uninstall entry, removed last, is gone.
timeout 30 wine reg add "$run_key" /v Tarnel /d "\"$install_win\\Tarnel.exe\" /WINDOWSRUN" /f >/dev/null 2>&1
started=$(now_ms)
run uninstall 60 "$install/Uninstall.exe" /S
[ "$status" = 0 ] || fail "the silent uninstall ended with $status"
wait_until 60 reg_key_gone "$uninstall_key" || fail "the Uninstall entry is still there"
uninstall_ms=$(($(now_ms) - started))
timeout 60 wineserver -w || true
[ ! -e "$install" ] || fail "left in the program folder: $(cd "$install" && find . | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
! reg_value "$run_key" Tarnel >/dev/null || fail "the Run value \"Tarnel\" is still there"
[ "$(cd "$local/Tarnel" && ls -A)" = data.db ] || fail "the data folder holds $(ls -A "$local/Tarnel")"
[ "$data_sum" = "$(md5sum <"$data")" ] || fail "the uninstall changed data.db"
pass "silent uninstall in $uninstall_ms ms: files, shortcut, Uninstall entry and Run value gone, data.db kept"

# /D= names another folder (the last argument, unquoted even with a space).
other_win='C:\Corvela Test\Client'
other=$(unix_path "$other_win")
split_words "/D=$other_win"
run other-setup 120 "$setup" /S "${words[@]}"
[ "$status" = 0 ] && [ -f "$other/Tarnel.exe" ] || fail "/D= install: status $status, no $other/Tarnel.exe"
expect_value "$uninstall_key" InstallLocation "$other_win"
[ ! -e "$install" ] || fail "/D= also installed into the default folder"
# A Run value of another copy (a portable one) is not this uninstaller's.
portable_run='"C:\Radio\Corvela Client\Tarnel.exe" /WINDOWSRUN'
timeout 30 wine reg add "$run_key" /v Tarnel /d "$portable_run" /f >/dev/null 2>&1
run other-uninstall 60 "$other/Uninstall.exe" /S
wait_until 60 reg_key_gone "$uninstall_key" || fail "the /D= Uninstall entry is still there"
timeout 60 wineserver -w || true
[ ! -e "$other" ] || fail "left after the /D= uninstall: $(find "$other" | tr '\n' ' ')"
expect_value "$run_key" Tarnel "$portable_run"
pass "/D= installs into $other_win; its uninstall removes it and keeps another copy's Run value"

# The portable zip in a folder with a space and non-ASCII letters keeps
# data.db beside Tarnel.exe.
portable="$work/Funkbüro Ærø/Corvela Client"
mkdir -p "${portable%/*}"
unzip -q "$zip" -d "${portable%/*}"
start_client portable "$portable/Tarnel.exe"
send_contact N0ZIP K2ABC
wait_until 30 contacts_in "$portable/data.db" N0ZIP 1 || fail "no contact in data.db beside the portable Tarnel.exe"
# A client running anywhere (here none of the setup's files is in use) refuses the setup.
run setup-beside-portable 120 "$setup" /S
[ "$status" != 0 ] || fail "a silent setup while the portable client runs ended with 0"
[ ! -e "$install" ] || fail "a refused setup installed files"
setup_status=$status
end_session
[ "$data_sum" = "$(md5sum <"$data")" ] || fail "the portable client changed %LOCALAPPDATA%\\Tarnel\\data.db"
pass "the portable client in \"${portable#$work/}\" stored a contact in data.db beside itself; a setup meanwhile was refused ($setup_status)"
echo "FIGURES: setup $(stat -c %s "$setup") bytes, zip $(stat -c %s "$zip") bytes, install $install_ms ms, uninstall $uninstall_ms ms"
