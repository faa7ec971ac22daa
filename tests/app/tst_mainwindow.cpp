// The main window headless: caption, log, start hidden, close to the tray,
// the Exit confirmation and developer mode.

#include "app/ClientEngine.h"
#include "app/Confirmation.h"
#include "app/FrmMain.h"
#include "app/StatusLamp.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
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
        QCOMPARE(m_window->receivingLamp()->colour(), Lamp::Idle);
        QCOMPARE(m_window->transmittingLamp()->colour(), Lamp::Idle);
        QCOMPARE(m_window->receivingLamp()->toolTip(), QStringLiteral("UDP (inbound)"));
        QCOMPARE(m_window->transmittingLamp()->toolTip(), QStringLiteral("TCP (outbound)"));
        QVERIFY(m_window->logView()->isReadOnly());
        QCOMPARE(m_window->logView()->focusPolicy(), Qt::NoFocus);

        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_engine->uploadTimerActive());
        QCOMPARE(logLines().size(), 4);
        const QString file = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("data.db")));
        QVERIFY(logLines().at(0).endsWith(QStringLiteral("] Local database file: ") + file));
        QVERIFY(logLines().at(1).endsWith(QStringLiteral("] Local database connection established")));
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
        QVERIFY(logLines().at(1).endsWith(QStringLiteral("Local database connection established")));
    }

    // The icon comes from the PNGs the package installs: a lost resource would
    // leave the title bar and the tray without a picture.
    void windowAndApplicationShareTheInstalledIcon()
    {
        const QIcon icon = m_window->windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        QVERIFY(!icon.pixmap(QSize(22, 22)).isNull());
        QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    }

    void closeHidesAndTheClientRuns()
    {
        m_window->startUp(QString());
        QVERIFY(m_window->isVisible());
        m_window->close();
        QVERIFY(!m_window->isVisible());
        QVERIFY(m_engine->uploadTimerActive());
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

    void exitAnsweredYesEndsTheLoop_data()
    {
        QTest::addColumn<bool>("otherTopLevelShown");
        QTest::newRow("main window alone") << false;
        // An XEmbed tray (X11) shows the tray icon as a top-level widget of its
        // own, which a polite quit() would wait for.
        QTest::newRow("beside a tray icon window") << true;
    }

    void exitAnsweredYesEndsTheLoop()
    {
        QFETCH(bool, otherTopLevelShown);
        QWidget trayLike(nullptr, Qt::Window | Qt::FramelessWindowHint);
        if (otherTopLevelShown)
            trayLike.show();
        m_window->startUp(QString());
        QTimer::singleShot(0, this, [this] {
            Confirmation::setNextAnswer(QMessageBox::Yes);
            m_window->MenuItem2Click();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        watchdog.start(10000);
        QCOMPARE(QApplication::exec(), 0);
    }

    void logViewKeepsTheNewestLines()
    {
        for (int i = 0; i < TfrmMain::MaxLogLines + 10; ++i)
            m_engine->StatusMsg(QString::number(i));
        QCOMPARE(m_window->logView()->blockCount(), TfrmMain::MaxLogLines);
        QVERIFY(logLines().last().endsWith(QStringLiteral("] ") + QString::number(TfrmMain::MaxLogLines + 9)));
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
