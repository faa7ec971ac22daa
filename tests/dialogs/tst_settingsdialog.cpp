// The settings dialog on a real database and a temporary XDG_CONFIG_HOME:
// loading, saving, the autostart entry, and the placement reset.

#include "app/ui/FrmMain.h"
#include "base/ErrorReport.h"
#include "dialogs/ui/FrmSettings.h"
#include "platform/Autostart.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::freeUdpPort;

// XDG_CONFIG_HOME points at a temporary directory for the whole run, so the autostart entry is
// written there. ErrorReport's presenter is replaced so that reported texts are collected in
// m_reported instead of being shown.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the path set in initTestCase stays valid for every
    // test.
    QTemporaryDir m_configHome;
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<TfrmMain> m_frmMain;
    std::unique_ptr<TfrmSettings> m_dialog;
    // Texts passed to ErrorReport, cleared in init. Tests count them to tell a save that was
    // refused or failed from one that succeeded.
    QStringList m_reported;

    ClientEngine &engine() { return m_fixture->engine(); }

    // The dialog's controls, found by their object names.
    QSpinBox *broadcastPortBox() const
    {
        return m_dialog->findChild<QSpinBox *>(QStringLiteral("txtBroadcastPort"));
    }
    QCheckBox *proxyBox() const { return m_dialog->findChild<QCheckBox *>(QStringLiteral("chkProxyUDP")); }
    QLabel *proxyPortLabel() const
    {
        return m_dialog->findChild<QLabel *>(QStringLiteral("lblProxyUDPPort"));
    }
    QSpinBox *proxyPortBox() const
    {
        return m_dialog->findChild<QSpinBox *>(QStringLiteral("txtProxyUDPPort"));
    }
    QCheckBox *alwaysOnTopBox() const
    {
        return m_dialog->findChild<QCheckBox *>(QStringLiteral("chkAlwaysOnTop"));
    }
    QCheckBox *startWithSessionBox() const
    {
        return m_dialog->findChild<QCheckBox *>(QStringLiteral("chkStartsWithWindows"));
    }

    // Where the tests expect the autostart entry: autostart/Tarnel.desktop under the temporary
    // config home.
    QString entryPath() const { return m_configHome.filePath(QStringLiteral("autostart/Tarnel.desktop")); }

    // Reads the first row of config, which the tests treat as the one settings row.
    Database::Row configRow()
    {
        return engine().db().query(QStringLiteral("SELECT * FROM [config]")).first();
    }

    // Appends raw SQL assignments to an UPDATE without a WHERE clause, so every config row is set.
    // Callers write string literals with their quotes.
    void setConfig(const QString &assignments)
    {
        engine().db().exec(QStringLiteral("UPDATE [config] SET ") + assignments);
    }

    // Gives an empty array when the file is missing or cannot be opened.
    QByteArray entryText() const
    {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set once before the first test, so every autostart read and write in these tests uses
        // the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
        ErrorReport::setPresenter([this](const QString &text) { m_reported.append(text); });
    }

    void init()
    {
        m_reported.clear();
        // Removes any entry left by an earlier test, so each test starts with autostart off.
        QFile::remove(entryPath());
        // The main form is built and started up because the settings dialog takes it and acts on
        // its window placement.
        m_fixture = std::make_unique<EngineFixture>(EngineFixture::Start::EngineOnly);
        m_frmMain = std::make_unique<TfrmMain>(engine());
        m_frmMain->startUp(QString());
        m_dialog = std::make_unique<TfrmSettings>(engine(), *m_frmMain);
    }

    void cleanup()
    {
        m_dialog.reset();
        m_frmMain.reset();
        m_fixture.reset();
    }

    void window()
    {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(m_dialog->size(), QSize(370, 258));
        // The spin boxes allow ports up to 99999, above the UDP maximum of 65535, so an
        // out-of-range port can reach saving (see portAboveTheRangeIsStoredAndTheDialogStaysOpen).
        QCOMPARE(broadcastPortBox()->value(), 1);
        QCOMPARE(broadcastPortBox()->minimum(), 1);
        QCOMPARE(broadcastPortBox()->maximum(), 99999);
        QCOMPARE(proxyPortBox()->maximum(), 99999);
        QCOMPARE(proxyBox()->text(), QStringLiteral("Proxy UDP (send to other application)"));
        QCOMPARE(alwaysOnTopBox()->text(), QStringLiteral("Always on top (window)"));
        QCOMPARE(startWithSessionBox()->text(), QStringLiteral("Launch on Windows startup"));
    }

    // Only the exact text "Y" loads as checked. Lower case, surrounding blanks, "N" and NULL all
    // load unchecked.
    void load_data()
    {
        QTest::addColumn<QString>("proxyUDP");
        QTest::addColumn<QString>("alwaysOnTop");
        QTest::addColumn<bool>("relayOn");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("Y and Y") << QStringLiteral("\"Y\"") << QStringLiteral("\"Y\"") << true << true;
        QTest::newRow("N and NULL") << QStringLiteral("\"N\"") << QStringLiteral("NULL") << false << false;
        QTest::newRow("NULL and N") << QStringLiteral("NULL") << QStringLiteral("\"N\"") << false << false;
        QTest::newRow("lower-case y") << QStringLiteral("\"y\"") << QStringLiteral("\"y\"") << false << false;
        QTest::newRow("Y with a blank")
            << QStringLiteral("\"Y \"") << QStringLiteral("\" Y\"") << false << false;
    }
    void load()
    {
        QFETCH(QString, proxyUDP);
        QFETCH(QString, alwaysOnTop);
        QFETCH(bool, relayOn);
        QFETCH(bool, onTop);
        // The values are SQL literals: "Y" in quotes, NULL bare.
        setConfig(QStringLiteral("[QSOBroadcastPort]=2333,[ProxyUDPPort]=4444,[ProxyUDP]=") + proxyUDP +
                  QStringLiteral(",[AlwaysOnTop]=") + alwaysOnTop);
        m_dialog->show();
        QCOMPARE(broadcastPortBox()->value(), 2333);
        QCOMPARE(proxyPortBox()->value(), 4444);
        QCOMPARE(proxyBox()->isChecked(), relayOn);
        QCOMPARE(proxyPortBox()->isEnabled(), relayOn);
        QCOMPARE(proxyPortLabel()->isEnabled(), relayOn);
        QCOMPARE(alwaysOnTopBox()->isChecked(), onTop);
        QVERIFY(!startWithSessionBox()->isChecked());

        // Toggling the relay box enables or disables the port box and its label together, and
        // keeps the port value.
        proxyBox()->setChecked(!relayOn);
        QCOMPARE(proxyPortBox()->isEnabled(), !relayOn);
        QCOMPARE(proxyPortLabel()->isEnabled(), !relayOn);
        QCOMPARE(proxyPortBox()->value(), 4444);
    }

    void saveStoresAndCloses()
    {
        setConfig(QStringLiteral("[AlwaysOnTop]=NULL"));
        m_dialog->show();
        // freeUdpPort gives a port the listener can bind, so the save succeeds and nothing is
        // reported.
        broadcastPortBox()->setValue(freeUdpPort());
        proxyBox()->setChecked(false);
        proxyPortBox()->setValue(5555);
        m_dialog->Button1Click();
        QVERIFY2(m_reported.isEmpty(), qPrintable(m_reported.join(QLatin1Char('\n'))));
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        const Database::Row row = configRow();
        QCOMPARE(row.value(QStringLiteral("QSOBroadcastPort")).toInt(), broadcastPortBox()->value());
        QCOMPARE(row.value(QStringLiteral("ProxyUDP")).toString(), QStringLiteral("N"));
        QCOMPARE(row.value(QStringLiteral("ProxyUDPPort")).toInt(), 5555);
        // A NULL AlwaysOnTop that loaded unchecked is stored back as "N". The second save shows
        // that checked boxes store "Y".
        QCOMPARE(row.value(QStringLiteral("AlwaysOnTop")).toString(), QStringLiteral("N"));

        m_dialog->show();
        proxyBox()->setChecked(true);
        alwaysOnTopBox()->setChecked(true);
        m_dialog->Button1Click();
        QCOMPARE(configRow().value(QStringLiteral("ProxyUDP")).toString(), QStringLiteral("Y"));
        QCOMPARE(configRow().value(QStringLiteral("AlwaysOnTop")).toString(), QStringLiteral("Y"));
    }

    // Return typed into a port box saves what was typed, and the log says
    // where the listener went; Escape closes without storing. The reset
    // button never takes Return, not even with the focus on it.
    void keys()
    {
        const quint16 port = freeUdpPort();
        // Counts ActivityLog lines, so the test can check that a saved port change logs exactly
        // one line.
        QSignalSpy lines(&engine().log(), &ActivityLog::lineAdded);
        m_dialog->show();
        QVERIFY(!m_dialog->findChild<QPushButton *>(QStringLiteral("Button2"))->autoDefault());
        QVERIFY(m_dialog->findChild<QPushButton *>(QStringLiteral("Button1"))->isDefault());
        broadcastPortBox()->setFocus();
        broadcastPortBox()->selectAll();
        QTest::keyClicks(broadcastPortBox(), QString::number(port));
        QTest::keyClick(broadcastPortBox(), Qt::Key_Return);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(configRow().value(QStringLiteral("QSOBroadcastPort")).toInt(), port);
        // After the save the intake listens on the typed port, and exactly one log line names it.
        QCOMPARE(engine().intake().listeningPort(), port);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().first().toString().endsWith(
            QStringLiteral("] Now listening for contacts on UDP port ") + QString::number(port)));

        setConfig(QStringLiteral("[WindowPositionX]=100,[WindowPositionY]=50"));
        m_dialog->show();
        // Button2 is not autoDefault, so Return with the focus on it goes to the default Button1.
        // The dialog saves and closes, and the stored placement stays at 100.
        m_dialog->findChild<QPushButton *>(QStringLiteral("Button2"))->setFocus();
        QTest::keyClick(m_dialog.get(), Qt::Key_Return);
        QCOMPARE(configRow().value(QStringLiteral("WindowPositionX")).toInt(), 100);
        QVERIFY(!m_dialog->isVisible());

        m_dialog->show();
        // Any value other than the saved port, kept within 65535 when the saved port is the top
        // value.
        broadcastPortBox()->setValue(port == 65535 ? 65534 : port + 1);
        QTest::keyClick(broadcastPortBox(), Qt::Key_Escape);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QCOMPARE(configRow().value(QStringLiteral("QSOBroadcastPort")).toInt(), port);
        // Escape rejects, so nothing is stored and no further log line is added.
        QCOMPARE(lines.size(), 1);
    }

    // 70000 passes the spin box and is stored, but binding then fails. That gives one "UDP bind
    // failed: " report, and the dialog stays open.
    void portAboveTheRangeIsStoredAndTheDialogStaysOpen()
    {
        m_dialog->show();
        broadcastPortBox()->setValue(70000);
        m_dialog->Button1Click();
        QCOMPARE(configRow().value(QStringLiteral("QSOBroadcastPort")).toInt(), 70000);
        QCOMPARE(m_reported.size(), 1);
        QVERIFY2(m_reported.first().startsWith(QStringLiteral("UDP bind failed: ")),
                 qPrintable(m_reported.first()));
        QVERIFY(m_dialog->isVisible());
    }

    // Using the same port for broadcast and proxy with the relay on is refused before anything is
    // stored. The config row is unchanged and exactly one message names the port.
    void relayToTheBroadcastPortIsRefused()
    {
        m_dialog->show();
        const Database::Row before = configRow();
        const quint16 port = freeUdpPort();
        broadcastPortBox()->setValue(port);
        proxyBox()->setChecked(true);
        proxyPortBox()->setValue(port);
        m_dialog->Button1Click();
        QCOMPARE(configRow(), before);
        QCOMPARE(
            m_reported,
            QStringList{QStringLiteral("The proxy UDP port must differ from the QSO broadcast port %1: the "
                                       "client would relay every datagram to itself.")
                            .arg(port)});
        QVERIFY(m_dialog->isVisible());

        // With the relay off the port in the disabled box is not used.
        proxyBox()->setChecked(false);
        // The same save now succeeds and stores both ports, with the proxy port equal to the
        // broadcast port.
        m_dialog->Button1Click();
        QCOMPARE(m_reported.size(), 1);
        QCOMPARE(configRow().value(QStringLiteral("QSOBroadcastPort")).toInt(), port);
        QCOMPARE(configRow().value(QStringLiteral("ProxyUDPPort")).toInt(), port);
    }

    // Renaming config makes the update fail. The failure is reported once, the dialog stays open,
    // and no autostart entry is written.
    void failedUpdateKeepsTheDialogOpen()
    {
        m_dialog->show();
        startWithSessionBox()->setChecked(true);
        engine().db().exec(QStringLiteral("ALTER TABLE [config] RENAME TO [config_gone]"));
        m_dialog->Button1Click();
        QCOMPARE(m_reported.size(), 1);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(!QFile::exists(entryPath()));
    }

    // Checking the box writes an entry that begins "[Desktop Entry]" and whose Exec line quotes
    // the application path and adds /WINDOWSRUN. Unchecking it deletes the file. A further save
    // while off, with no file to delete, reports nothing.
    void autostartEntryWrittenReadAndRemoved()
    {
        m_dialog->show();
        QVERIFY(!startWithSessionBox()->isChecked());
        startWithSessionBox()->setChecked(true);
        m_dialog->Button1Click();
        QVERIFY(GetStartWithWindows());
        const QByteArray expectedExec =
            "\nExec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\" /WINDOWSRUN\n";
        QVERIFY2(entryText().contains(expectedExec), entryText().constData());
        QVERIFY(entryText().startsWith("[Desktop Entry]\n"));

        m_dialog->show();
        QVERIFY(startWithSessionBox()->isChecked());
        startWithSessionBox()->setChecked(false);
        m_dialog->Button1Click();
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!GetStartWithWindows());

        m_dialog->show();
        m_dialog->Button1Click();
        QVERIFY(m_reported.isEmpty());
        QVERIFY(!QFile::exists(entryPath()));
    }

    // The entry counts as on only when it has a non-blank Exec value. A missing, empty or blank
    // Exec, or an empty file, counts as off, and the dialog's box follows this on show.
    void autostartEntryRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("empty Exec") << QByteArray("[Desktop Entry]\nType=Application\nExec=\n") << false;
        QTest::newRow("blank Exec") << QByteArray("[Desktop Entry]\nExec=   \n") << false;
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nType=Application\n") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("command") << QByteArray("[Desktop Entry]\nExec=\"/opt/x/Tarnel\" /WINDOWSRUN\n")
                                 << true;
    }
    void autostartEntryRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, on);
        // The autostart directory may not yet exist in the fresh temporary home.
        QVERIFY(QDir().mkpath(QFileInfo(entryPath()).absolutePath()));
        QFile file(entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QCOMPARE(GetStartWithWindows(), on);
        m_dialog->show();
        QCOMPARE(startWithSessionBox()->isChecked(), on);
    }

    void autostartCommandLine()
    {
        // The path is wrapped in double quotes, so a path with a space stays a single argument
        // before /WINDOWSRUN.
        QCOMPARE(Autostart::commandLine(QStringLiteral("C:\\Program Files\\Tarnel.exe")),
                 QStringLiteral("\"C:\\Program Files\\Tarnel.exe\" /WINDOWSRUN"));
    }

    // Resetting zeroes the four placement columns and resizes the main form to 600x300, centred on
    // the primary screen's available area. It leaves the dialog open and the unsaved port edit in
    // place.
    void resetWindowPosition()
    {
        setConfig(
            QStringLiteral("[WindowPositionX]=100,[WindowPositionY]=50,[WindowSizeW]=500,[WindowSizeH]=400"));
        // Applies the stored 100,50 500x400 first, so the reset visibly changes the form.
        m_frmMain->LoadWindowState();
        QCOMPARE(QRect(m_frmMain->pos(), m_frmMain->size()), QRect(100, 50, 500, 400));

        m_dialog->show();
        broadcastPortBox()->setValue(3333);
        m_dialog->Button2Click();
        const Database::Row row = configRow();
        for (const QString &column : {QStringLiteral("WindowPositionX"), QStringLiteral("WindowPositionY"),
                                      QStringLiteral("WindowSizeW"), QStringLiteral("WindowSizeH")})
            QCOMPARE(row.value(column).toInt(), 0);
        QCOMPARE(m_frmMain->size(), QSize(600, 300));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The expected position is a 600x300 rectangle with its centre moved to the screen's
        // centre. For an available area of 1920x1040 at 0,0, the centre is (959, 519) and the
        // top-left is (959-299, 519-149) = (660, 370).
        QRect centred(QPoint(), QSize(600, 300));
        centred.moveCenter(screen.center());
        QCOMPARE(m_frmMain->pos(), centred.topLeft());
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(broadcastPortBox()->value(), 3333);
    }
};

// QTEST_MAIN creates a full QApplication, which the dialogs and the screen query need.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
