// The client on a desktop with a window manager and a tray, driven by real X
// input (xdotool): the quit path, the tray icon, captions and dialog keys, the
// waiting contacts window, trouble notices from the tray and the lamps' words.
// Runs under run-on-desktop.sh, which provides the X server and the window manager.

#include "app/engine/ClientEngine.h"
#include "app/ui/Confirmation.h"
#include "app/ui/FrmMain.h"
#include "app/ui/StatusLamp.h"
#include "app/ui/WaitingContactsWindow.h"
#include "store/ConfigStore.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"
#include "store/ProfileStore.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"
#include "upload/FakeLiveServer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUdpSocket>

using TestSupport::ClientProcess;

namespace {

const QString MainCaption = QStringLiteral("Corvela Client v3.2");

// Runs a desktop tool and returns its standard output, trimmed. This
// process's windows keep handling their events meanwhile, as they would
// while a user works.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    TestSupport::waitUntil([&process] { return process.state() == QProcess::NotRunning; });
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Asks the window manager to activate `window` until it has (a window just
// mapped may not be managed yet), then types `keys` into it.
bool activateAndType(const QString &window, const QString &keys)
{
    const bool active = TestSupport::waitUntil(
        [&window] {
            if (xdotool({QStringLiteral("getactivewindow")}) == window)
                return true;
            xdotool({QStringLiteral("windowactivate"), window});
            return false;
        },
        10000, 100);
    if (!active)
        return false;
    xdotool({QStringLiteral("key"), keys});
    return true;
}

QString activeWindowName()
{
    return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

// The frame's place on the screen ("x,y").
QString framePosition(const QString &window)
{
    const QString info = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window});
    const QRegularExpression position(QStringLiteral("Position: (\\d+,\\d+)"));
    return position.match(info).captured(1);
}

QSize windowSize(const QString &window)
{
    const QString info = xdotool({QStringLiteral("getwindowgeometry"), window});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(info);
    return QSize(size.captured(1).toInt(), size.captured(2).toInt());
}

// The tray program, started and stopped by the tests.
class Tray
{
public:
    ~Tray() { stop(); }
    bool start()
    {
        const QStringList command =
            qEnvironmentVariable("CORVELA_TRAY_COMMAND").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command.isEmpty())
            return false;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(command.first(), command.mid(1));
        if (!m_process.waitForStarted(5000))
            return false;
        return TestSupport::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000, 50);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    }

private:
    QProcess m_process;
};

// The X window of this process's tray icon once it sits in the tray; 0 before.
WId dockedTrayIcon()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
            return widget->winId();
    }
    return 0;
}

// The notices the tray shows now: its message balloons on the screen.
QList<QWidget *> visibleNotices()
{
    QList<QWidget *> notices;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0 && widget->isVisible())
            notices.append(widget);
    }
    return notices;
}

// The pointer to `point` of `widget`, on the screen.
void moveTo(QWidget *widget, const QPoint &point)
{
    const QPoint onScreen = widget->mapToGlobal(point);
    xdotool({QStringLiteral("mousemove"), QString::number(onScreen.x()), QString::number(onScreen.y())});
}

