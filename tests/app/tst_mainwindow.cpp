// The main window headless: caption, log, start hidden, close to the tray,
// the Exit confirmation and developer mode.

#include "app/engine/ClientEngine.h"
#include "app/ui/ClientQuit.h"
#include "app/ui/Confirmation.h"
#include "app/ui/FrmMain.h"
#include "app/ui/StatusLamp.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ClientEngine> m_engine;
    std::unique_ptr<TfrmMain> m_window;

    void create()
    {
        m_engine = std::make_unique<ClientEngine>(m_dir.filePath(QStringLiteral("data.db")));
        m_engine->log().setEchoToStdout(false);
        m_window = std::make_unique<TfrmMain>(*m_engine);
    }

    QStringList logLines() const
    {
        return m_window->logView()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init() { create(); }
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("data.db")));
    }

    void captionLogAndLamps()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvela Client v3.2"));
        QCOMPARE(m_window->receivingLamp()->state(), Lamp::Idle);
        QCOMPARE(m_window->transmittingLamp()->state(), Lamp::Idle);
        QCOMPARE(m_window->receivingLamp()->toolTip(), QStringLiteral("UDP (inbound)"));
        QCOMPARE(m_window->transmittingLamp()->toolTip(), QStringLiteral("TCP (outbound)"));
        QVERIFY(m_window->logView()->isReadOnly());
        QCOMPARE(m_window->logView()->focusPolicy(), Qt::NoFocus);

        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_engine->uploadTimerActive());
        QCOMPARE(logLines().size(), 3);
        QVERIFY(logLines().at(0).endsWith(QStringLiteral("] Local database connection established")));
        QCOMPARE(m_window->size(), QSize(600, 300));
    }

    void startSwitch_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("visible");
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
        QVERIFY(m_engine->uploadTimerActive());
        QVERIFY(logLines().first().endsWith(QStringLiteral("Local database connection established")));
    }

    // Headless there is no tray to come back from: the window is minimised
    // rather than hidden (the desktop test covers the tray).
    void closeWithoutATrayMinimisesAndTheClientRuns()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        m_window->close();
        QVERIFY(m_window->isMinimized());
        QVERIFY(m_engine->uploadTimerActive());
        m_window->showFromTray();
        QVERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());
    }

    void exitAnsweredNoKeepsRunning()
    {
        m_window->startUp(QString());
        m_window->hide();
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        Confirmation::setNextAnswer(QMessageBox::No);
        m_window->MenuItem2Click();
        QVERIFY(m_window->isVisible());
        QTest::qWait(0);
        QCOMPARE(quitting.size(), 0);
    }

    // Also from inside a modal loop, and with the window shown: the main
    // window's refusal to close does not stop it.
    void exitAnsweredYesEndsTheLoop()
    {
        m_window->startUp(QString());
        m_window->setProfilesDialogOpener([] { QEventLoop().exec(); });
        QTimer::singleShot(0, this, [this] { m_window->menuProfilesClick(); });
        QTimer::singleShot(10, this, [this] {
            Confirmation::setNextAnswer(QMessageBox::Yes);
            m_window->MenuItem2Click();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(ClientQuit::requested());
        QVERIFY(!m_window->isVisible());
    }

    void logViewKeepsTheNewestLines()
    {
        for (int i = 0; i < TfrmMain::MaxLogLines + 10; ++i)
            m_engine->StatusMsg(QString::number(i));
        QCOMPARE(m_window->logView()->blockCount(), TfrmMain::MaxLogLines);
        QVERIFY(
            logLines().last().endsWith(QStringLiteral("] ") + QString::number(TfrmMain::MaxLogLines + 9)));
    }

    void ctrlF1EnablesDeveloperMode()
    {
        m_window->startUp(QString());
        const int before = logLines().size();
        QTest::keyClick(m_window.get(), Qt::Key_F1);
        QCOMPARE(logLines().size(), before);
        QVERIFY(!m_engine->devMode());
        QTest::keyClick(m_window.get(), Qt::Key_F1, Qt::ControlModifier);
        QTest::keyClick(m_window.get(), Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(m_engine->devMode());
        QCOMPARE(logLines().size(), before + 2);
        QVERIFY(logLines().last().endsWith(QStringLiteral("] Enabling developer mode...")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
