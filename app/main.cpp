// Process start: single instance, the windows, the message loop, and an
// orderly end on Exit or on a termination signal.

#include "app/engine/ClientEngine.h"
#include "app/ui/ClientQuit.h"
#include "app/ui/CorvelaApplication.h"
#include "app/ui/FrmMain.h"
#include "app/ui/GuiFunctions.h"
#include "base/InstanceHandOver.h"
#include "dialogs/ui/DialogsSetup.h"
#include "platform/Platform.h"
#include "platform/TerminationSignals.h"
#include "store/DataLocation.h"

#include <QMessageBox>

#include <cstdio>

namespace {

const QString MutexName = QStringLiteral("{E463F221-DF25-4A66-ABAC-79A852C869D5}");

bool canShowMessageBoxes()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

void tellUser(const QString &text, QMessageBox::Icon icon)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (canShowMessageBoxes()) {
        QMessageBox box(icon, QStringLiteral("Corvela Client"), text, QMessageBox::Ok);
        box.exec();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    CorvelaApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Platform::SingleInstanceLock instanceLock(MutexName);
    if (!instanceLock.error().isEmpty()) {
        tellUser(instanceLock.error(), QMessageBox::Critical);
        return 1;
    }
    if (!instanceLock.acquired()) {
        InstanceHandOver::askToShow(instanceLock.handOverAddress());
        tellUser(QStringLiteral("Corvela Client is already running."), QMessageBox::Information);
        return 0;
    }

    installMessageBoxErrorReport();
    Platform::keepRunningPastFileSizeLimit();
    Platform::keepRunningWithoutAReader();
    QString locationError;
    const QString databasePath = DataLocation::databasePath(&locationError);
    if (databasePath.isEmpty()) {
        tellUser(locationError, QMessageBox::Critical);
        return 1;
    }
    ClientEngine engine(databasePath);
    TfrmMain frmMain(engine);
    DialogsSetup dialogs(engine, frmMain);
    // Like a confirmed Exit. The buffer is stored before the loop is left:
    // at the end of a Windows session the process may end as soon as the
    // handler returns.
    QString signalsError;
    const bool signalsHeard = Platform::installTerminationHandler(
        &app,
        [&engine] {
            engine.shutdown();
            ClientQuit::request();
        },
        &signalsError);
    if (!signalsHeard) {
        tellUser(signalsError, QMessageBox::Critical);
        return 1;
    }
    InstanceHandOver handOver(instanceLock.handOverAddress());
    QObject::connect(&handOver, &InstanceHandOver::showRequested, &frmMain, &TfrmMain::showFromTray);
    QString handOverError;
    if (!handOver.listen(&handOverError))
        engine.StatusMsg(QStringLiteral("A later start cannot reach this client: ") + handOverError);

    const QStringList arguments = QApplication::arguments();
    try {
        frmMain.startUp(arguments.size() > 1 ? arguments.at(1) : QString());
    } catch (const std::exception &error) {
        tellUser(QString::fromStdString(error.what()), QMessageBox::Critical);
        engine.shutdown();
        return 1;
    }

    // A signal that arrived during start-up has already asked for the end.
    const int exitCode = ClientQuit::requested() ? 0 : QApplication::exec();
    engine.shutdown();
    return exitCode;
}
