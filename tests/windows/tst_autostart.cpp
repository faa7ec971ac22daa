// Settings' start-with-Windows on the Windows build: the current user's Run
// value "Tarnel", read back through Qt's own registry access.

#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>

namespace {
// The current user's Run key, in the form QSettings' native format uses to reach the registry.
const QString RunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so every test starts with the value absent; cleanupTestCase
    // reuses it to leave the registry without the value.
    void init() { QSettings(RunKey, QSettings::NativeFormat).remove(QStringLiteral("Tarnel")); }
    void cleanupTestCase() { init(); }

    void writesAndRemovesTheRunValue()
    {
        QVERIFY(!GetStartWithWindows());
        QVERIFY(SetStartWithWindows(true, nullptr));
        // The expected value is the quoted native path of the running executable followed by
        // /WINDOWSRUN; the quotes keep a path with spaces as one argument.
        const QString expected = QStringLiteral("\"") +
                                 QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                                 QStringLiteral("\" /WINDOWSRUN");
        QCOMPARE(QSettings(RunKey, QSettings::NativeFormat).value(QStringLiteral("Tarnel")).toString(),
                 expected);
        // The text between the first two quotes is the path, and it must contain no forward slash.
        QVERIFY(!expected.section(QLatin1Char('"'), 1, 1).contains(QLatin1Char('/'))); // a native path
        QVERIFY(GetStartWithWindows());

        QVERIFY(SetStartWithWindows(true, nullptr)); // written again, not doubled
        QCOMPARE(QSettings(RunKey, QSettings::NativeFormat).value(QStringLiteral("Tarnel")).toString(),
                 expected);

        QVERIFY(SetStartWithWindows(false, nullptr));
        QVERIFY(!QSettings(RunKey, QSettings::NativeFormat).contains(QStringLiteral("Tarnel")));
        QVERIFY(!GetStartWithWindows());
        // Turning autostart off when no value exists still reports success.
        QVERIFY(SetStartWithWindows(false, nullptr)); // nothing there: nothing happens
        QVERIFY(!GetStartWithWindows());
    }

    void emptyValueReadsOff()
    {
        // A value that exists but holds empty text must read as off.
        QSettings(RunKey, QSettings::NativeFormat).setValue(QStringLiteral("Tarnel"), QString());
        QVERIFY(!GetStartWithWindows());
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
