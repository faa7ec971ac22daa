// corvela-send: sends contact datagrams to a listening client, as a logging
// program would: one contact from options, a file's bytes, or a paced burst.

#include "ContactTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>

namespace {

struct Target
{
    QHostAddress address;
    quint16 port = 0;
};

// Success only if the whole datagram was written; a short write counts as a failure and is
// reported on stderr.
bool sendOne(QUdpSocket &socket, const Target &target, const QByteArray &datagram)
{
    if (socket.writeDatagram(datagram, target.address, target.port) == datagram.size())
        return true;
    std::fprintf(stderr, "send failed: %s\n", qPrintable(socket.errorString()));
    return false;
}

// Sends one datagram and says what went where, so the operator can match it
// with the client's activity log.
int sendReported(QUdpSocket &socket, const Target &target, const QByteArray &datagram, const QString &what)
{
    // Exit code 1 when the send fails, 0 after the report line.
    if (!sendOne(socket, target, datagram))
        return 1;
    std::printf("sent %s to %s:%u (%lld bytes)\n", qPrintable(what), qPrintable(target.address.toString()),
                unsigned(target.port), static_cast<long long>(datagram.size()));
    return 0;
}

// Sends `count` distinct contacts, `rate` per second (0: as fast as possible).
int sendBurst(QUdpSocket &socket, const Target &target, const ContactFields &fields, ContactFormat format,
              int count, double rate)
{
    // Each datagram's send time is counted from the burst's start, not from the previous send. A
    // late send goes at once, and timing drift does not accumulate.
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    for (int index = 0; index < count; ++index) {
        if (rate > 0) {
            // Index times 1e9 is computed as a double, so large counts cannot overflow int. For
            // example, at rate 200, index 3 is due at 15 ms; if 12 ms have passed, the loop sleeps
            // 3000 µs.
            const qint64 due = qint64(index * 1e9 / rate);
            const qint64 early = due - clock.nsecsElapsed();
            if (early > 0)
                QThread::usleep(quint64(early / 1000));
        }
        if (sendOne(socket, target, burstDatagram(fields, format, index)))
            ++sent;
    }
    std::printf("sent %d of %d datagrams in %.1f ms\n", sent, count, clock.nsecsElapsed() / 1e6);
    // Exit code 0 only if every datagram of the burst was written in full.
    return sent == count ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends contact datagrams (XML or ADIF) over UDP."));
    parser.addHelpOption();
    // The struct's own defaults become the options' defaults, so the help text and an unset option
    // agree with ContactFields.
    const ContactFields defaults;
    const QList<QCommandLineOption> options = {
        {"host", "Destination host (default 127.0.0.1).", "host", "127.0.0.1"},
        {"port", "Destination UDP port (default 12060).", "port", "12060"},
        {"format", "xml or adif (default adif).", "format", "adif"},
        {"file", "Send the bytes of this file as one datagram.", "path"},
        {"count", "Send a burst of this many distinct contacts.", "n"},
        {"rate", "Datagrams per second in a burst; 0 is as fast as possible (default 0).", "per-second", "0"},
        {"mycall", "Own callsign.", "call", defaults.mycall},
        {"call", "Worked callsign (a burst appends /<index>).", "call", defaults.call},
        {"mode", "Mode.", "mode", defaults.mode},
        {"band", "Band, such as 20m.", "band", defaults.band},
        {"freq", "Frequency.", "freq"},
        {"snt", "Report sent.", "rst", defaults.snt},
        {"rcv", "Report received.", "rst", defaults.rcv},
        {"timestamp", "yyyy-MM-dd HH:mm:ss (default: now, UTC).", "time"},
        {"operator", "Operator callsign.", "call"},
        {"grid", "Grid square.", "grid"},
        {"contest", "Contest name (ADIF only).", "name"},
    };
    parser.addOptions(options);
    parser.process(app);

    Target target;
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    // setAddress takes only an IP literal, never a host name. The port must parse and lie between
    // 1 and 65535, since quint16 holds no more. Bad arguments give exit code 2.
    if (!target.address.setAddress(parser.value(QStringLiteral("host"))) || !portOk || port == 0 ||
        port > 65535) {
        std::fprintf(stderr, "host must be an IP address and port 1 to 65535\n");
        return 2;
    }
    target.port = quint16(port);
    const QString formatName = parser.value(QStringLiteral("format"));
    if (formatName != QLatin1String("xml") && formatName != QLatin1String("adif")) {
        std::fprintf(stderr, "format must be xml or adif\n");
        return 2;
    }
    const ContactFormat format =
        formatName == QLatin1String("xml") ? ContactFormat::Xml : ContactFormat::Adif;

    // Options without a default come back as empty strings. An empty timestamp then means the
    // current UTC time, and empty fields are left out of ADIF.
    ContactFields fields;
    fields.mycall = parser.value(QStringLiteral("mycall"));
    fields.call = parser.value(QStringLiteral("call"));
    fields.mode = parser.value(QStringLiteral("mode"));
    fields.band = parser.value(QStringLiteral("band"));
    fields.freq = parser.value(QStringLiteral("freq"));
    fields.snt = parser.value(QStringLiteral("snt"));
    fields.rcv = parser.value(QStringLiteral("rcv"));
    fields.timestamp = parser.value(QStringLiteral("timestamp"));
    fields.operatorCall = parser.value(QStringLiteral("operator"));
    fields.grid = parser.value(QStringLiteral("grid"));
    fields.contest = parser.value(QStringLiteral("contest"));

    QUdpSocket socket;
    // Datagrams go straight to the target, not through any configured proxy.
    socket.setProxy(QNetworkProxy::NoProxy);
    // --file wins over --count and the field options: the file's bytes go out unchanged as one
    // datagram, whatever --format says.
    if (parser.isSet(QStringLiteral("file"))) {
        QFile file(parser.value(QStringLiteral("file")));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
            return 2;
        }
        return sendReported(socket, target, file.readAll(), file.fileName());
    }
    if (parser.isSet(QStringLiteral("count"))) {
        bool countOk = false;
        const int count = parser.value(QStringLiteral("count")).toInt(&countOk);
        bool rateOk = false;
        const double rate = parser.value(QStringLiteral("rate")).toDouble(&rateOk);
        // A count below 1, a negative rate, or text that does not parse is refused with exit code
        // 2.
        if (!countOk || count < 1 || !rateOk || rate < 0) {
            std::fprintf(stderr, "count must be at least 1 and rate 0 or more\n");
            return 2;
        }
        return sendBurst(socket, target, fields, format, count, rate);
    }
    // The report line shows the frequency if one was given, else the band. With all defaults, it
    // reads "adif contact OWNCALL x DXCALL (20m, CW)".
    const QString contact = QStringLiteral("%1 contact %2 x %3 (%4, %5)")
                                .arg(formatName, fields.mycall, fields.call,
                                     fields.freq.isEmpty() ? fields.band : fields.freq, fields.mode);
    return sendReported(socket, target, contactDatagram(fields, format), contact);
}
