// The client executable as scripts see it: start-up output, single instance
// per runtime directory, and the end on SIGTERM.

#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using TestSupport::ClientProcess;

class TestClientProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh start logs exactly four stamped lines, and the upgrade line is the last of them.
    // terminate() must then give exit code 0, and reopening the file shows that version 5 was
    // written.
    void startsAloneCreatesTheDatabaseAndEndsOnSigterm()
    {
        ClientProcess client;
        client.start();
        QVERIFY2(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")),
                 qPrintable(client.output() + client.errorOutput()));
        const QStringList lines = client.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
        for (const QString &line : lines)
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
        QVERIFY(lines.at(0).endsWith(QStringLiteral("] Local database file: ") + client.databasePath()));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("] Local database connection established")));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("] Tables successfully created")));
        QVERIFY(QFile::exists(client.databasePath()));
        QCOMPARE(client.terminate(), 0);
        Database db;
        db.open(client.databasePath());
        QCOMPARE(db.query(QStringLiteral("SELECT number FROM version")).first().value("number").toInt(), 5);
    }

    void secondInstanceInTheSameSessionIsRefused()
    {
        ClientProcess first;
        first.start();
        QVERIFY(first.waitForOutput(QStringLiteral("Local database connection established")));

        // Sharing the first client's runtime directory makes the second client a second instance
        // in the same session.
        ClientProcess second({QStringLiteral("XDG_RUNTIME_DIR=") + first.runtimeDirectory()});
        second.start();
        QVERIFY(second.waitForExit());
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(second.errorOutput().contains(QStringLiteral("Corvela Client is already running.")));
        QVERIFY(second.output().isEmpty());
        // It is refused before any database step, so there is nothing on stdout and no database
        // file at its own path.
        QVERIFY(!QFile::exists(second.databasePath()));

        // A client left with its own environment still starts while the first one runs.
        ClientProcess otherSession;
        otherSession.start();
        QVERIFY(otherSession.waitForOutput(QStringLiteral("Local database connection established")));
        QCOMPARE(otherSession.terminate(), 0);
        QCOMPARE(first.terminate(), 0);
    }

    void fileThatIsNoDatabaseEndsStartUp()
    {
        ClientProcess client;
        QFile file(client.databasePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds 1500 bytes, so it is not empty and start-up does not treat it as a
        // missing file to set up.
        const QByteArray garbage = QByteArray("not a database ").repeated(100);
        file.write(garbage);
        file.close();
        client.start();
        QVERIFY(client.waitForExit());
        QCOMPARE(client.process().exitCode(), 1);
        QVERIFY(client.output().contains(QStringLiteral("Exception raised when connect data.db")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes must be untouched after the failed start.
        QCOMPARE(file.readAll(), garbage);
    }

    // A database fault in the first show ends start-up like one in the
    // database steps: the log lines so far, the error on stderr, exit code 1.
    void startUpFaultsEndTheProcess_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("fileUnchanged");
        // Dropping [config] lets the database steps pass, so the fault comes after start-up has
        // already written the version. The file's bytes are therefore not compared.
        QTest::newRow("no config table")
            << QStringLiteral("DROP TABLE [config]") << QStringLiteral("no such table: config") << false;
        // A text version fails when the version is read, before the version update or any other
        // write, so the file must stay byte for byte as it was.
        QTest::newRow("version not an integer")
            << QStringLiteral("UPDATE [version] SET [number]='abc'")
            << QStringLiteral("The version number \"abc\" of data.db is not an integer") << true;
    }
    void startUpFaultsEndTheProcess()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        QFETCH(bool, fileUnchanged);
        ClientProcess client;
        client.start();
        QVERIFY(client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")));
        // The first start builds a complete version-5 file, and the file is changed only after
        // this client has ended.
        QCOMPARE(client.terminate(), 0);
        TestSupport::writeDatabase(client.databasePath(), {change});
        QFile file(client.databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        client.start();
        QVERIFY2(client.waitForExit(), qPrintable(client.output()));
        QCOMPARE(client.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.process().exitCode(), 1);
        // The line is expected twice, once from each start, because the second start's open
        // succeeds before the fault.
        QCOMPARE(client.output().count(QStringLiteral("] Local database connection established")), 2);
        QVERIFY2(client.errorOutput().contains(error), qPrintable(client.errorOutput()));
        if (fileUnchanged) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        }
    }
};

QTEST_GUILESS_MAIN(TestClientProcess)
#include "tst_clientprocess.moc"