// A real click at `point` of `widget`.
void clickAt(QWidget *widget, const QPoint &point)
{
    moveTo(widget, point);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// A data.db at the current schema with `count` contacts of K1ABC.
void seedDatabase(const QString &path, int count)
{
    Database db;
    DatabaseStartUp::run(db, path, [](const QString &) {});
    ContactStore::Inserter inserter(db);
    ContactRecord record;
    record.from = QStringLiteral("K1ABC");
    record.datetime = QStringLiteral("2026-10-07 08:48:27");
    record.frequency = QStringLiteral("14025");
    record.mode = QStringLiteral("CW");
    for (int i = 1; i <= count; ++i) {
        record.to = QStringLiteral("W%1").arg(i);
        inserter.insert(record);
    }
}

void clickTrayIcon(WId icon, int clicks)
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(icon),
             QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"),
             QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Tray m_tray;

    // The real client with its window on this display.
    std::unique_ptr<ClientProcess> startClient(QString *mainWindow, const QStringList &arguments = {})
    {
        auto client = std::make_unique<ClientProcess>(QStringList{
            QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("CORVELA_LIVE_HOST=127.0.0.1")});
        client->start(arguments);
        if (!client->waitForOutput(QStringLiteral("Database successfully upgraded")))
            return client;
        // The tray icon's window may carry the caption too: the main window
        // is the large one.
        TestSupport::waitUntil(
            [&] {
                const QStringList found =
                    xdotool(
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(client->process().processId()), QStringLiteral("--name"),
                         QStringLiteral("^") + QRegularExpression::escape(MainCaption) + QStringLiteral("$")})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &window : found) {
                    if (windowSize(window).width() > 100)
                        *mainWindow = window;
                }
                return !mainWindow->isEmpty();
            },
            10000, 100);
        return client;
    }

    bool waitForActiveWindow(const QString &name)
    {
        return TestSupport::waitUntil([&name] { return activeWindowName() == name; }, 10000, 100);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(m_tray.start(), "the tray did not start");
    }

    void exitAnsweredYesEndsWithZero()
    {
        QString window;
        auto client = startClient(&window);
        QVERIFY2(!window.isEmpty(), qPrintable(client->output() + client->errorOutput()));
        QVERIFY(activateAndType(window, QStringLiteral("alt+e")));
        // The question is a message box of the same caption, on top of the window.
        TestSupport::waitUntil([&window] { return xdotool({QStringLiteral("getactivewindow")}) != window; },
                               10000, 100);
        QCOMPARE(activeWindowName(), MainCaption);
        // The box may be active before its buttons take keys: answer until
        // it is taken, then the client has 10 s to end.
        xdotool({QStringLiteral("key"), QStringLiteral("y")});
        TestSupport::waitUntil(
            [&] {
                if (client->process().state() == QProcess::NotRunning ||
                    xdotool({QStringLiteral("getactivewindow")}) == window)
                    return true;
                xdotool({QStringLiteral("key"), QStringLiteral("y")});
                return false;
            },
            10000, 100);
        QVERIFY2(client->waitForExit(10000), "still running 10 s after Exit was answered Yes");
        QCOMPARE(client->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->process().exitCode(), 0);
    }

    void sigtermWithTheWindowShownEndsWithZero()
    {
        QString window;
        auto client = startClient(&window);
        QVERIFY(!window.isEmpty());
        QCOMPARE(client->terminate(10000), 0);
    }

    // Captions as the window manager shows them, Return in the settings
    // saves the typed port, Return in the profiles list does nothing, Escape
    // closes, and the main window stays where it was.
    void dialogsCaptionsAndKeys()
    {
        QString window;
        auto client = startClient(&window);
        QVERIFY(!window.isEmpty());
        const QString placeBefore = framePosition(window);

        QVERIFY(activateAndType(window, QStringLiteral("alt+s")));
        QVERIFY2(waitForActiveWindow(QStringLiteral("Settings")), qPrintable(activeWindowName()));
        const QString port = QString::number(TestSupport::freeUdpPort());
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), port});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(client->waitForOutput(QStringLiteral("] Now listening for contacts on UDP port ") + port),
                 qPrintable(client->output()));
        QVERIFY(waitForActiveWindow(MainCaption));
        QCOMPARE(framePosition(window), placeBefore);

        xdotool({QStringLiteral("key"), QStringLiteral("alt+p")});
        QVERIFY2(waitForActiveWindow(QStringLiteral("Profiles")), qPrintable(activeWindowName()));
        // Had Return opened the login dialog, Escape would close only that.
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(waitForActiveWindow(MainCaption), qPrintable(activeWindowName()));
        QCOMPARE(framePosition(window), placeBefore);

        QCOMPARE(client->terminate(10000), 0);
        Database db;
        db.open(client->databasePath());
        QCOMPARE(ConfigStore::loadSettings(db).QSOBroadcastPort, port.toInt());
    }

    void trayIconRestoresTheWindow_data()
    {
        QTest::addColumn<bool>("minimise"); // else closed with the close button
        QTest::addColumn<int>("clicks");
        QTest::newRow("closed, click") << false << 1;
        QTest::newRow("minimised, click") << true << 1;
        QTest::newRow("closed, double click") << false << 2;
        QTest::newRow("minimised, double click") << true << 2;
    }
    void trayIconRestoresTheWindow()
    {
        QFETCH(bool, minimise);
        QFETCH(int, clicks);
        ClientEngine engine(m_dir.filePath(QStringLiteral("restore.db")));
        engine.log().setEchoToStdout(false);
        TfrmMain frmMain(engine);
        frmMain.startUp(QString());
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));
        QTRY_VERIFY(dockedTrayIcon() != 0);
        if (minimise) {
            frmMain.showMinimized();
            QTRY_VERIFY(frmMain.isMinimized());
        } else {
            // The window manager's close command, as the close button sends it.
            QVERIFY(activateAndType(QString::number(frmMain.winId()), QStringLiteral("alt+F4")));
            QTRY_VERIFY(!frmMain.isVisible());
        }
        QTRY_VERIFY(!frmMain.isActiveWindow());
        clickTrayIcon(dockedTrayIcon(), clicks);
        QTRY_VERIFY(frmMain.isVisible() && !frmMain.isMinimized());
        // Active as the user sees it: the window manager's active window, and
        // the keyboard reaches it (Ctrl+F1 turns developer mode on).
        QTRY_COMPARE(xdotool({QStringLiteral("getactivewindow")}), QString::number(frmMain.winId()));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F1")});
        QTRY_VERIFY(engine.devMode());
        engine.shutdown();
    }

    // A session's autostart may run before the tray: the icon docks when the
    // tray comes, and a click on it shows the window.
    void hiddenStartBeforeTheTrayGetsItsIcon()
    {
        m_tray.stop();
        ClientEngine engine(m_dir.filePath(QStringLiteral("hidden.db")));
        engine.log().setEchoToStdout(false);
        TfrmMain frmMain(engine);
        frmMain.startUp(TfrmMain::WindowsRunSwitch);
        QVERIFY(!frmMain.isVisible());
        QVERIFY(dockedTrayIcon() == 0);
        QVERIFY(m_tray.start());
        QTRY_VERIFY(dockedTrayIcon() != 0);
        clickTrayIcon(dockedTrayIcon(), 1);
        QTRY_VERIFY(frmMain.isVisible());
        QTRY_VERIFY(frmMain.isActiveWindow());
        engine.shutdown();
    }

    // A click on the waiting count and the Contacts menu item (Alt+C) open
    // "Waiting contacts" with its rows; Ctrl+A selects all, Delete asks and
    // deletes; Escape closes.
    void waitingContactsFromTheMenuAndTheStatusBar()
    {
        const QString path = m_dir.filePath(QStringLiteral("contacts.db"));
        seedDatabase(path, 7);
        ClientEngine engine(path);
        engine.log().setEchoToStdout(false);
        TfrmMain frmMain(engine);
        frmMain.startUp(QString());
        QVERIFY(QTest::qWaitForWindowActive(&frmMain));

        auto *count = frmMain.findChild<QLabel *>(QStringLiteral("lblWaiting"));
        QTRY_VERIFY(count->text().startsWith(QStringLiteral("7 contacts waiting")));
        clickAt(count, count->rect().center());
        QVERIFY2(waitForActiveWindow(QStringLiteral("Waiting contacts")), qPrintable(activeWindowName()));
        auto *contacts = frmMain.findChild<WaitingContactsWindow *>(QStringLiteral("WaitingContactsWindow"));
        QVERIFY(contacts);
        auto *table = contacts->findChild<QTableView *>(QStringLiteral("contactsTable"));
        QCOMPARE(table->model()->rowCount(), 7);
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("W7"));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(!contacts->isVisible());

        QVERIFY(activateAndType(QString::number(frmMain.winId()), QStringLiteral("alt+c")));
        QVERIFY2(waitForActiveWindow(QStringLiteral("Waiting contacts")), qPrintable(activeWindowName()));
        QCOMPARE(table->model()->rowCount(), 7);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        QTRY_COMPARE(table->selectionModel()->selectedRows().size(), 7);
        Confirmation::setNextAnswer(QMessageBox::Yes);
        xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
        QTRY_COMPARE(table->model()->rowCount(), 0);
        QCOMPARE(engine.waitingStatus().contacts, 0);
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(!contacts->isVisible());
        engine.shutdown();
    }

    // A login the live server refuses, the window in the tray: one notice over
    // several cycles, and a click on it shows the window. The outbound lamp's
    // tooltip says it in words. With the window active, no notice.
    void refusedLoginWithTheWindowHiddenShowsOneNotice()
    {
        const QString path = m_dir.filePath(QStringLiteral("refused.db"));
        seedDatabase(path, 2);
        {
            Database db;
            db.open(path);
            ProfileStore::storeLogin(db, QStringLiteral("K1ABC"), QStringLiteral("H1"));
        }
        FakeLiveServer server;
        server.setScript([](const FakeLiveServer::Request &) {
            return FakeLiveServer::Answer{
                "{\"type\":\"error\",\"code\":\"AUTH_FAILED\",\"message\":\"Bad hash\"}\n"};
        });
        ClientEngine engine(path);
        engine.log().setEchoToStdout(false);
        LiveServerOptions options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = options.devModePort = server.port();
        options.contactPauseMs = 0;
        engine.uploader().setOptions(options);
        TfrmMain frmMain(engine);
        frmMain.startUp(TfrmMain::WindowsRunSwitch);
        QVERIFY(!frmMain.isVisible());
        QTRY_VERIFY(dockedTrayIcon() != 0);

        QSignalSpy cycles(&engine.uploader(), &LiveUploader::cycleFinished);
        engine.setUploadInterval(50);
        QTRY_VERIFY(cycles.size() >= 3);
        QCOMPARE(server.requestsOfType(QStringLiteral("login")).size(), 1);
        QTRY_COMPARE(visibleNotices().size(), 1);
        QTest::qWait(500);
        QCOMPARE(visibleNotices().size(), 1);

        QWidget *notice = visibleNotices().first();
        clickAt(notice, QPoint(notice->width() / 2, notice->height() / 2));
        QTRY_VERIFY(frmMain.isVisible());
        QTRY_VERIFY(visibleNotices().isEmpty());

        auto *outbound = frmMain.findChild<StatusLamp *>(QStringLiteral("crcTransmiting"));
        QTRY_VERIFY(QTest::qWaitForWindowActive(&frmMain));
        moveTo(&frmMain, QPoint(10, 10)); // away from the lamp first
        moveTo(outbound, outbound->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 10000);
        QCOMPARE(QToolTip::text(), QStringLiteral("TCP (outbound)\nlogin refused"));

        engine.troubleNotices().bindResult(QStringLiteral("UDP bind failed: port 1: test"));
        QTest::qWait(500);
        QVERIFY(visibleNotices().isEmpty());
        engine.shutdown();
    }

    // With no tray, closing minimises; a second start brings the window back.
    void withoutATrayASecondStartShowsTheWindow()
    {
        m_tray.stop();
        QString window;
        auto client = startClient(&window);
        QVERIFY(!window.isEmpty());
        QVERIFY(activateAndType(window, QStringLiteral("alt+F4")));
        QTRY_VERIFY(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
                        .contains(QStringLiteral("Iconic")));
        QVERIFY(client->process().state() == QProcess::Running);

        ClientProcess second({QStringLiteral("XDG_RUNTIME_DIR=") + client->runtimeDirectory()});
        second.start();
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(second.errorOutput().contains(QStringLiteral("Corvela Client is already running.")));
        QVERIFY(waitForActiveWindow(MainCaption));
        QVERIFY(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
                    .contains(QStringLiteral("Normal")));
        QCOMPARE(client->terminate(10000), 0);
        QVERIFY(m_tray.start());
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
