// The whole chain as an operator meets it, on loopback and the fixed ports: the
// sender plays the logging programs, the client stores and uploads, and the
// local server takes the contacts on 8008, refusing one and dropping a connection.

#include "faults/FaultRig.h"
#include "support/LocalServerProcess.h"

#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTest>

namespace {

// One account serves as the sender's own call, the server login and the from field of every
// uploaded contact.
const QString Account = QStringLiteral("E2E1");
// The server refuses contacts with this worked call, answering with RefusalCode.
const QString RefusedCall = QStringLiteral("ZZ9REF");
const QString RefusalCode = QStringLiteral("DUPE");
using FaultRig::BroadcastPort;
using FaultRig::LivePort;
constexpr int BurstSize = 100;
// The server drops a connection after this many contacts, so the 200-contact run must reconnect at
// least once.
constexpr int ContactsPerConnection = 90;

// The worked callsigns of a sender burst: the prefix, '/', the index in base 36.
QSet<QString> burstCalls(const QString &prefix)
{
    QSet<QString> calls;
    for (int index = 0; index < BurstSize; ++index)
        calls.insert(prefix + QLatin1Char('/') + QString::number(index, 36).toUpper());
    return calls;
}

// Runs the sender named by CORVELA_SENDER_EXE against the broadcast port as Account, plus the
// given arguments. It returns true only for a normal exit with code 0 within 15 s.
bool runSender(const QStringList &arguments)
{
    QProcess sender;
    sender.start(qEnvironmentVariable("CORVELA_SENDER_EXE"),
                 QStringList{QStringLiteral("--port"), QString::number(BroadcastPort),
                             QStringLiteral("--mycall"), Account} +
                     arguments);
    return sender.waitForFinished(15000) && sender.exitStatus() == QProcess::NormalExit &&
           sender.exitCode() == 0;
}

QStringList sendBurst(const QString &format, const QString &prefix)
{
    return {QStringLiteral("--format"), format,
            QStringLiteral("--call"),   prefix,
            QStringLiteral("--count"),  QString::number(BurstSize),
            QStringLiteral("--rate"),   QStringLiteral("2000")};
}

// The probe binds the port and releases it when it goes out of scope. A false result means someone
// else holds the port.
bool tcpPortFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// The worked callsigns of `rows`, trimmed: a value read from ADIF tags keeps
// the blank that separates it from the next tag.
QSet<QString> workedCalls(const QList<Database::Row> &rows)
{
    QSet<QString> calls;
    for (const Database::Row &row : rows)
        calls.insert(row.value(QStringLiteral("to")).toString().trimmed());
    return calls;
}

// Each call opens its own Database and reads the client's store as it stands at that moment.
QList<Database::Row> storedContacts(const QString &databasePath)
{
    Database db;
    db.open(databasePath);
    return db.query(QStringLiteral("SELECT [from],[to] FROM [logs]"));
}

QList<Database::Row> storedContactsOfAccount(const QString &databasePath)
{
    Database db;
    db.open(databasePath);
    return db.query(QStringLiteral("SELECT [from],[to] FROM [logs] WHERE [from]=:FROM"),
                    {{QStringLiteral(":FROM"), Account}});
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixed ports are used, so the test skips when they are busy. The client is ready only after
    // the database upgrade message has appeared and its own process holds the UDP port. The
    // profile stored with the server's hash lets the client upload as Account.
    void contactsTravelFromLoggerToServer()
    {
        if (!tcpPortFree(LivePort))
            QSKIP("Port 8008 on 127.0.0.1 is in use");
        if (FaultRig::udpPortBound(BroadcastPort))
            QSKIP("UDP port 12060 is in use");
        LocalServerProcess server({QStringLiteral("--live-port"), QString::number(LivePort),
                                   QStringLiteral("--account"), Account + QStringLiteral(":e2e-password"),
                                   QStringLiteral("--refuse-call"),
                                   RefusedCall + QLatin1Char(':') + RefusalCode,
                                   QStringLiteral("--close-after"), QString::number(ContactsPerConnection)});
        QVERIFY2(server.ready(), qPrintable(server.output()));

        TestSupport::ClientProcess client({QStringLiteral("CORVELA_LIVE_HOST=127.0.0.1")});
        client.start();
        QVERIFY2(client.waitForOutput(QStringLiteral("Database successfully upgraded")),
                 qPrintable(client.output() + client.errorOutput()));
        // Passing the client's process id makes sure this client, not some other process, holds
        // the port.
        QTRY_VERIFY_WITH_TIMEOUT(FaultRig::udpPortBound(BroadcastPort, client.process().processId()), 5000);
        QVERIFY2(!client.output().contains(QStringLiteral("UDP bind failed")), qPrintable(client.output()));
        FaultRig::storeProfile(client.databasePath(), Account, server.hashOf(Account));

        QVERIFY(runSender(sendBurst(QStringLiteral("xml"), QStringLiteral("XA"))));
        QVERIFY(runSender(sendBurst(QStringLiteral("adif"), QStringLiteral("AD"))));
        QVERIFY(runSender(
            {QStringLiteral("--format"), QStringLiteral("xml"), QStringLiteral("--call"), RefusedCall}));

        // The refused contact waits out its delay while the others go.
        QTRY_VERIFY2_WITH_TIMEOUT(
            server.output().contains(QStringLiteral("REFUSED %1 x %2 ").arg(Account, RefusedCall)) &&
                workedCalls(storedContactsOfAccount(client.databasePath())) == QSet<QString>{RefusedCall},
            qPrintable(client.output().right(2000)), 45000);
        // The client logs the server's refusal code and text for the refused contact.
        QVERIFY(client.output().contains(
            QStringLiteral("] Server rejected QSO: %1 - Contact refused on purpose\n").arg(RefusalCode)));
        QCOMPARE(workedCalls(storedContactsOfAccount(client.databasePath())), QSet<QString>{RefusedCall});
        const QSet<QString> xmlCalls = burstCalls(QStringLiteral("XA"));
        const QSet<QString> adifCalls = burstCalls(QStringLiteral("AD"));
        QVERIFY(workedCalls(server.contacts()).contains(xmlCalls));
        // The server holds exactly the two bursts, so the refused call never reached it.
        QCOMPARE(workedCalls(server.contacts()), xmlCalls + adifCalls);
        QCOMPARE(client.terminate(), 0);

        // Nothing is lost: every contact is on the server or still stored, and
        // the refused one only in the store.
        const QList<Database::Row> onServer = server.contacts();
        const QSet<QString> stored = workedCalls(storedContacts(client.databasePath()));
        QCOMPARE(workedCalls(onServer) + stored, xmlCalls + adifCalls + QSet<QString>{RefusedCall});
        QVERIFY(stored.contains(RefusedCall));
        QVERIFY(!workedCalls(onServer).contains(RefusedCall));
        for (const Database::Row &row : onServer)
            QCOMPARE(row.value(QStringLiteral("from")).toString().trimmed(), Account);

        const QString log = client.output();
        // There is one confirmation line per row on the server, so no contact was confirmed twice
        // or left unlogged. The two checks that follow name the first and last contacts of the XML
        // burst.
        QCOMPARE(log.count(QStringLiteral("] Contact confirmed! (")), onServer.size());
        QVERIFY(log.contains(QStringLiteral("] Contact confirmed! (E2E1 x XA/0) in 14000 (CW) at ")));
        QVERIFY(log.contains(QStringLiteral("] Contact confirmed! (E2E1 x XA/2R) in 14000 (CW) at ")));
        // A CLOSE line shows the server dropped a connection at least once, after the 90-contact
        // limit.
        QVERIFY2(server.output().contains(QStringLiteral("CLOSE 127.0.0.1:")), qPrintable(server.output()));
        QCOMPARE(server.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
