// Upload throughput against a loopback live server that acknowledges at once,
// beside the 33.3 contacts per second that the 30 ms pause allows, and the
// time of one profile's contact query among 10,000 to 200,000 rows of other
// callsigns, with and without the index that serves it.

#include "Bench.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"
#include "upload/LiveUploader.h"
#include "upload/UploadWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

namespace {

// A 30 ms pause between contacts allows 1000 / 30 ≈ 33.3 contacts per second, the ceiling each
// measured rate is compared with.
constexpr double PauseLimitPerSecond = 1000.0 / 30.0;

// Answers every request line at once: logins with login_ok, the rest with qso_ok.
class AcknowledgingServer : public QObject
{
public:
    AcknowledgingServer()
    {
        // Port 0 lets the system pick a free port, which port() reads back for the uploader.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Accepted sockets are parented to this object, so they are destroyed along with
                // the server.
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    while (socket->canReadLine()) {
                        const QByteArray line = socket->readLine();
                        // A line that contains the text "type":"login" gets a login reply; every
                        // other line is acknowledged as a contact.
                        socket->write(line.contains("\"type\":\"login\"") ? "{\"type\":\"login_ok\"}\r\n"
                                                                          : "{\"type\":\"qso_ok\"}\r\n");
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

void insertContacts(Database &db, const QString &from, int count)
{
    // One transaction around all the inserts commits them together, instead of once per row.
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i) {
        db.exec(QStringLiteral("INSERT INTO [logs] ([datetime],[from],[to],[frequency],[mode],[RSTSent]) "
                               "VALUES ('2024-03-09 14:05:00',:FROM,'W9XYZ','14025','CW','599')"),
                {{QStringLiteral(":FROM"), from}});
    }
    db.exec(QStringLiteral("COMMIT"));
}

// Builds a fresh database with `profiles` profiles of `contactsPerProfile` contacts each, runs one
// upload cycle against the loopback server, and counts a contact as delivered on each "Contact
// confirmed! (" status line. E.g. 150 delivered in 5.0 s is 30 per second, 90 % of the pause
// limit.
double deliveryRate(int profiles, int contactsPerProfile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    Database db;
    DatabaseStartUp::run(db, path, [](const QString &) {});
    for (int p = 0; p < profiles; ++p) {
        const QString callsign = QStringLiteral("K%1ABC").arg(p);
        db.exec(
            QStringLiteral("INSERT INTO [profiles] ([callsign],[hash]) VALUES (:C,:H)"),
            {{QStringLiteral(":C"), callsign}, {QStringLiteral(":H"), QStringLiteral("hash-") + callsign}});
        insertContacts(db, callsign, contactsPerProfile);
    }

    AcknowledgingServer server;
    LiveUploader uploader(path, QStringLiteral("Corvela Client v3.2"), [] { return false; });
    LiveServerOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = server.port();
    // Both port fields point to the loopback server, so it is reached whichever of the two the
    // uploader uses.
    options.devModePort = server.port();
    uploader.setOptions(options);
    int delivered = 0;
    QObject::connect(&uploader, &LiveUploader::statusLine, &uploader, [&delivered](const QString &line) {
        if (line.startsWith(QLatin1String("Contact confirmed! (")))
            ++delivered;
    });
    QEventLoop loop;
    QObject::connect(&uploader, &LiveUploader::cycleFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    uploader.startCycle();
    // Blocks in a local event loop until cycleFinished quits it, so socket and timer events run
    // meanwhile.
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double rate = delivered / seconds;
    std::printf("%d profile(s) x %d contacts: %d delivered in %.2f s = %.1f contacts/s "
                "(pause limit %.1f/s, %.1f %% of it)\n",
                profiles, contactsPerProfile, delivered, seconds, rate, PauseLimitPerSecond,
                100.0 * rate / PauseLimitPerSecond);
    return rate;
}

// Best and mean of 20 runs of one profile's query, in milliseconds.
QPair<double, double> queryTime(Database &db)
{
    // Best and mean both come from the same 20 timed calls.
    constexpr int Runs = 20;
    qint64 best = std::numeric_limits<qint64>::max();
    qint64 total = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype found = ContactStore::newestOf(db, QStringLiteral("K1ABC")).size();
        const qint64 elapsed = timer.nsecsElapsed();
        // Only the profile's 10 contacts inserted first should match; any other count is printed,
        // so a wrong result is visible next to the timing.
        if (found != 10)
            std::printf("contact query found %lld rows instead of 10\n", static_cast<long long>(found));
        best = qMin(best, elapsed);
        total += elapsed;
    }
    return {double(best) / 1e6, double(total) / Runs / 1e6};
}

// Returns the mean at the largest size, with the index.
double contactQueryTimes(const QString &dir)
{
    const QString path = dir + QStringLiteral("/query.db");
    Database db;
    DatabaseStartUp::run(db, path, [](const QString &) {});
    // The profile's 10 rows go in first; the other rows then grow around them.
    insertContacts(db, QStringLiteral("K1ABC"), 10);
    int rows = 0;
    double mean = 0;
    for (const int size : {10000, 50000, 200000}) {
        db.exec(QStringLiteral("BEGIN"));
        // `rows` carries over from one size to the next, so each round adds only the difference:
        // 10,000 rows, then 40,000 more, then 150,000 more, spread over 50 other callsigns.
        for (; rows < size; ++rows) {
            db.exec(QStringLiteral("INSERT INTO [logs] ([datetime],[from],[to],[frequency],[mode]) "
                                   "VALUES ('2024-03-09 14:05:00',:FROM,'W9XYZ','14025','CW')"),
                    {{QStringLiteral(":FROM"), QStringLiteral("OTHER%1").arg(rows % 50)}});
        }
        db.exec(QStringLiteral("COMMIT"));
        const auto [best, indexedMean] = queryTime(db);
        // The index is dropped to time a full scan, then rebuilt with createIndexes, which is
        // timed too; the next round therefore starts with the index in place again.
        db.exec(QStringLiteral("DROP INDEX [logs_trimmed_from]"));
        const auto [scanBest, scanMean] = queryTime(db);
        QElapsedTimer creation;
        creation.start();
        ContactStore::createIndexes(db);
        const double creationMs = creation.nsecsElapsed() / 1e6;
        std::printf("contact query of one profile among %d other rows: best %.3f ms, mean %.3f ms "
                    "(without the index: best %.2f ms, mean %.2f ms; creating the index on them at "
                    "start-up took %.0f ms)\n",
                    size, best, indexedMean, scanBest, scanMean, creationMs);
        mean = indexedMean;
    }
    return mean;
}

} // namespace

UploadFigures runUploadBench(const QString &dir)
{
    UploadFigures figures;
    // The query timings run first, in their own database file under `dir`.
    figures.queryMsAt200k = contactQueryTimes(dir);
    figures.uploadRate = deliveryRate(1, 150);
    // The five-profile run is printed only; the figure kept is the one-profile rate.
    deliveryRate(5, 60);
    return figures;
}
