// Creation of data.db and the upgrade ladder, on real files.

#include "store/DatabaseStartUp.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The statements that made a file of each older version, as released.
QStringList version1()
{
    // Builds a version-1 file with four tables, the config port 12345, one log row and one
    // profile, so the upgrades can be checked to keep data.
    return {
        QStringLiteral("CREATE TABLE [version] ([number] INTEGER)"),
        QStringLiteral("INSERT INTO version ([number]) VALUES (1)"),
        QStringLiteral("CREATE TABLE [logs] ([id] INTEGER, [contest] TEXT, [datetime] TEXT, [from] TEXT, "
                       "[to] TEXT, [frequency] TEXT, [mode] TEXT, [RSTRecv] TEXT, [RSTSent] TEXT, "
                       "[EXCRecv] TEXT, [EXCSent] TEXT, PRIMARY KEY ([id]))"),
        QStringLiteral("CREATE TABLE [profiles] ([callsign] TEXT, [hash] TEXT, PRIMARY KEY ([callsign]))"),
        QStringLiteral("CREATE TABLE [config] ([QSOBroadcastPort] INTEGER)"),
        QStringLiteral("INSERT INTO config ([QSOBroadcastPort]) VALUES (12345)"),
        QStringLiteral(
            "INSERT INTO logs ([contest],[datetime],[from],[to],[frequency],[mode],[RSTRecv],"
            "[RSTSent]) VALUES ('CQWW','2024-01-15 18:30:05','OWN','DX','14000','CW','599','599')"),
        QStringLiteral("INSERT INTO profiles VALUES ('K1ABC','h1')")};
}

// Adds each later version's columns and values on top of version 1, step by step. For 3 that means
// the proxy columns set to 'Y' and 2333, then the password column, then number 3.
QStringList upTo(int version)
{
    QStringList statements = version1();
    if (version >= 2)
        statements << QStringLiteral("ALTER TABLE [config] ADD [ProxyUDP] TEXT")
                   << QStringLiteral("ALTER TABLE [config] ADD [ProxyUDPPort] INTEGER")
                   << QStringLiteral("UPDATE [config] SET [ProxyUDP]='Y', [ProxyUDPPort]=2333");
    if (version >= 3)
        statements << QStringLiteral("ALTER TABLE [profiles] ADD [password] TEXT");
    if (version >= 4)
        statements << QStringLiteral("ALTER TABLE [config] ADD [WindowPositionX] INTEGER")
                   << QStringLiteral("ALTER TABLE [config] ADD [WindowPositionY] INTEGER")
                   << QStringLiteral("ALTER TABLE [config] ADD [WindowSizeW] INTEGER")
                   << QStringLiteral("ALTER TABLE [config] ADD [WindowSizeH] INTEGER")
                   << QStringLiteral("UPDATE [config] SET [WindowPositionX]=10, [WindowPositionY]=20, "
                                     "[WindowSizeW]=700, [WindowSizeH]=350");
    if (version >= 5)
        statements << QStringLiteral("ALTER TABLE [logs] ADD [operator] TEXT")
                   << QStringLiteral("ALTER TABLE [logs] ADD [grid] TEXT")
                   << QStringLiteral("ALTER TABLE [config] ADD [AlwaysOnTop] TEXT");
    // Written last, so the file claims the version whose columns it holds.
    statements << QStringLiteral("UPDATE [version] SET [number]=%1").arg(version);
    return statements;
}

