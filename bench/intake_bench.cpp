// The contact intake on loopback: a 10,000-datagram burst through the real
// listener, buffer, drain passes and the shown main window, with the main
// thread's CPU per stored contact; and the drain pass against plain SQLite
// inserts into the same table, interleaved round by round.

#include "Bench.h"
#include "ContactTexts.h"
#include "app/engine/ClientEngine.h"
#include "app/ui/FrmMain.h"
#include "intake/BytesToString.h"
#include "intake/DrainPass.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QThread>
#include <QUdpSocket>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

QByteArray benchDatagram(int index)
{
    ContactFields fields;
    fields.timestamp = QStringLiteral("2024-01-15 18:30:05");
    return burstDatagram(fields, index % 2 ? ContactFormat::Xml : ContactFormat::Adif, index);
}

QString benchEntry(int index)
{
    return BytesToStringSafe(benchDatagram(index)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
}

qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Rows are only added here, so the highest id is the row count.
qint64 rowCount(Database &db)
{
    return db.query(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS n FROM logs"))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

struct BurstFigures
{
    qint64 lost = 0;
    double mainThreadUsPerContact = 0;
    double storeRate = 0; // first row to last row
};

// The burst with the window shown: the main thread only runs its event loop;
// a watcher thread counts the rows on a connection of its own.
BurstFigures burst(const QString &dir, int count)
{
    const QString path = dir + QStringLiteral("/burst-%1.db").arg(count);
    ClientEngine engine(path);
    engine.log().setEchoToStdout(false);
    engine.startDatabase();
    engine.db().exec(QStringLiteral("UPDATE config SET QSOBroadcastPort = 0"));
    TfrmMain window(engine);
    window.show(); // binds the listener to a free port
    QCoreApplication::processEvents();
    const quint16 port = engine.intake().listeningPort();
    if (count == 1000)
        std::printf("listener receive buffer: %d bytes requested, %d bytes granted by the kernel\n",
                    UdpListener::RequestedReceiveBufferSize, engine.intake().receiveBufferSize());

    int qsoLines = 0;
    QObject::connect(&engine.log(), &ActivityLog::lineAdded, &window, [&qsoLines](const QString &line) {
        qsoLines += line.contains(QLatin1String(" - QSO: ["));
    });

    QEventLoop loop;
    std::atomic<qint64> rows{0};
    std::atomic<bool> watching{true};
    QElapsedTimer clock;
    qint64 firstRowNs = -1;
    qint64 lastRowNs = -1;
    const qint64 cpuBefore = threadCpuNs();
    clock.start();
    std::thread sender([&] {
        QUdpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        for (int index = 0; index < count; ++index)
            socket.writeDatagram(benchDatagram(index), QHostAddress(QHostAddress::LocalHost), port);
    });
    std::thread watcher([&] {
        Database db;
        db.open(path);
        qint64 lastChangeNs = 0;
        const qint64 patienceNs = 5'000'000'000LL + Intake::DrainIntervalMs * 1'000'000LL;
        while (watching && rows < count && clock.nsecsElapsed() - lastChangeNs < patienceNs) {
            const qint64 now = rowCount(db);
            if (now != rows) {
                if (rows == 0)
                    firstRowNs = clock.nsecsElapsed();
                rows = now;
                lastRowNs = lastChangeNs = clock.nsecsElapsed();
            }
            QThread::usleep(1000);
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The QSO lines still on their way, and the view's last batch.
    QElapsedTimer tail;
    tail.start();
    while (qsoLines < rows && tail.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
    QCoreApplication::processEvents();
    const qint64 cpuNs = threadCpuNs() - cpuBefore;
    watching = false;
    sender.join();
    watcher.join();

    BurstFigures figures;
    figures.lost = count - rows;
    figures.mainThreadUsPerContact = rows ? cpuNs / 1e3 / double(rows) : 0;
    figures.storeRate = lastRowNs > firstRowNs ? (rows - 1) / ((lastRowNs - firstRowNs) / 1e9) : 0;
    std::printf("N=%d burst, window shown: datagrams lost %lld; main-thread CPU %.1f ms = %.2f us per stored "
                "contact; store rate first to last row %.0f contacts/s\n",
                count, count - qint64(rows), cpuNs / 1e6, figures.mainThreadUsPerContact, figures.storeRate);
    engine.shutdown();
    return figures;
}

// Plain SQLite: one prepared insert, auto-commit, the client's connection
// settings and its own table (index included), so only the client's work differs.
struct PassFigures
{
    double perSecond = 0;
    double storeCpuUs = 0; // CPU of the storing thread per contact
};

PassFigures plainInserts(const QString &path, int count)
{
    {
        Database schema;
        DatabaseStartUp::run(schema, path, [](const QString &) {});
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL;"
                 "PRAGMA busy_timeout = 5000;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, ContactStore::insertStatement().toUtf8().constData(), -1, &insert, nullptr);
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuBefore = threadCpuNs();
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
    const qint64 cpuNs = threadCpuNs() - cpuBefore;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return {count / seconds, cpuNs / 1e3 / count};
}

// One drain pass over `entries` on a worker, its lines going to a log on this
// thread, which runs its event loop meanwhile as the main thread does.
PassFigures drainPass(const QString &path, const QStringList &entries)
{
    {
        Database schema;
        DatabaseStartUp::run(schema, path, [](const QString &) {});
    }
    ActivityLog log;
    log.setEchoToStdout(false);
    RepeatedLines drops(log);
    const std::atomic<bool> devMode{false};
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsedNs = 0;
    qint64 storeCpuNs = 0;
    const qint64 mainCpuBefore = threadCpuNs();
    const qint64 processCpuBefore = processCpuNs();
    std::thread worker([&] {
        const qint64 before = threadCpuNs();
        const DrainOutcome outcome = DrainPass(path, log, drops, devMode).run(entries);
        storeCpuNs = threadCpuNs() - before;
        elapsedNs = clock.nsecsElapsed();
        if (!outcome.unstored.isEmpty())
            std::printf("drain pass failed: %s\n", qPrintable(outcome.failure));
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QCoreApplication::processEvents();
    const qint64 mainCpu = threadCpuNs() - mainCpuBefore;
    const qint64 processCpu = processCpuNs() - processCpuBefore;
    std::printf(
        "  CPU per contact: store thread %.1f us, main thread %.1f us, decoder and the rest %.1f us\n",
        storeCpuNs / 1e3 / entries.size(), mainCpu / 1e3 / entries.size(),
        (processCpu - storeCpuNs - mainCpu) / 1e3 / entries.size());
    return {entries.size() / (elapsedNs / 1e9), storeCpuNs / 1e3 / entries.size()};
}

// The rate ratio needs a core for each thread of the pass; on a shared machine
// the CPU ratio of the storing threads shows what the store itself costs.
void drainVersusPlain(const QString &dir, int count, int rounds, IntakeFigures &figures)
{
    QStringList entries;
    for (int index = 0; index < count; ++index)
        entries << benchEntry(index);
    QList<double> drain;
    QList<double> plain;
    QList<double> ratios;
    QList<double> cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        const PassFigures plainRound = plainInserts(dir + QStringLiteral("/plain-%1.db").arg(round), count);
        const PassFigures drainRound = drainPass(dir + QStringLiteral("/drain-%1.db").arg(round), entries);
        plain << plainRound.perSecond;
        drain << drainRound.perSecond;
        ratios << drainRound.perSecond / plainRound.perSecond;
        cpuRatios << plainRound.storeCpuUs / drainRound.storeCpuUs;
        std::printf(
            "round %d: drain pass %.0f contacts/s, plain inserts %.0f/s, ratio %.2f; CPU of the storing "
            "thread per contact %.1f us against %.1f us plain\n",
            round + 1, drain.last(), plain.last(), drain.last() / plain.last(), drainRound.storeCpuUs,
            plainRound.storeCpuUs);
    }
    figures.drainRate = median(drain);
    figures.plainRate = median(plain);
    figures.drainRatio = median(ratios);
    std::printf("drain pass of %d entries (half XML, half ADIF), medians of %d interleaved rounds: %.0f "
                "contacts/s; plain auto-commit inserts %.0f/s; median of the rounds' ratios %.2f (storing "
                "thread's CPU ratio %.2f)\n",
                count, rounds, figures.drainRate, figures.plainRate, figures.drainRatio, median(cpuRatios));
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

IntakeFigures runIntakeBench(const QString &dir)
{
    IntakeFigures figures;
    decodeCost(10000);
    drainVersusPlain(dir, 10000, 7, figures);
    figures.lost1k = burst(dir, 1000).lost;
    const BurstFigures large = burst(dir, 10000);
    figures.lost10k = large.lost;
    figures.mainThreadUsPerContact = large.mainThreadUsPerContact;
    return figures;
}
