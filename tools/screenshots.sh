#!/usr/bin/env bash
# Renders the main window and the three dialogs, as the client builds them, to
# PNG files under docs/screenshots/. A small Qt program linked against the
# client's libraries is built in build-screenshots/ and run headless
# (offscreen platform, QWidget::grab: client areas without the desktop's frames).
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
#include "app/ClientEngine.h"
#include "app/FrmMain.h"
#include "dialogs/DialogsSetup.h"
#include "dialogs/FrmLogin.h"
#include "dialogs/FrmProfiles.h"
#include "dialogs/FrmSettings.h"
#include "dialogs/ProfileStore.h"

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
    DialogsSetup dialogs(engine, frmMain);
    frmMain.startUp(QString());
    ProfileStore::storeLogin(engine.db(), QStringLiteral("K1ABC"), QStringLiteral("hash"));
    ProfileStore::storeLogin(engine.db(), QStringLiteral("PY2XYZ"), QString());

    bool ok = save(frmMain, directory, QStringLiteral("main-window.png"));

    TfrmLogin &login = dialogs.frmLogin();
    login.show();
    ok &= save(login, directory, QStringLiteral("login.png"));
    login.callsignBox()->setText(QStringLiteral("K1ABC"));
    login.Button1Click();
    ok &= save(login, directory, QStringLiteral("login-error.png"));
    login.hide();

    TfrmProfiles &profiles = dialogs.frmProfiles();
    profiles.show();
    ok &= save(profiles, directory, QStringLiteral("profiles.png"));
    profiles.hide();

    TfrmSettings &settings = dialogs.frmSettings();
    settings.show();
    ok &= save(settings, directory, QStringLiteral("settings.png"));
    settings.hide();
    return ok ? 0 : 1;
}
EOF

cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j2 --target screenshots
QT_QPA_PLATFORM=offscreen "$work/build/screenshots" "$out"
