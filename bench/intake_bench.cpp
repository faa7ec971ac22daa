// The contact intake on loopback: a 10,000-datagram burst through the real
// listener, buffer, drain passes and the shown main window, with the main
// thread's CPU per stored contact; the drain pass, with the step that keeps
// each datagram in data.db, against plain SQLite inserts into the same table,
// interleaved round by round; and the client executable killed at several
// moments, counting what its next start stored.

#include "Bench.h"
#include "ContactTexts.h"
#include "app/engine/ClientEngine.h"
#include "app/ui/FrmMain.h"
#include "intake/BytesToString.h"
#include "intake/DrainPass.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"
#include "store/ReceivedStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSet>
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

// The durable step as the main thread takes it (one transaction per flush of
// what arrived meanwhile; here 100 datagrams a flush), then one drain pass over
// the stored datagrams on a worker, its lines going to a log on this thread,
// which runs its event loop meanwhile as the main thread does.
PassFigures drainPass(const QString &path, const QStringList &texts)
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
    const qint64 mainCpuBefore = threadCpuNs();
    const qint64 processCpuBefore = processCpuNs();
    QList<ReceivedStore::Entry> entries;
    {
        Database flush;
        flush.open(path);
        flush.setBusyTimeout(0);
        flush.leaveCheckpointsToOthers();
        constexpr qsizetype PerFlush = 100;
        for (qsizetype first = 0; first < texts.size(); first += PerFlush) {
            const QStringList chunk = texts.mid(first, PerFlush);
            const QList<qint64> ids = ReceivedStore::add(flush, chunk);
            for (qsizetype i = 0; i < chunk.size(); ++i)
                entries.append({ids.at(i), chunk.at(i)});
        }
    }
    const qint64 flushNs = clock.nsecsElapsed();
    const qint64 flushCpuNs = threadCpuNs() - mainCpuBefore;
    qint64 elapsedNs = 0;
    qint64 storeCpuNs = 0;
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
    const qint64 mainCpu = threadCpuNs() - mainCpuBefore - flushCpuNs;
    const qint64 processCpu = processCpuNs() - processCpuBefore - flushCpuNs;
    const double count = double(texts.size());
    std::printf("  per contact: keeping the datagram %.1f us (CPU %.1f us); drain CPU: store thread %.1f us, "
                "main thread %.1f us, decoder and the rest %.1f us\n",
                flushNs / 1e3 / count, flushCpuNs / 1e3 / count, storeCpuNs / 1e3 / count,
                mainCpu / 1e3 / count, (processCpu - storeCpuNs - mainCpu) / 1e3 / count);
    return {count / (elapsedNs / 1e9), (storeCpuNs + flushCpuNs) / 1e3 / count};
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
    std::printf(
        "drain pass of %d entries (half XML, half ADIF), keeping each datagram first, medians of %d "
        "interleaved rounds: %.0f contacts/s; plain auto-commit inserts %.0f/s; median of the rounds' "
        "ratios %.2f (storing threads' CPU ratio %.2f)\n",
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

// The client executable, killed with SIGKILL at a moment after the datagrams
// of one run were sent, then started again: what its start stored counts.
class KilledClient
{
public:
    explicit KilledClient(const QString &dir)
        : m_dir(dir)
    {
        QDir().mkpath(dir + QStringLiteral("/runtime"));
        QFile::setPermissions(dir + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString tarnel = qEnvironmentVariable("CORVELA_TARNEL_EXE", QStringLiteral(CORVELA_TARNEL_EXE));
        QFile::copy(tarnel, dir + QStringLiteral("/Tarnel"));
        QFile::setPermissions(dir + QStringLiteral("/Tarnel"), QFile::permissions(tarnel));
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        m_port = probe.localPort();
        probe.close();
        Database db;
        DatabaseStartUp::run(db, databasePath(), [](const QString &) {});
        db.exec(QStringLiteral("UPDATE [config] SET [QSOBroadcastPort]=:PORT"),
                {{QStringLiteral(":PORT"), qint64(m_port)}});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(dir + QStringLiteral("/Tarnel"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~KilledClient()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QString databasePath() const { return m_dir + QStringLiteral("/data.db"); }
    quint16 port() const { return m_port; }

    // Started and listening (the start's drain runs before the listener binds).
    bool start()
    {
        m_process.start();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            if (bound())
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    void terminate()
    {
        m_process.terminate();
        m_process.waitForFinished(15000);
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    bool bound() const
    {
        QFile table(QStringLiteral("/proc/net/udp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = ':' + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0') + ' ';
        return table.readAll().contains(local);
    }

    QString m_dir;
    quint16 m_port = 0;
    QProcess m_process;
};

struct KillFigures
{
    int due = 0; // arrived at least 0.2 s before the kill
    int lost = 0;
    int doubled = 0;
    int recent = 0; // arrived less than 0.2 s before the kill
    int recentStored = 0;
};

// `count` contacts at `rate` per second (0: at once); the kill comes
// `killAfterMs` after the last one was sent, or, with `killAtSent` above 0,
// right after that many were sent.
KillFigures killRun(const QString &dir, int count, int rate, int killAfterMs, int killAtSent = 0)
{
    KillFigures figures;
    KilledClient client(dir);
    if (!client.start()) {
        std::printf("  the client did not start: %s\n", qPrintable(client.output().right(500)));
        figures.lost = -1;
        return figures;
    }
    QUdpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAtNs;
    const int sending = killAtSent > 0 ? killAtSent : count;
    for (int index = 0; index < sending; ++index) {
        if (rate > 0) {
            const qint64 due = qint64(index * 1e9 / rate);
            while (clock.nsecsElapsed() < due)
                QThread::usleep(200);
        }
        socket.writeDatagram(benchDatagram(index), QHostAddress(QHostAddress::LocalHost), client.port());
        sentAtNs.append(clock.nsecsElapsed());
    }
    const qint64 killAtNs = sentAtNs.last() + qint64(killAfterMs) * 1'000'000;
    while (clock.nsecsElapsed() < killAtNs)
        QThread::usleep(200);
    client.kill();
    const qint64 killedNs = clock.nsecsElapsed();

    client.start();
    client.terminate();
    Database db;
    db.open(client.databasePath());
    QSet<QString> calls;
    int rows = 0;
    for (const Database::Row &row : db.query(QStringLiteral("SELECT [to] FROM [logs]"))) {
        calls.insert(row.value(QStringLiteral("to")).toString().trimmed());
        ++rows;
    }
    figures.doubled = rows - int(calls.size());
    for (int index = 0; index < sending; ++index) {
        ContactFields fields;
        const bool stored =
            calls.contains(fields.call + QLatin1Char('/') + QString::number(index, 36).toUpper());
        if (killedNs - sentAtNs.at(index) >= 200'000'000) {
            ++figures.due;
            figures.lost += !stored;
        } else {
            ++figures.recent;
            figures.recentStored += stored;
        }
    }
    return figures;
}

// The moments of the measurement and a few more: during a paced
// burst, after it, a single contact, and a fast burst killed while its drain
// runs (the drain starts 1.5 s after the last datagram).
qint64 killFigures(const QString &dir)
{
    struct Moment
    {
        const char *name;
        int count, rate, killAfterMs, killAtSent;
    };
    const Moment moments[] = {
        {"200 at 50/s, kill during the burst after 92 sent", 200, 50, 0, 92},
        {"200 at 50/s, kill 0.2 s after the last", 200, 50, 200, 0},
        {"200 at 50/s, kill 0.5 s after the last", 200, 50, 500, 0},
        {"1 contact, kill 0.2 s after it", 1, 0, 200, 0},
        {"1 contact, kill 1.4 s after it", 1, 0, 1400, 0},
        {"5000 at once, kill 1.50 s after the last (drain starting)", 5000, 0, 1500, 0},
        {"5000 at once, kill 1.53 s after the last (drain running)", 5000, 0, 1530, 0},
        {"5000 at once, kill 1.56 s after the last (drain running)", 5000, 0, 1560, 0},
    };
    qint64 lostOrDoubled = 0;
    int run = 0;
    for (const Moment &moment : moments) {
        const KillFigures figures = killRun(dir + QStringLiteral("/kill-%1").arg(++run), moment.count,
                                            moment.rate, moment.killAfterMs, moment.killAtSent);
        std::printf("kill -9, %s: %d arrived >= 0.2 s before the kill, lost %d, doubled %d; of the %d of "
                    "the last 0.2 s, %d stored\n",
                    moment.name, figures.due, figures.lost, figures.doubled, figures.recent,
                    figures.recentStored);
        lostOrDoubled += figures.lost < 0 ? 1 : figures.lost + figures.doubled;
    }
    return lostOrDoubled;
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
    figures.killLostOrDoubled = killFigures(dir);
    return figures;
}
