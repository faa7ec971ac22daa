// The per-user data folder of the package build: created owner-only when
// missing, used as it is when present, a clear error when it cannot be made.

#include "store/DataLocation.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestDataLocation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    }

    void cleanup() { qunsetenv("XDG_DATA_HOME"); }

    void folderIsMadeOwnerOnlyOrKept_data()
    {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("madeBefore");
        QTest::addColumn<QFile::Permissions>("expected");
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        const QFile::Permissions shared =
            ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QTest::newRow("missing, parents missing too")
            << QStringLiteral("fresh/.local/share") << QString() << ownerOnly;
        QTest::newRow("missing, parent present")
            << QStringLiteral("parent") << QStringLiteral("parent") << ownerOnly;
        QTest::newRow("present with its own mode")
            << QStringLiteral("kept") << QStringLiteral("kept/Tarnel") << shared;
    }

    void folderIsMadeOwnerOnlyOrKept()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, madeBefore);
        QFETCH(QFile::Permissions, expected);
        const QString home = m_home.filePath(dataHome);
        const QString folder = home + QStringLiteral("/Tarnel");
        if (!madeBefore.isEmpty())
            QVERIFY(QDir().mkpath(m_home.filePath(madeBefore)));
        if (madeBefore.endsWith(QStringLiteral("/Tarnel")))
            QVERIFY(QFile::setPermissions(folder, expected));
        qputenv("XDG_DATA_HOME", home.toUtf8());

        QCOMPARE(DataLocation::inUserDataFolder(), folder + QStringLiteral("/data.db"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).permissions(), expected);
        // A second start finds the folder and leaves it alone.
        QCOMPARE(DataLocation::inUserDataFolder(), folder + QStringLiteral("/data.db"));
    }

    void folderThatCannotBeMadeIsAnError()
    {
        const QString blocker = m_home.filePath(QStringLiteral("a-file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_DATA_HOME", blocker.toUtf8());
        try {
            DataLocation::inUserDataFolder();
            QFAIL("no error");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(blocker), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestDataLocation)
#include "tst_datalocation.moc"