// Reads a whole file for before-and-after byte comparisons; a file that cannot be opened reads as
// an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestDatabaseStartUp : public QObject
{
    Q_OBJECT

private:
    // Lines passed to the report callback; init clears them before each test function and each
    // data row.
    QStringList m_lines;
    DatabaseStartUp::Report report()
    {
        // The callback captures this and appends each line as it comes.
        return [this](const QString &line) { m_lines << line; };
    }

private Q_SLOTS:
    void init() { m_lines.clear(); }

    void newFileIsCreatedAtVersion5()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        Database db;
        // The file does not exist yet: run creates it and reports these three lines in this order.
        DatabaseStartUp::run(db, path, report());
        QCOMPARE(m_lines, QStringList({QStringLiteral("Local database connection established"),
                                       QStringLiteral("Tables successfully created"),
                                       QStringLiteral("Database successfully upgraded to version 5")}));
        QCOMPARE(db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt(),
                 DatabaseStartUp::CurrentVersion);
        const auto config = db.query(QStringLiteral("SELECT * FROM config"));
        QCOMPARE(config.size(), 1);
        const Database::Row row = config.first();
        // Defaults of a new file: broadcast port 12060, with the relay off and set to port 12061.
        QCOMPARE(row.value("QSOBroadcastPort").toInt(), 12060);
        QCOMPARE(row.value("ProxyUDP").toString(), QStringLiteral("N"));
        QCOMPARE(row.value("ProxyUDPPort").toInt(), 12061);
        // The later columns exist but hold NULL in the single config row.
        for (const char *column :
             {"WindowPositionX", "WindowPositionY", "WindowSizeW", "WindowSizeH", "AlwaysOnTop"}) {
            QVERIFY2(row.contains(QString::fromLatin1(column)), column);
            QVERIFY2(row.value(QString::fromLatin1(column)).isNull(), column);
        }
        QVERIFY(db.query(QStringLiteral("SELECT * FROM logs")).isEmpty());
        QVERIFY(db.query(QStringLiteral("SELECT * FROM profiles")).isEmpty());
        // A new file is switched to write-ahead logging.
        QCOMPARE(db.query(QStringLiteral("PRAGMA journal_mode")).first().value("journal_mode").toString(),
                 QStringLiteral("wal"));
    }

    void olderFilesAreUpgraded_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
        QTest::newRow("version 4") << 4;
    }

    void olderFilesAreUpgraded()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        TestSupport::writeDatabase(path, upTo(version));
        Database db;
        DatabaseStartUp::run(db, path, report());
        // An upgrade writes no "Tables successfully created" line.
        QCOMPARE(m_lines, QStringList({QStringLiteral("Local database connection established"),
                                       QStringLiteral("Database successfully upgraded to version 5")}));
        QCOMPARE(db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt(),
                 DatabaseStartUp::CurrentVersion);

        const Database::Row config = db.query(QStringLiteral("SELECT * FROM config")).first();
        // The broadcast port set in version 1 survives every step.
        QCOMPARE(config.value("QSOBroadcastPort").toInt(), 12345);
        // Version 1 had no proxy columns, so it gets the defaults 'N' and 12061; files from
        // version 2 on keep 'Y' and 2333.
        QCOMPARE(config.value("ProxyUDP").toString(),
                 version == 1 ? QStringLiteral("N") : QStringLiteral("Y"));
        QCOMPARE(config.value("ProxyUDPPort").toInt(), version == 1 ? 12061 : 2333);
        // The window size stays NULL unless the file already had it, as version 4 does with 700.
        QCOMPARE(config.value("WindowSizeW").isNull(), version < 4);
        if (version >= 4)
            QCOMPARE(config.value("WindowSizeW").toInt(), 700);
        QVERIFY(config.value("AlwaysOnTop").isNull());

        // Each upgrade keeps the single log row and its timestamp text, and adds operator and grid
        // with grid left NULL.
        const auto logs = db.query(QStringLiteral("SELECT * FROM logs"));
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().value("datetime").toString(), QStringLiteral("2024-01-15 18:30:05"));
        QVERIFY(logs.first().contains(QStringLiteral("operator")));
        QVERIFY(logs.first().value("grid").isNull());
        const auto profiles = db.query(QStringLiteral("SELECT * FROM profiles"));
        // The profile's hash survives, and the version-3 password column exists.
        QCOMPARE(profiles.first().value("hash").toString(), QStringLiteral("h1"));
        QVERIFY(profiles.first().contains(QStringLiteral("password")));
    }

    void currentAndUnknownVersionsAreKept_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("current") << 5;
        QTest::newRow("newer") << 9;
    }

    void currentAndUnknownVersionsAreKept()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        // upTo(5) already writes 5; the appended update replaces it with the row's version, so 9
        // stands on a version-5 schema.
        TestSupport::writeDatabase(
            path, upTo(5) << QStringLiteral("UPDATE [version] SET [number]=%1").arg(version));
        Database db;
        DatabaseStartUp::run(db, path, report());
        // Neither the current version nor an unknown newer one runs a step or writes an upgrade
        // line, and the stored number stays as it was.
        QCOMPARE(m_lines, QStringList{QStringLiteral("Local database connection established")});
        QCOMPARE(db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt(),
                 version);
    }

    // The contact query's index comes with every start, new file or old,
    // without a version step; a second start finds it and leaves it.
    void contactQueryIndexOutsideTheLadder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("file of version 5 without it") << true;
    }
    void contactQueryIndexOutsideTheLadder()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        // The "existing" row starts from a version-5 file that lacks the index; the other row
        // starts with no file at all.
        if (existing)
            TestSupport::writeDatabase(path, upTo(5));
        // Two starts on the same file, each with its own Database; the second must find the index
        // and still leave version 5.
        for (int start = 0; start < 2; ++start) {
            Database db;
            DatabaseStartUp::run(db, path, report());
            QCOMPARE(db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt(),
                     5);
            // The condition trims spaces and tabs (char(9)) from [from]. SQLite uses an expression
            // index only when the query repeats the indexed expression, so this shows that
            // expression matches the index.
            const auto plan = db.query(QStringLiteral(
                "EXPLAIN QUERY PLAN SELECT [id] FROM [logs] WHERE TRIM([from],' '||char(9))='OWN' "
                "ORDER BY [id] DESC LIMIT 500"));
            QCOMPARE(plan.size(), 1);
            // A single plan row that names logs_trimmed_from shows that the search goes through
            // that index.
            QVERIFY2(plan.first().value("detail").toString().contains(QStringLiteral("logs_trimmed_from")),
                     qPrintable(plan.first().value("detail").toString()));
        }
    }

    void emptyVersionTableRunsNoStep()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        // A version-2 file whose version table has no row.
        TestSupport::writeDatabase(path, upTo(2) << QStringLiteral("DELETE FROM version"));
        Database db;
        DatabaseStartUp::run(db, path, report());
        // With no number to read, no step runs: the table stays empty and config gets no
        // AlwaysOnTop column.
        QCOMPARE(m_lines, QStringList{QStringLiteral("Local database connection established")});
        QVERIFY(db.query(QStringLiteral("SELECT * FROM version")).isEmpty());
        QVERIFY(!db.query(QStringLiteral("SELECT * FROM config"))
                     .first()
                     .contains(QStringLiteral("AlwaysOnTop")));
    }

    void unusableFilesEndStartUpUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("firstLine");
        // About 7 KB of plain text, 36 bytes repeated 200 times, which SQLite rejects as not a
        // database.
        QTest::newRow("not a database") << QByteArray("this is no database, just some text\n").repeated(200)
                                        << QStringLiteral("Exception raised when connect data.db");
    }

    void unusableFilesEndStartUpUnchanged()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, firstLine);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Owner read and write are set, so the failure comes from the content and not from
        // permissions.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        Database db;
        // run reports through the callback before it throws DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseStartUp::run(db, path, report()));
        QCOMPARE(m_lines.first(), firstLine);
        if (firstLine.startsWith(QStringLiteral("Exception"))) {
            // Four lines: the exception line, "---", SQLite's message, and a fourth that is not
            // compared here.
            QCOMPARE(m_lines.size(), 4);
            QCOMPARE(m_lines.at(1), QStringLiteral("---"));
            QCOMPARE(m_lines.at(2), QStringLiteral("file is not a database"));
        }
        // The connection is closed before the file's bytes are compared with what was written.
        db.close();
        // The failed start leaves the file byte for byte as it was.
        QCOMPARE(fileBytes(path), content);
    }

    // A first start on a full disk leaves an empty file: it holds nothing and
    // is set up like a missing one, with the same lines.
    void emptyFileIsSetUpLikeANewOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        Database db;
        // A zero-byte file gets the same three lines as a missing one and is likewise switched to
        // write-ahead logging.
        DatabaseStartUp::run(db, path, report());
        QCOMPARE(m_lines, QStringList({QStringLiteral("Local database connection established"),
                                       QStringLiteral("Tables successfully created"),
                                       QStringLiteral("Database successfully upgraded to version 5")}));
        QCOMPARE(db.query(QStringLiteral("PRAGMA journal_mode")).first().value("journal_mode").toString(),
                 QStringLiteral("wal"));
    }

    void fileWithoutTablesFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        // Creating and dropping a table leaves a valid database file with an empty schema, unlike
        // the zero-byte file above.
        TestSupport::writeDatabase(
            path, {QStringLiteral("CREATE TABLE other (x)"), QStringLiteral("DROP TABLE other")});
        Database db;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseStartUp::run(db, path, report()));
        // The failed start leaves no table in it.
        QVERIFY(db.query(QStringLiteral("SELECT name FROM sqlite_master")).isEmpty());
    }

    void readOnlyFileIsNotChanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db"));
        TestSupport::writeDatabase(path, upTo(2));
        const QByteArray before = fileBytes(path);
        // Owner read only; if the file can still be opened for writing, the check would prove
        // nothing, so it is skipped.
        QFile::setPermissions(path, QFile::ReadOwner);
        if (QFile(path).open(QIODevice::ReadWrite))
            QSKIP("this user writes to read-only files (root, or Wine run by root)");
        Database db;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseStartUp::run(db, path, report()));
        db.close();
        // The failed start leaves the read-only file byte for byte as it was.
        QCOMPARE(fileBytes(path), before);
    }

    void doubleQuotedTextIsALiteral()
    {
        QTemporaryDir dir;
        Database db;
        DatabaseStartUp::run(db, dir.filePath(QStringLiteral("data.db")), report());
        // "FROM" and "a""b" are taken as string literals, with the doubled quote standing for one
        // quote character.
        db.exec(QStringLiteral("REPLACE INTO [profiles] ([callsign],[hash]) VALUES (\"FROM\",\"a\"\"b\")"));
        const auto rows = db.query(QStringLiteral("SELECT * FROM profiles WHERE [callsign]=\"FROM\""));
        QCOMPARE(rows.size(), 1);
        // "FROM" in the WHERE clause is also compared as text: the row is found, and its hash
        // reads a"b.
        QCOMPARE(rows.first().value("hash").toString(), QStringLiteral("a\"b"));
    }

    void newRowsGetLargerIds()
    {
        QTemporaryDir dir;
        Database db;
        DatabaseStartUp::run(db, dir.filePath(QStringLiteral("data.db")), report());
        db.exec(QStringLiteral("INSERT INTO logs ([id],[from]) VALUES (41,'A')"));
        db.exec(QStringLiteral("INSERT INTO logs ([from]) VALUES ('B')"));
        // An explicit id of 41 followed by a row without one gives 42, one above the largest id
        // present.
        QCOMPARE(db.lastInsertId(), 42);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseStartUp)
#include "tst_databasestartup.moc"
