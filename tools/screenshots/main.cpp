// Renders the main window and the three dialogs, as the client builds them, to
// PNG files in the folder given as the argument (tools/screenshots.sh runs it
// headless: client areas without the desktop's frames).

#include "app/engine/ClientEngine.h"
#include "app/ui/FrmMain.h"
#include "dialogs/ui/FrmLogin.h"
#include "dialogs/ui/FrmProfiles.h"
#include "dialogs/ui/FrmSettings.h"
#include "store/ContactStore.h"
#include "store/ProfileStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Processes pending events first so layout and painting are current. It then grabs the widget's
// client area into a PNG and prints one line with the outcome, the path and the size.
bool save(QWidget &widget, const QString &directory, const QString &name)
{
    QApplication::processEvents();
    const QString path = directory + QLatin1Char('/') + name;
    const bool written = widget.grab().save(path);
    std::printf("%s %s %dx%d\n", written ? "wrote" : "FAILED", qPrintable(path), widget.width(),
                widget.height());
    return written;
}

// Five contacts waiting: three of a callsign whose login the server refused,
// two of a callsign without a login.
void storeWaitingContacts(Database &db)
{
    // The five contacts differ in minute and in the called station, W0 to W4. The first three are
    // from PY2XYZ and the last two from DL1XYZ.
    ContactStore::Inserter inserter(db);
    for (int i = 0; i < 5; ++i) {
        ContactRecord contact;
        contact.datetime = QStringLiteral("2026-11-28 14:0%1:00").arg(i);
        contact.from = i < 3 ? QStringLiteral("PY2XYZ") : QStringLiteral("DL1XYZ");
        contact.to = QStringLiteral("W%1").arg(i);
        contact.frequency = QStringLiteral("14000");
        contact.mode = QStringLiteral("CW");
        contact.RSTRecv = QStringLiteral("599");
        contact.RSTSent = QStringLiteral("599");
        inserter.insert(contact);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Without a folder argument it prints the usage and exits with 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvela-screenshots FOLDER\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    // The database lives in a temporary folder that is removed when scratch goes out of scope, so
    // no real client data is read or changed.
    QTemporaryDir scratch;
    ClientEngine engine(scratch.filePath(QStringLiteral("data.db")));
    TfrmMain frmMain(engine);
    TfrmLogin login(engine);
    TfrmProfiles profiles(engine, login);
    TfrmSettings settings(engine, frmMain);
    frmMain.startUp(QString());
    // K1ABC gets a stored hash and PY2XYZ an empty one; DL1XYZ gets no login at all.
    ProfileStore::storeLogin(engine.db(), QStringLiteral("K1ABC"), QStringLiteral("hash"));
    ProfileStore::storeLogin(engine.db(), QStringLiteral("PY2XYZ"), QString());

    // The first capture is taken before any contacts are stored.
    bool ok = save(frmMain, directory, QStringLiteral("main-window.png"));

    storeWaitingContacts(engine.db());
    // Emitting the uploader's signal and posting status lines directly fills the window as an
    // upload cycle would, with no server running.
    Q_EMIT engine.uploader().contactConfirmed();
    engine.StatusMsg(
        QStringLiteral("Contact confirmed! (K1ABC x W9XYZ) in 14000 (CW) at 2026-11-28 14:05:00"));
    engine.StatusMsg(QStringLiteral("Login JSON failed (PY2XYZ): AUTH_FAILED Invalid hash"));
    engine.StatusMsg(QStringLiteral(
        "2 contacts of DL1XYZ wait: no login for this callsign. Add one with Profiles → Add login."));
    engine.StatusMsg(
        QStringLiteral("3 contacts of PY2XYZ wait: the live server refused the login of PY2XYZ. Log "
                       "in again with Profiles → Add login."));
    engine.setReceivingLamp(Lamp::Ok);
    engine.setTransmittingLamp(Lamp::LoginRefused);
    engine.refreshWaiting();
    const QSize designed = frmMain.size();
    // The window is widened for this capture only and then given back its designed size.
    frmMain.resize(1180, 330);
    ok &= save(frmMain, directory, QStringLiteral("main-window-waiting.png"));
    frmMain.resize(designed);

    login.show();
    ok &= save(login, directory, QStringLiteral("login.png"));
    login.findChild<QLineEdit *>(QStringLiteral("txtCallsign"))->setText(QStringLiteral("K1ABC"));
    // The callsign is filled in and the button clicked, and the dialog is captured again as
    // login-error.png.
    login.Button1Click();
    ok &= save(login, directory, QStringLiteral("login-error.png"));
    login.hide();

    profiles.show();
    ok &= save(profiles, directory, QStringLiteral("profiles.png"));
    profiles.hide();

    settings.show();
    ok &= save(settings, directory, QStringLiteral("settings.png"));
    settings.hide();
    // ok collects every save with &=, so all images are still attempted after one fails, and the
    // exit code is 1 if any failed.
    return ok ? 0 : 1;
}
