#!/usr/bin/env bash
# Renders the main window and the three dialogs, as the client builds them, to
# PNG files under docs/screenshots/. A small Qt program linked against the
# client's libraries is built in build-screenshots/ and run headless
# (offscreen platform, QWidget::grab: client areas without the desktop's frames).
# Then the *-live.png files: the real client under Xvfb with openbox and a tray,
# beside the local server, after a few contacts went through it: the main
# window and each dialog with the window manager's frame and caption; then
# waiting-contacts.png and notice-login-refused.png, the contacts window and
# the tray's notice of a refused login, made the same way (needs
# xvfb-run, openbox, trayer, xdotool, ImageMagick's import, sqlite3, and the
# fixed ports 8008 and UDP 12060 free).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build-screenshots"
out="$root/docs/screenshots"
mkdir -p "$work/src" "$out"

cat > "$work/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.21)
project(CorvelaScreenshots LANGUAGES CXX)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
add_subdirectory("$root" corvela)
# The client configures its generated headers at the top of the build tree.
target_include_directories(corvela_core PUBLIC "\${CMAKE_BINARY_DIR}")
add_executable(screenshots main.cpp)
target_link_libraries(screenshots PRIVATE corvela_gui)
EOF

cat > "$work/src/main.cpp" <<'EOF'
#include "app/engine/ClientEngine.h"
#include "app/ui/FrmMain.h"
#include "dialogs/ui/FrmLogin.h"
#include "dialogs/ui/FrmProfiles.h"
#include "dialogs/ui/FrmSettings.h"
#include "store/ProfileStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

static bool save(QWidget &widget, const QString &directory, const QString &name)
{
    QApplication::processEvents();
    const QString path = directory + QLatin1Char('/') + name;
    const bool written = widget.grab().save(path);
    std::printf("%s %s %dx%d\n", written ? "wrote" : "FAILED", qPrintable(path), widget.width(), widget.height());
    return written;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    ClientEngine engine(scratch.filePath(QStringLiteral("data.db")));
    TfrmMain frmMain(engine);
    TfrmLogin login(engine);
    TfrmProfiles profiles(engine, login);
    TfrmSettings settings(engine, frmMain);
    frmMain.startUp(QString());
    ProfileStore::storeLogin(engine.db(), QStringLiteral("K1ABC"), QStringLiteral("hash"));
    ProfileStore::storeLogin(engine.db(), QStringLiteral("PY2XYZ"), QString());

    bool ok = save(frmMain, directory, QStringLiteral("main-window.png"));

    // Contacts waiting: one confirmed, a login the server refused, a callsign without login.
    const QString insert = QStringLiteral(
        "INSERT INTO [logs] ([datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent]) "
        "VALUES ('2026-11-28 14:0%1:00',:FROM,:TO,'14000','CW','599','599')");
    for (int i = 0; i < 5; ++i)
        engine.db().exec(insert.arg(i), {{QStringLiteral(":FROM"), i < 3 ? QStringLiteral("PY2XYZ") : QStringLiteral("DL1XYZ")},
                                         {QStringLiteral(":TO"), QStringLiteral("W%1").arg(i)}});
    Q_EMIT engine.uploader().contactConfirmed();
    engine.StatusMsg(QStringLiteral("Contact confirmed! (K1ABC x W9XYZ) in 14000 (CW) at 2026-11-28 14:05:00"));
    engine.StatusMsg(QStringLiteral("Login JSON failed (PY2XYZ): AUTH_FAILED Invalid hash"));
    engine.StatusMsg(QStringLiteral("2 contacts of DL1XYZ wait: no login for this callsign. Add one with Profiles → Add login."));
    engine.StatusMsg(QStringLiteral("3 contacts of PY2XYZ wait: the live server refused the login of PY2XYZ. Log in again with Profiles → Add login."));
    engine.setReceivingLamp(Lamp::Ok);
    engine.setTransmittingLamp(Lamp::LoginRefused);
    engine.refreshWaiting();
    const QSize designed = frmMain.size();
    frmMain.resize(1180, 330);
    ok &= save(frmMain, directory, QStringLiteral("main-window-waiting.png"));
    frmMain.resize(designed);

    login.show();
    ok &= save(login, directory, QStringLiteral("login.png"));
    login.callsignBox()->setText(QStringLiteral("K1ABC"));
    login.Button1Click();
    ok &= save(login, directory, QStringLiteral("login-error.png"));
    login.hide();

    profiles.show();
    ok &= save(profiles, directory, QStringLiteral("profiles.png"));
    profiles.hide();

    settings.show();
    ok &= save(settings, directory, QStringLiteral("settings.png"));
    settings.hide();
    return ok ? 0 : 1;
}
EOF

cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j2 --target screenshots Tarnel corvela-localserver corvela-send
QT_QPA_PLATFORM=offscreen "$work/build/screenshots" "$out"

cat > "$work/live.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside Xvfb: a window manager and a tray, the local server, the real
# client, contacts from the sender, then grabs of the client's windows.
set -euo pipefail
bin="$1"
out="$2"
scratch="$(mktemp -d)"
server_pid=""
client_pid=""
desktop_pids=()
stop() {
  [ -z "$client_pid" ] || { kill -TERM "$client_pid" 2>/dev/null || true; wait "$client_pid" || true; }
  [ -z "$server_pid" ] || { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" || true; }
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap stop EXIT

# Waits up to 30 s for a line of the file $1 that holds the text $2.
wait_for() {
  for _ in $(seq 300); do
    grep -qsF -- "$2" "$1" && return 0
    sleep 0.1
  done
  cat "$1" >&2
  echo "No \"$2\" in $1 within 30 s" >&2
  return 1
}

openbox --sm-disable >/dev/null 2>&1 &
desktop_pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
desktop_pids+=($!)

"$bin/tools/corvela-localserver" --data-dir "$scratch/server" --dev-port 0 --web-port 0 \
  --account K1ABC:screenshot --refuse-call UA9XX:DUPE >"$scratch/server.log" 2>&1 &
server_pid=$!
wait_for "$scratch/server.log" 'Start the client with'
hash="$(sed -n 's/^Account K1ABC hash //p' "$scratch/server.log")"

mkdir -p "$scratch/client" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cp "$bin/Tarnel" "$scratch/client/"
start_client() {
  CORVELA_LIVE_HOST=127.0.0.1 XDG_RUNTIME_DIR="$scratch/runtime" "$scratch/client/Tarnel" >"$scratch/client.log" 2>&1 &
  client_pid=$!
  wait_for "$scratch/client.log" "$1"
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
wait_for "$scratch/client.log" 'Contact confirmed! (K1ABC x VK2AB)'
wait_for "$scratch/client.log" 'Server rejected QSO: DUPE'
sleep 1 # the last lines reach the window's log at its next repaint
window="$(xdotool search --onlyvisible --pid "$client_pid" --name '^Corvela Client v')"
# Grabs the active window, with its frame, once its caption is $1.
grab() {
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow getwindowname)" = "$1" ] && break
    sleep 0.1
  done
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
xdotool key alt+a
sleep 1
login="$(xdotool getactivewindow)"
import -window "$login" "$out/login-live.png"
echo "wrote $out/login-live.png"
# "Create account" where the desktop has no browser: the address to open by hand.
xdotool mousemove --window "$login" 270 452 click 1
sleep 1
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
wait_for "$scratch/client.log" 'contact of DL1XYZ waits'
wait_for "$scratch/client.log" 'contact of k1abc waits'
xdotool windowactivate --sync "$window" key alt+c
grab "Waiting contacts" waiting-contacts.png
xdotool key Escape
sleep 0.5
# The window in the tray, then the live server refuses the stored login: the
# tray's notice.
xdotool windowactivate --sync "$window" key alt+F4
sqlite3 "$scratch/client/data.db" "UPDATE [profiles] SET [hash]='expired'"
wait_for "$scratch/client.log" 'Login JSON failed (K1ABC): AUTH_FAILED'
sleep 1
notice=""
for candidate in $(xdotool search --onlyvisible --pid "$client_pid" --name '.*' 2>/dev/null); do
  width="$(xdotool getwindowgeometry "$candidate" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
  if [ "${width:-0}" -gt 200 ]; then notice="$candidate"; fi
done
import -window "${notice:?no notice window}" "$out/notice-login-refused.png"
echo "wrote $out/notice-login-refused.png"
EOF
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/live.sh" "$work/build" "$out"
