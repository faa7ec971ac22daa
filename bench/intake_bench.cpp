// End-to-end benchmark of the contact intake on loopback: the real listener,
// inbound buffer and drain passes, against plain SQLite inserts on the same
// file system. Prints its figures; not a test.

#include "ContactTexts.h"
#include "app/engine/ClientEngine.h"
#include "intake/DrainPass.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

QByteArray benchDatagram(int index)
{
    ContactFields fields;
    fields.timestamp = QStringLiteral("2024-01-15 18:30:05");
    return burstDatagram(fields, index % 2 ? ContactFormat::Xml : ContactFormat::Adif, index);
}

qint64 statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Rows are only added here, so the highest id is the row count; reading it
// costs the store far less than counting while the drain writes.
qint64 rowCount(Database &db)
{
    return db.query(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS n FROM logs"))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

std::unique_ptr<ClientEngine> startEngine(const QString &path, int drainIntervalMs)
{
    auto engine = std::make_unique<ClientEngine>(path);
    engine->log().setEchoToStdout(false);
    engine->startDatabase();
    engine->db().exec(QStringLiteral("UPDATE config SET QSOBroadcastPort = 0"));
    engine->intake().setDrainInterval(drainIntervalMs);
    engine->doBindingUDP();
    return engine;
}

// Datagrams sent as fast as possible until N rows exist (or nothing moves for
// 5 s); returns the contacts per second from the hand-over to the last row.
double endToEnd(const QString &dir, int count)
{
    auto engine = startEngine(dir + QStringLiteral("/e2e-%1.db").arg(count), Intake::DrainIntervalMs);
    const quint16 port = engine->intake().listeningPort();
    if (count == 1000)
        std::printf("listener receive buffer: %d bytes requested, %d bytes granted by the kernel\n",
                    UdpListener::RequestedReceiveBufferSize, engine->intake().receiveBufferSize());

    QElapsedTimer clock;
    std::atomic<qint64> lastSentNs{0};
    clock.start();
    std::thread sender([&] {
        QUdpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        for (int index = 0; index < count; ++index)
            socket.writeDatagram(benchDatagram(index), QHostAddress(QHostAddress::LocalHost), port);
        lastSentNs = clock.nsecsElapsed();
    });

    qint64 rows = 0;
    qint64 lastChangeNs = 0;
    qint64 handOverNs = -1; // the drain pass took the buffer
    bool buffered = false;
    const qint64 patienceNs = 5'000'000'000LL + Intake::DrainIntervalMs * 1'000'000LL;
    while (rows < count && clock.nsecsElapsed() - lastChangeNs < patienceNs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool bufferedNow = !engine->intake().inboundBuffer().isEmpty();
        if (buffered && !bufferedNow && handOverNs < 0)
            handOverNs = clock.nsecsElapsed();
        buffered = bufferedNow;
        const qint64 now = rowCount(engine->db());
        if (now != rows || bufferedNow) {
            rows = now;
            lastChangeNs = clock.nsecsElapsed();
        }
        QThread::usleep(5000);
    }
    sender.join();
    const double totalS = lastChangeNs / 1e9;
    const double storeS = (lastChangeNs - handOverNs) / 1e9;
    std::printf("N=%d: datagrams lost %lld; first datagram to last row %.3f s = %.0f contacts/s "
                "(sending took %.3f s, then the %d ms quiet period); from the hand-over to the last row "
                "%.3f s = %.0f contacts/s\n",
                count, count - rows, totalS, rows / totalS, lastSentNs / 1e9, Intake::DrainIntervalMs, storeS,
                rows / storeS);
    return rows / storeS;
}

// Plain SQLite: one prepared insert, auto-commit, the client's connection settings.
double plainSqliteInsertsPerSecond(const QString &dir, int count)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(dir + QStringLiteral("/plain-%1.db").arg(count)).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;"
                 "PRAGMA busy_timeout = 5000;"
                 "CREATE TABLE logs ([id] INTEGER PRIMARY KEY, [contest] TEXT, [datetime] TEXT, [from] TEXT,"
                 " [to] TEXT, [frequency] TEXT, [mode] TEXT, [RSTRecv] TEXT, [RSTSent] TEXT, [EXCRecv] TEXT,"
                 " [EXCSent] TEXT, [operator] TEXT, [grid] TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, ContactStore::insertStatement().toUtf8().constData(), -1, &insert, nullptr);
    QElapsedTimer clock;
    clock.start();
    for (int index = 0; index < count; ++index) {
        const QByteArray call = "DX/" + QByteArray::number(index, 36);
        const char *values[] = {
            "", "2024-01-15 18:30:05", "OWNCALL", call.constData(), "14000", "CW", "599", "599", "", "", "",
            ""};
        for (int column = 0; column < 12; ++column)
            sqlite3_bind_text(insert, column + 1, values[column], -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return count / seconds;
}

// The read handler on the main thread with the entries staying buffered.
void mainThreadCostAndMemory(const QString &dir, int count)
{
    auto engine = startEngine(dir + QStringLiteral("/buffer.db"), 3'600'000);
    QList<QByteArray> datagrams;
    for (int index = 0; index < count; ++index)
        datagrams << benchDatagram(index);
    QList<qint64> costs;
    QElapsedTimer clock;
    for (const QByteArray &datagram : datagrams) {
        clock.start();
        engine->intake().UDPServerUDPRead(datagram);
        costs << clock.nsecsElapsed();
    }
    std::sort(costs.begin(), costs.end());
    std::printf("main thread per datagram (read handler: decode bytes, buffer, lamp, timer): median %.2f us, "
                "99th percentile %.2f us\n",
                costs[costs.size() / 2] / 1e3, costs[costs.size() * 99 / 100] / 1e3);
    // The real listener: datagrams already queued in the socket, taken by the event loop.
    const int queued = 1000;
    QUdpSocket sender;
    sender.setProxy(QNetworkProxy::NoProxy);
    for (int index = 0; index < queued; ++index)
        sender.writeDatagram(datagrams.at(index), QHostAddress(QHostAddress::LocalHost),
                             engine->intake().listeningPort());
    const qsizetype before = engine->intake().inboundBuffer().size();
    clock.start();
    while (engine->intake().inboundBuffer().size() < before + queued)
        QCoreApplication::processEvents();
    std::printf(
        "main thread per datagram through the listener (socket reads, handler, event loop): %.2f us\n",
        clock.nsecsElapsed() / 1e3 / queued);
    std::printf("with %lld entries buffered: resident %lld KiB, peak resident so far %lld KiB\n",
                qint64(engine->intake().inboundBuffer().size()), statusKiB("VmRSS:"), statusKiB("VmHWM:"));
}

void decodeCost(int count)
{
    for (const ContactFormat format : {ContactFormat::Xml, ContactFormat::Adif}) {
        QStringList entries;
        for (int index = 0; index < count; ++index) {
            ContactFields fields;
            QString entry = QString::fromUtf8(burstDatagram(fields, format, index));
            entries << entry.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        }
        QElapsedTimer clock;
        clock.start();
        int stored = 0;
        for (const QString &entry : entries) {
            for (const EntryMapping &mapping : mapEntry(entry, false))
                stored += mapping.record.has_value();
        }
        std::printf("decode and map per %s record: %.2f us (%d of %d stored)\n",
                    format == ContactFormat::Xml ? "XML" : "ADIF", clock.nsecsElapsed() / 1e3 / count, stored,
                    count);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QTemporaryDir dir(arguments.size() > 1 ? arguments.at(1) + QStringLiteral("/intake-bench-XXXXXX")
                                           : QString());
    std::printf("working directory: %s\n", qPrintable(dir.path()));

    mainThreadCostAndMemory(dir.path(), 10000);
    decodeCost(10000);
    for (const int count : {1000, 10000}) {
        const double client = endToEnd(dir.path(), count);
        const double plain = plainSqliteInsertsPerSecond(dir.path(), count);
        std::printf("N=%d: plain SQLite auto-commit inserts, same settings and file system: %.0f per second; "
                    "client store rate / plain = %.2f\n",
                    count, plain, client / plain);
    }
    std::printf("peak resident memory of the whole run: %lld KiB\n", statusKiB("VmHWM:"));
    return 0;
}
