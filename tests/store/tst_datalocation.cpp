// The per-user data folder of the package build: created owner-only when
// missing, a clear error when it cannot be made; data.db and its folder kept
// private to the user.

#include "store/DataLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Tests DataLocation against a temporary home. Each case points XDG_DATA_HOME somewhere inside
// m_home, and the application name is set once to "Tarnel", so the expected folder is
// <home>/Tarnel. cleanup clears the variable after every function. folderIsMadeOwnerOnlyOrKept
// checks the returned data.db path, the folder's mode and a repeat call.
// folderThatCannotBeMadeIsAnError uses a plain file as the data home. filesAndFolderAreMadePrivate
// checks the lines keepPrivate reports and the modes it leaves, then checks that a second call
// reports nothing.
class TestDataLocation : public QObject
{
    Q_OBJECT

private:
    // Shared by every test function and data row, so each row works under its own subpath: a
    // distinct dataHome, or a private-<tag> folder.
    QTemporaryDir m_home;

    static int modeOf(const QString &path)
    {
        struct stat info = {};
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so any of them set makes a
        // comparison with 0700 fail. A failed stat gives -1, which matches no expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The expected paths all end in "/Tarnel", the folder name taken from the application name
        // set here.
        QCoreApplication::setApplicationName(QStringLiteral("Tarnel"));
    }

    // Runs after each test function, so a later test never inherits the data home of the one
    // before.
    void cleanup() { qunsetenv("XDG_DATA_HOME"); }

    void folderIsMadeOwnerOnlyOrKept_data()
    {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("madeBefore");
        QTest::addColumn<QFile::Permissions>("expected");
        // The test user owns the temporary directory, so permissions() reports the User flags
        // alongside the Owner flags, and the equality check needs both sets.
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // In octal terms this is 0755, against 0700 for ownerOnly.
        const QFile::Permissions shared =
            ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        // An empty madeBefore creates nothing, so every level down to the Tarnel folder must be
        // made by DataLocation itself.
        QTest::newRow("missing, parents missing too")
            << QStringLiteral("fresh/.local/share") << QString() << ownerOnly;
        QTest::newRow("missing, parent present")
            << QStringLiteral("parent") << QStringLiteral("parent") << ownerOnly;
        // Only this row creates the Tarnel folder beforehand; it is given the shared mode, and
        // that mode must survive.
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
        // Setting the pre-made folder to `expected` lets the mode check below prove the folder was
        // kept rather than forced to owner-only.
        if (madeBefore.endsWith(QStringLiteral("/Tarnel")))
            QVERIFY(QFile::setPermissions(folder, expected));
        qputenv("XDG_DATA_HOME", home.toUtf8());

        QString error;
        QCOMPARE(DataLocation::inUserDataFolder(&error), folder + QStringLiteral("/data.db"));
        QVERIFY(error.isEmpty());
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(folder).permissions(), expected);
        // A second start finds the folder and leaves it alone.
        QCOMPARE(DataLocation::inUserDataFolder(nullptr), folder + QStringLiteral("/data.db"));
    }

    void folderThatCannotBeMadeIsAnError()
    {
        // A regular file used as XDG_DATA_HOME means no folder can be created beneath it.
        const QString blocker = m_home.filePath(QStringLiteral("a-file"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("XDG_DATA_HOME", blocker.toUtf8());
        QString error;
        QVERIFY(DataLocation::inUserDataFolder(&error).isEmpty());
        QVERIFY2(error.contains(blocker), qPrintable(error));
        QVERIFY(DataLocation::inUserDataFolder(nullptr).isEmpty());
    }

    // Files and a per-user folder that others could read or enter are made
    // private, one line each; private ones are left without a word, and the
    // folder only when asked (the executable's folder is never changed).
    void filesAndFolderAreMadePrivate_data()
    {
        QTest::addColumn<bool>("folderToo");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<QStringList>("lines");
        // The %1 stays open here because the folder path is known only in the test function.
        // fileLine is filled with the bare file name, with no folder.
        const QString folderLine = QStringLiteral("The data folder %1 was open to other users; it is now "
                                                  "private to this user");
        const QString fileLine =
            QStringLiteral("%1 was readable by other users; it is now readable by its owner only");
        // A 0755 folder and 0644 files give the folder line first, then one line per file in the
        // order data.db, -wal, -shm.
        QTest::newRow("shared folder and files")
            << true << 0755 << 0644
            << QStringList{folderLine, fileLine.arg(QStringLiteral("data.db")),
                           fileLine.arg(QStringLiteral("data.db-wal")),
                           fileLine.arg(QStringLiteral("data.db-shm"))};
        // A 0750 folder still counts as open because the group can enter it; 0600 files add no
        // lines.
        QTest::newRow("group only folder, private files") << true << 0750 << 0600 << QStringList{folderLine};
        QTest::newRow("all private") << true << 0700 << 0600 << QStringList{};
        // With folderToo false, the 0755 folder gets no line and keeps its mode. The 0640 files
        // are group-readable, so each one still gets a line.
        QTest::newRow("executable's folder kept") << false << 0755 << 0640
                                                  << QStringList{fileLine.arg(QStringLiteral("data.db")),
                                                                 fileLine.arg(QStringLiteral("data.db-wal")),
                                                                 fileLine.arg(QStringLiteral("data.db-shm"))};
    }
    void filesAndFolderAreMadePrivate()
    {
        QFETCH(bool, folderToo);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(QStringList, lines);
        // The folder is named after the data tag so rows in the shared m_home never see each
        // other's files.
        const QString folder = m_home.filePath(QStringLiteral("private-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        // chmod after mkpath sets an exact mode, since mkpath's result depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const QString path = folder + QStringLiteral("/data.db");
        // Opening WriteOnly creates each file empty; each QFile closes at the end of its loop
        // pass.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile file(path + QLatin1String(suffix));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(file.fileName()).constData(), mode_t(fileMode)) == 0);
        }
        // Only the folder line carries %1, and when present it is first. A first line that is a
        // file line was already filled, so it is skipped.
        if (!lines.isEmpty() && lines.first().contains(QStringLiteral("%1")))
            lines.first() = lines.first().arg(folder);

        QCOMPARE(DataLocation::keepPrivate(path, folderToo), lines);
        QCOMPARE(modeOf(folder), folderToo ? 0700 : folderMode);
        for (const char *suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(path + QLatin1String(suffix)), 0600);
        // Everything is private after the first call, so a second call reports nothing.
        QCOMPARE(DataLocation::keepPrivate(path, folderToo), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDataLocation)
#include "tst_datalocation.moc"
