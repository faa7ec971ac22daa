#!/usr/bin/env bash
# Renders the main window and the three dialogs, as the client builds them, to
# PNG files under docs/screenshots/: tools/screenshots/main.cpp, built with the
# client in Release in build-screenshots/, runs headless (offscreen platform,
# QWidget::grab: client areas without the desktop's frames).
# Then the *-live.png files (tools/screenshots/live.sh): the real client under
# Xvfb with openbox and a tray, beside the local server, after a few contacts
# went through it: the main window and each dialog with the window manager's
# frame and caption, then the waiting contacts window and the tray's notice
# of a refused login (installs what it needs with apt-get, as root: xvfb-run,
# openbox, trayer, xdotool, ImageMagick's import, sqlite3; the fixed ports 8008
# and UDP 12060 must be free).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-screenshots"
out="$root/docs/screenshots"
mkdir -p "$out"
bash "$root/tools/install-deps.sh"
bash "$root/tools/apt-install.sh" imagemagick

configure_project "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
build_targets "$build" corvela-screenshots Tarnel corvela-localserver corvela-send
QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/corvela-screenshots" "$out"
xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/tools/screenshots/live.sh" "$build" "$out"
