/*
 * Helpers for the fault tests read Linux /proc to tell whether a UDP port is bound, and optionally
 * by which process. They also start the client and wait until it is ready, seed its profile and
 * stored contacts, run sender bursts, and read the worked calls back from the client and server
 * databases. startClient keeps a fixed order: it waits for the database upgrade message, then
 * stores the profile, then waits for the broadcast port. Each database helper opens its own
 * Database for a single query, so every read sees the file as it stands.
 */
#include "FaultRig.h"

#include "store/ContactStore.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace FaultRig {

namespace {

// The calls are collected as read, without trimming.
QSet<QString> callsIn(const QString &path, const QString &sql)
{
    Database db;
    db.open(path);
    QSet<QString> calls;
    for (const Database::Row &row : db.query(sql))
        calls.insert(row.value(QStringLiteral("to")).toString());
    return calls;
}

// Lists /proc/<pid>/fd and keeps the last path part of each link target. A socket shows up as
// "socket:[<inode>]", which contains no '/' and is kept whole.
QSet<QString> socketsOf(qint64 pid)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    QSet<QString> sockets;
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::Files | QDir::System))
        sockets.insert(descriptor.symLinkTarget().section(QLatin1Char('/'), -1));
    return sockets;
}

} // namespace

// In /proc/net/udp, field 1 is the local address as hex IP:port and field 9 is the socket inode.
// The port is written as four upper-case hex digits, so 12060 becomes "2F1C". With pid at 0 or
// below, any process counts. Otherwise the inode must be among that process's open sockets. An
// unreadable table gives false.
bool udpPortBound(quint16 port, qint64 pid)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QSet<QString> sockets = pid > 0 ? socketsOf(pid) : QSet<QString>();
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields.at(1).endsWith(':' + local) &&
            (pid <= 0 ||
             sockets.contains(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields.at(9))))))
            return true;
    }
    return false;
}

void storeProfile(const QString &clientDatabase, const QString &callsign, const QString &hash)
{
    Database db;
    db.open(clientDatabase);
    db.exec(QStringLiteral("REPLACE INTO [profiles] ([callsign],[hash]) VALUES (:CALLSIGN,:HASH)"),
            {{QStringLiteral(":CALLSIGN"), callsign}, {QStringLiteral(":HASH"), hash}});
}

bool waitForBroadcastPort(TestSupport::ClientProcess &client, int timeoutMs)
{
    const auto bound = [&client] { return udpPortBound(BroadcastPort, client.process().processId()); };
    const auto gaveUp = [&client] {
        return client.process().state() != QProcess::Running ||
               client.output().contains(QStringLiteral("UDP bind failed"));
    };
    // The port is polled every 20 ms. The wait stops early if the client exits or reports a bind
    // failure, and the final bound() decides, so giving up returns false.
    return TestSupport::waitUntil([&] { return bound() || gaveUp(); }, timeoutMs, 20) && bound();
}

bool startClient(TestSupport::ClientProcess &client, const QString &callsign, const QString &hash)
{
    client.start();
    if (!client.waitForOutput(QStringLiteral("Database successfully upgraded to version 5")))
        return false;
    // An empty callsign starts the client without a stored profile.
    if (!callsign.isEmpty())
        storeProfile(client.databasePath(), callsign, hash);
    return waitForBroadcastPort(client, 10000);
}

bool sendBurst(int count, const QString &callsign, const QString &prefix)
{
    QProcess sender;
    sender.start(qEnvironmentVariable("CORVELA_SENDER_EXE"),
                 {QStringLiteral("--count"), QString::number(count), QStringLiteral("--rate"),
                  QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("xml"),
                  QStringLiteral("--port"), QString::number(BroadcastPort), QStringLiteral("--mycall"),
                  callsign, QStringLiteral("--call"), prefix});
    // The rate is 0 and the limit 60 s. True only for a normal exit with code 0.
    return sender.waitForFinished(60000) && sender.exitStatus() == QProcess::NormalExit &&
           sender.exitCode() == 0;
}

QSet<QString> storedCalls(const QString &clientDatabase)
{
    return callsIn(clientDatabase, QStringLiteral("SELECT [to] FROM [logs]"));
}

// DISTINCT collapses repeated rows for the same worked call into one.
QSet<QString> deliveredCalls(const QString &serverDatabase)
{
    return callsIn(serverDatabase, QStringLiteral("SELECT DISTINCT [to] FROM [contacts]"));
}

// Counts rows rather than distinct calls, so duplicates in the client's store show up here but not
// in storedCalls.
int storedCount(const QString &clientDatabase)
{
    Database db;
    db.open(clientDatabase);
    return db.query(QStringLiteral("SELECT count(*) AS n FROM [logs]"))
        .value(0)
        .value(QStringLiteral("n"))
        .toInt();
}

// Seeds the client's store with contacts STORED/0 to STORED/<count-1>. All share one fixed time,
// frequency, mode and report and go through ContactStore's inserter.
void storeContacts(const QString &clientDatabase, const QString &callsign, int count)
{
    Database db;
    db.open(clientDatabase);
    ContactStore::Inserter inserter(db);
    for (int index = 0; index < count; ++index) {
        ContactRecord contact;
        contact.datetime = QStringLiteral("2024-03-09 14:05:00");
        contact.from = callsign;
        contact.to = QStringLiteral("STORED/%1").arg(index);
        contact.frequency = QStringLiteral("14025");
        contact.mode = QStringLiteral("CW");
        contact.RSTRecv = QStringLiteral("599");
        contact.RSTSent = QStringLiteral("599");
        inserter.insert(contact);
    }
}

// Adds the live port and one account to the given database path, followed by any further server
// options.
QStringList liveServerArguments(const QString &database, const QString &account, const QStringList &more)
{
    return QStringList{QStringLiteral("--database"),  database,
                       QStringLiteral("--live-port"), QString::number(LivePort),
                       QStringLiteral("--account"),   account} +
           more;
}

} // namespace FaultRig
