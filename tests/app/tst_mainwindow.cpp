// The main window headless: caption, log, start hidden, close to the tray,
// the Exit confirmation, developer mode and the waiting contacts' line.

#include "app/ui/ActivityLogView.h"
#include "app/ui/ClientQuit.h"
#include "app/ui/Confirmation.h"
#include "app/ui/FrmMain.h"
#include "app/ui/StatusLamp.h"
#include "support/EngineFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

// Each test slot gets a fresh engine fixture and a fresh window from init(), and cleanup()
// destroys both, so no window state, log line or timer carries over from one test or data row to
// the next.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the engine that the window is built on, so it is created before m_window in create()
    // and destroyed after it in cleanup().
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<TfrmMain> m_window;

    // Dereferences m_fixture, so it is only usable between init() and cleanup().
    ClientEngine &engine() { return m_fixture->engine(); }

    // The window's widgets, found by their object names.
    ActivityLogView *logView() const
    {
        // These lookups search the window's children by type and object name, so they depend on
        // the names the window gives its widgets; findChild returns null when nothing matches.
        return m_window->findChild<ActivityLogView *>(QStringLiteral("Memo1"));
    }
    StatusLamp *receivingLamp() const
    {
        return m_window->findChild<StatusLamp *>(QStringLiteral("crcReceiving"));
    }
    StatusLamp *transmittingLamp() const
    {
        return m_window->findChild<StatusLamp *>(QStringLiteral("crcTransmiting"));
    }
    QLabel *waitingLabel() const { return m_window->findChild<QLabel *>(QStringLiteral("lblWaiting")); }

    void create()
    {
        m_fixture = std::make_unique<EngineFixture>(EngineFixture::Start::EngineOnly);
        // The window is built but not shown; each test decides whether to call startUp and with
        // which argument.
        m_window = std::make_unique<TfrmMain>(engine());
    }

    // The lines written so far, the batch still waiting for its append included.
    QStringList logLines() const
    {
        // SkipEmptyParts drops the empty piece after a trailing newline, so an empty log gives an
        // empty list and each entry is one logged line.
        logView()->flush();
        return logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    // Runs before every test function and before every data row, so each row starts from a new,
    // unstarted window.
    void init() { create(); }
    void cleanup()
    {
        // The window goes first, so it is never left holding an engine whose fixture is already
        // gone.
        m_window.reset();
        m_fixture.reset();
    }

    void captionLogAndLamps()
    {
        // The first checks run before startUp, so they pin what the window shows as built: the
        // caption, both lamps idle with their tooltips, and a read-only log that cannot take
        // focus.
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvela Client v3.2"));
        QCOMPARE(receivingLamp()->state(), Lamp::Idle);
        QCOMPARE(transmittingLamp()->state(), Lamp::Idle);
        QCOMPARE(receivingLamp()->toolTip(), QStringLiteral("UDP (inbound)\nidle"));
        QCOMPARE(transmittingLamp()->toolTip(), QStringLiteral("TCP (outbound)\nidle"));
        QVERIFY(logView()->isReadOnly());
        QCOMPARE(logView()->focusPolicy(), Qt::NoFocus);

        // An empty argument is the no-switch case, so the window shows itself and the upload timer
        // starts.
        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        QVERIFY(engine().uploadTimerActive());
        // startUp writes four lines, and only the first two are checked by text; the database path
        // is compared in native separators, so on Windows the expected line holds backslashes.
        QCOMPARE(logLines().size(), 4);
        const QString file = QDir::toNativeSeparators(engine().databasePath());
        QVERIFY(logLines().at(0).endsWith(QStringLiteral("] Local database file: ") + file));
        QVERIFY(logLines().at(1).endsWith(QStringLiteral("] Local database connection established")));
        QCOMPARE(m_window->size(), QSize(600, 300));
    }

    void startSwitch_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("visible");
        // Only the exact upper-case switch starts hidden; the lower-case row shows the window, so
        // the switch is matched case-sensitively.
        QTest::newRow("switch") << QStringLiteral("/WINDOWSRUN") << false;
        QTest::newRow("lower case") << QStringLiteral("/windowsrun") << true;
        QTest::newRow("none") << QString() << true;
    }

    void startSwitch()
    {
        QFETCH(QString, argument);
        QFETCH(bool, visible);
        m_window->startUp(argument);
        QCOMPARE(m_window->isVisible(), visible);
        // The upload timer runs in every row, hidden or shown.
        QVERIFY(engine().uploadTimerActive());
        // Even a hidden start logs at least two lines, the second being the connection line.
        QVERIFY(logLines().at(1).endsWith(QStringLiteral("Local database connection established")));
    }

    // The icon comes from the PNGs the package installs: a lost resource would
    // leave the title bar and the tray without a picture.
    void windowAndApplicationShareTheInstalledIcon()
    {
        const QIcon icon = m_window->windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        // Every one of the eight square sizes must be offered; the failure message names the side
        // that is missing.
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        QVERIFY(!icon.pixmap(QSize(22, 22)).isNull());
        // Equal cache keys mean the application icon and the window icon are the same icon data,
        // not just equal pictures.
        QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    }

    // Headless there is no tray to come back from: the window is minimised
    // rather than hidden (the desktop test covers the tray).
    void closeWithoutATrayMinimisesAndTheClientRuns()
    {
        // A precondition rather than a check: on a desktop with a tray this test fails here
        // instead of exercising the wrong path.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        // close() neither hides the window nor stops the client: the window ends minimised and the
        // upload timer keeps running.
        m_window->close();
        QVERIFY(m_window->isMinimized());
        QVERIFY(engine().uploadTimerActive());
        // showFromTray also un-minimises, which is how the window comes back when no tray exists.
        m_window->showFromTray();
        QVERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());
    }

    void exitAnsweredNoKeepsRunning()
    {
        m_window->startUp(QString());
        // The window is hidden first, so the visibility check after the answer shows that Exit
        // brings the window back even when the user answers No.
        m_window->hide();
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        // The next confirmation returns No without a dialog, so the test does not block.
        Confirmation::setNextAnswer(QMessageBox::No);
        m_window->MenuItem2Click();
        QVERIFY(m_window->isVisible());
        // One event pass lets any queued quit run before the spy is counted, so a late aboutToQuit
        // would still be caught.
        QTest::qWait(0);
        QCOMPARE(quitting.size(), 0);
    }

    void exitAnsweredYesEndsTheLoop_data()
    {
        QTest::addColumn<bool>("otherTopLevelShown");
        QTest::newRow("main window alone") << false;
        // An XEmbed tray (X11) shows the tray icon as a top-level widget of its
        // own, which a polite quit() would wait for.
        QTest::newRow("beside a tray icon window") << true;
    }

    // Also from inside a modal loop, and with the window shown: the main
    // window's refusal to close does not stop it.
    void exitAnsweredYesEndsTheLoop()
    {
        QFETCH(bool, otherTopLevelShown);
        // A frameless top-level window that only the second row shows, so a quit that waits for
        // all top-level windows to close would hang there.
        QWidget trayLike(nullptr, Qt::Window | Qt::FramelessWindowHint);
        if (otherTopLevelShown)
            trayLike.show();
        m_window->startUp(QString());
        // The opener runs a nested event loop that nothing quits, so Exit has to end the
        // application from inside a modal loop.
        m_window->setProfilesDialogOpener([] { QEventLoop().exec(); });
        // At 0 ms the profiles loop is entered, and at 10 ms, from inside that loop, Exit is
        // answered Yes.
        QTimer::singleShot(0, this, [this] { m_window->menuProfilesClick(); });
        QTimer::singleShot(10, this, [this] {
            Confirmation::setNextAnswer(QMessageBox::Yes);
            m_window->MenuItem2Click();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If nothing ends the loop within 10 s, the watchdog exits it with code 7, so a hang fails
        // the comparison below instead of blocking the run.
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        watchdog.start(10000);
        // A return of 0 shows the loop was ended by the Exit path and not by the watchdog.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(ClientQuit::requested());
        QVERIFY(!m_window->isVisible());
    }

    // Turning always-on-top on re-creates the native window, which shows it
    // again: that must not run the show steps a second time.
    void alwaysOnTopShowRunsTheShowStepsOnce()
    {
        m_window->startUp(QString());
        m_window->hide();
        // The holder keeps an ephemeral UDP port without sharing, and the config points the
        // broadcast port at it, so each time the show steps run the client's bind fails and logs
        // one line; exactly one such line proves a single run.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        engine().db().exec(QStringLiteral("UPDATE [config] SET [AlwaysOnTop]='Y', [QSOBroadcastPort]=") +
                           QString::number(holder.localPort()));
        m_window->show();
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(logLines().filter(QStringLiteral("] UDP bind failed: ")).size(), 1);
    }

    void logViewKeepsTheNewestLines()
    {
        // With N = MaxLogLines, messages 0 to N+9 are written; the oldest ten are dropped, leaving
        // 10 to N+9. QTRY is needed because the appends are batched.
        for (int i = 0; i < TfrmMain::MaxLogLines + 10; ++i)
            engine().StatusMsg(QString::number(i));
        QTRY_COMPARE(logView()->blockCount(), TfrmMain::MaxLogLines);
        QVERIFY(
            logLines().last().endsWith(QStringLiteral("] ") + QString::number(TfrmMain::MaxLogLines + 9)));
    }

    void waitingText_data()
    {
        QTest::addColumn<qint64>("contacts");
        QTest::addColumn<QDateTime>("lastConfirmed");
        QTest::addColumn<QString>("text");
        // Rows: zero contacts with no confirmation time; one contact confirmed 600 s before now,
        // on the same day, which shows only the time with seconds; many contacts confirmed a day
        // earlier, which adds the date and drops the seconds. The singular is used for exactly one
        // contact.
        const QDateTime now(QDate(2026, 11, 28), QTime(14, 30, 0));
        QTest::newRow("none") << qint64(0) << QDateTime() << "No contacts waiting · none confirmed yet";
        QTest::newRow("one, today") << qint64(1) << now.addSecs(-600)
                                    << "1 contact waiting · last confirmed 14:20:00";
        QTest::newRow("many, yesterday")
            << qint64(1234) << now.addDays(-1) << "1234 contacts waiting · last confirmed 2026-11-27 14:30";
    }
    void waitingText()
    {
        QFETCH(qint64, contacts);
        QFETCH(QDateTime, lastConfirmed);
        QFETCH(QString, text);
        // text() takes now as a parameter, so the expected strings do not depend on the wall
        // clock.
        QCOMPARE(
            (WaitingStatus{contacts, lastConfirmed}.text(QDateTime(QDate(2026, 11, 28), QTime(14, 30, 0)))),
            text);
    }

    // Beside the lamps and in the tray tip, from the store's count.
    void waitingContactsShowBesideTheLamps()
    {
        m_window->startUp(QString());
        QCOMPARE(waitingLabel()->text(), QStringLiteral("No contacts waiting · none confirmed yet"));
        QVERIFY(waitingLabel()->isVisible());
        // The rows go in by plain SQL, then refreshWaiting recounts them; the label and the tray
        // tip both follow the new count of 2.
        for (int i = 0; i < 2; ++i)
            engine().db().exec(QStringLiteral("INSERT INTO [logs] ([from],[to]) VALUES ('K1ABC','W1')"));
        engine().refreshWaiting();
        QCOMPARE(waitingLabel()->text(), QStringLiteral("2 contacts waiting · none confirmed yet"));
        // The tray tip is the program name, a newline, then the same text as the label.
        QCOMPARE(m_window->trayTip(),
                 QStringLiteral("Corvela Client\n2 contacts waiting · none confirmed yet"));
    }

    // A count that fails keeps the last one and says why: once while the
    // failure lasts, and again when it comes back after a count that worked.
    void failedCountKeepsTheLastAndSaysWhyOnce()
    {
        m_window->startUp(QString());
        // One contact is counted first, so there is a last good count, 1, for the failures to
        // keep.
        engine().db().exec(QStringLiteral("INSERT INTO [logs] ([from],[to]) VALUES ('K1ABC','W1')"));
        engine().refreshWaiting();
        const auto failureLines = [this] {
            return logLines().filter(QStringLiteral("] Could not count the waiting contacts (no such table"));
        };
        // Each round renames the table so the count fails, refreshes twice and expects only one
        // new failure line, then renames it back and recounts successfully; that success is why
        // the second round logs again, for a total of 2.
        for (int failure = 1; failure <= 2; ++failure) {
            engine().db().exec(QStringLiteral("ALTER TABLE [logs] RENAME TO [moved]"));
            engine().refreshWaiting();
            engine().refreshWaiting();
            QCOMPARE(failureLines().size(), failure);
            // The failed counts leave the shown number at the last good value.
            QCOMPARE(engine().waitingStatus().contacts, 1);
            engine().db().exec(QStringLiteral("ALTER TABLE [moved] RENAME TO [logs]"));
            engine().refreshWaiting();
        }
    }

    void ctrlF1EnablesDeveloperMode()
    {
        m_window->startUp(QString());
        const int before = logLines().size();
        // F1 without modifiers neither logs a line nor turns developer mode on.
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QCOMPARE(logLines().size(), before);
        QVERIFY(!engine().devMode());
        // The two modified presses together add exactly two lines, the last of them the enabling
        // line.
        QTest::keyClick(m_window.get(), Qt::Key_F1, Qt::ControlModifier);
        QTest::keyClick(m_window.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(engine().devMode());
        QCOMPARE(logLines().size(), before + 2);
        QVERIFY(logLines().last().endsWith(QStringLiteral("] Enabling developer mode...")));
    }
};

// QTEST_MAIN builds a QApplication, which the widgets and the event loop in these tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
