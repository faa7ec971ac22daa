// The UDP listener as a logging program meets it: buffering of each datagram,
// the relay, binding failures, oversize and hostile datagrams.

#include "IntakeRig.h"
#include "support/TestSupport.h"

#include <QTest>

#include <utility>

namespace {

constexpr int HoldBufferMs = 600000; // no drain while a test looks at the buffer

} // namespace

class TestUdpListener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs one datagram with the buffer entries it must leave: one entry per non-empty
    // datagram, with CR and LF removed, bytes decoded as UTF-8, a bad sequence turned into U+FFFD
    // and NUL kept. A zero-length datagram leaves no entry.
    void buffering_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("buffer");
        QTest::newRow("zero-length: nothing at all") << QByteArray() << QStringList{};
        QTest::newRow("only CR LF: an empty entry") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("line breaks removed") << QByteArray("abc\r\ndef") << QStringList{"abcdef"};
        QTest::newRow("utf-8") << QByteArray("\xC3\xA9") << QStringList{"\u00E9"};
        QTest::newRow("invalid utf-8") << QByteArray("\xE9") << QStringList{"\uFFFD"};
        // The explicit length 3 keeps the NUL and the b, which a plain C string would cut off.
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3)
                                  << QStringList{QStringLiteral("a") + QChar(0) + "b"};
    }
    void buffering()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, buffer);
        IntakeRig rig({}, HoldBufferMs);
        // In dev mode each buffered datagram also writes the "UDP RECEIVED" banner counted below.
        rig.engine().enableDevMode();
        rig.send(datagram);
        // The marker is the last expected entry, so the comparison passes only once the datagram
        // sent before it has been handled; for the zero-length row this is what shows that it
        // added nothing.
        rig.send(QByteArrayLiteral("marker"));
        QTRY_COMPARE(rig.engine().intake().inboundBuffer(), buffer + QStringList{"marker"});
        const QString received = QStringLiteral("----------------- UDP RECEIVED -----------------");
        // One banner per buffered entry plus one for the marker, so the zero-length row expects
        // exactly one.
        QCOMPARE(rig.lines().count(received), buffer.size() + 1);
        QCOMPARE(rig.engine().receivingLamp(), Lamp::Received);
    }

    void zeroLengthLeavesTheLampAlone()
    {
        IntakeRig rig({}, HoldBufferMs);
        QVERIFY(rig.engine().doBindingUDP());
        // Hands an empty read straight to the handler, after binding so the engine is listening.
        rig.engine().intake().UDPServerUDPRead(QByteArray());
        QCOMPARE(rig.engine().receivingLamp(), Lamp::Idle);
        QVERIFY(rig.engine().intake().inboundBuffer().isEmpty());
    }

    // Only the exact value "Y" together with a reachable port relays. Lower case, a trailing
    // blank, "N", port 0, -5 and 70000 keep the relay off. A closed port reaches no one.
    void relay_data()
    {
        QTest::addColumn<QString>("proxyUDP");
        QTest::addColumn<qint64>("proxyPort"); // -1: the receiver's port, -2: a closed port
        QTest::addColumn<bool>("relayed");
        QTest::newRow("Y and a port") << "Y" << qint64(-1) << true;
        QTest::newRow("lower-case y") << "y" << qint64(-1) << false;
        QTest::newRow("Y with a blank") << "Y " << qint64(-1) << false;
        QTest::newRow("N") << "N" << qint64(-1) << false;
        QTest::newRow("port 0") << "Y" << qint64(0) << false;
        QTest::newRow("negative port") << "Y" << qint64(-5) << false;
        QTest::newRow("port 70000") << "Y" << qint64(70000) << false;
        QTest::newRow("closed port") << "Y" << qint64(-2) << false;
    }
    void relay()
    {
        QFETCH(QString, proxyUDP);
        QFETCH(qint64, proxyPort);
        QFETCH(bool, relayed);
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // Binding and then closing a second socket gives a port number that nothing listens on,
        // for the closed-port row.
        QUdpSocket closed;
        QVERIFY(closed.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 closedPort = closed.localPort();
        closed.close();
        // Turns the sentinels -1 and -2 into the receiver's port and the closed port; any other
        // value is written to the config unchanged.
        const qint64 port = proxyPort == -1 ? receiver.localPort() : proxyPort == -2 ? closedPort : proxyPort;
        IntakeRig rig(
            QStringLiteral("UPDATE config SET ProxyUDP = '%1', ProxyUDPPort = %2").arg(proxyUDP).arg(port),
            HoldBufferMs);

        // 17 bytes: "abc\r\ndef" (8), 0xE9 (1), NUL (1) and "<call>X" (7); the explicit length
        // keeps everything after the NUL.
        const QByteArray datagram("abc\r\ndef\xE9\0<call>X", 17);
        rig.send(datagram);
        // Sent twice, so the second datagram must still be buffered after the first was relayed,
        // or sent to the closed port.
        rig.send(datagram);
        QTRY_COMPARE(rig.engine().intake().inboundBuffer().size(), 2);
        // Relaying, whether or not anyone receives it, writes no log line.
        QCOMPARE(rig.lines(), QStringList{});
        if (!relayed) {
            // 100 ms without a datagram counts as nothing relayed.
            QVERIFY(!receiver.waitForReadyRead(100));
            return;
        }
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        // The buffer holds the cleaned text, while the relay below carries the raw bytes
        // unchanged.
        QCOMPARE(rig.engine().intake().inboundBuffer().first(),
                 QStringLiteral("abcdef\uFFFD") + QChar(0) + "<call>X");
        QHostAddress from;
        quint16 fromPort = 0;
        QByteArray received(8192, '\0');
        received.resize(receiver.readDatagram(received.data(), received.size(), &from, &fromPort));
        QCOMPARE(received, datagram);
        // The relayed datagram's source port is the listening port.
        QCOMPARE(fromPort, rig.port());
    }

    // Relaying to the broadcast port would send each datagram back to the
    // listener for ever.
    void relayToItsOwnPortIsOff()
    {
        IntakeRig rig({}, HoldBufferMs);
        const quint16 port = rig.port();
        // Broadcast port and proxy port are both set to the port now in use, and the rebind below
        // reads them.
        rig.engine().db().exec(
            QStringLiteral("UPDATE config SET QSOBroadcastPort = %1, ProxyUDP = 'Y', ProxyUDPPort = %1")
                .arg(port));
        QVERIFY(rig.engine().doBindingUDP());
        QCOMPARE(rig.port(), port);
        // The rebind still succeeds and writes exactly one line saying the relay is off.
        QCOMPARE(
            rig.lines(),
            QStringList{QStringLiteral("UDP relay is off: the proxy UDP port %1 is the QSO broadcast port "
                                       "itself")
                            .arg(port)});
        rig.send(QByteArrayLiteral("once"));
        QTRY_COMPARE(rig.engine().intake().inboundBuffer().size(), 1);
        // After a further 200 ms the buffer still holds a single "once", so the datagram was not
        // fed back into the listener.
        QTest::qWait(200);
        QCOMPARE(rig.engine().intake().inboundBuffer(), QStringList{QStringLiteral("once")});
    }

    // However many datagrams wait, the listener takes a bounded number at a
    // time and lets the event loop run (timers, Exit, SIGTERM) in between.
    void floodYieldsToTheEventLoop()
    {
#ifdef Q_OS_WIN
        // Under Wine the socket's read notifications do not arrive in turns the
        // way this measures them; the bound itself is the same code on Linux.
        QSKIP("the turn-by-turn measurement is made on Linux");
#endif
        IntakeRig rig({}, HoldBufferMs);
        // A reference, so it follows the buffer as it grows.
        const QStringList &buffer = rig.engine().intake().inboundBuffer();
        constexpr int Datagrams = 500;
        qsizetype bufferedWhenTheLoopRan = -1;
        bool posted = false;
        // Only the first datagramBuffered emission posts a queued call, because std::exchange
        // returns the previous flag; that call runs at the next event-loop turn and records how
        // many datagrams were buffered by then.
        QObject::connect(&rig.engine().intake(), &Intake::datagramBuffered, qApp, [&] {
            if (std::exchange(posted, true))
                return;
            QMetaObject::invokeMethod(
                qApp, [&] { bufferedWhenTheLoopRan = buffer.size(); }, Qt::QueuedConnection);
        });
        for (int i = 0; i < Datagrams; ++i)
            rig.send(QByteArray::number(i));
        QTRY_COMPARE(buffer.size(), Datagrams);
        // If the listener drained every waiting datagram before returning to the loop, the
        // recorded size would be 500. A value from 1 to 499 shows that it stopped partway and let
        // the loop run.
        QVERIFY2(bufferedWhenTheLoopRan > 0 && bufferedWhenTheLoopRan < Datagrams,
                 qPrintable(QString::number(bufferedWhenTheLoopRan)));
        // The first and last entries show that order is kept across the turns.
        QCOMPARE(buffer.first(), QStringLiteral("0"));
        QCOMPARE(buffer.last(), QString::number(Datagrams - 1));
    }

    void portThatCannotBeBoundIsReported_data()
    {
        QTest::addColumn<QString>("port"); // "held": a port another socket holds
        QTest::addColumn<QString>("expected");
        // For held ports only the prefix is compared, so the rest of that line is not fixed here;
        // out-of-range ports must give the whole fixed message.
        QTest::newRow("held, shared mode") << "held-shared"
                                           << "UDP bind failed: port ";
        QTest::newRow("held, exclusive") << "held"
                                         << "UDP bind failed: port ";
        QTest::newRow("above 65535") << "70000"
                                     << "UDP bind failed: port 70000 is outside 0 to 65535";
        QTest::newRow("negative") << "-1"
                                  << "UDP bind failed: port -1 is outside 0 to 65535";
    }
    void portThatCannotBeBoundIsReported()
    {
        QFETCH(QString, port);
        QFETCH(QString, expected);
        QUdpSocket holder;
        // The holder binds an ephemeral port in exclusive or shared mode, as the row says, and the
        // row's port becomes that number.
        if (port.startsWith(QLatin1String("held"))) {
            const auto mode = port == QLatin1String("held") ? QAbstractSocket::DontShareAddress
                                                            : QAbstractSocket::ShareAddress;
            QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, mode));
            port = QString::number(holder.localPort());
        }
        IntakeRig rig;
        // The first bind uses the default config, so the listener is running before the bad port
        // is set.
        QVERIFY(rig.engine().doBindingUDP());
        rig.engine().db().exec(QStringLiteral("UPDATE config SET QSOBroadcastPort = ") + port);
        // The rebind to the bad port fails with exactly one line, and port() reads 0 afterwards,
        // so the earlier socket is not left listening.
        QVERIFY(!rig.engine().doBindingUDP());
        QCOMPARE(rig.lines().size(), 1);
        QVERIFY2(rig.lines().first().startsWith(expected), qPrintable(rig.lines().first()));
        QCOMPARE(rig.port(), quint16(0));
    }

    void secondBindOfTheListeningPortFails_data()
    {
        QTest::addColumn<bool>("shareAddress");
        QTest::newRow("exclusive") << false;
        QTest::newRow("shared mode") << true;
    }
    void secondBindOfTheListeningPortFails()
    {
        QFETCH(bool, shareAddress);
        IntakeRig rig;
        QVERIFY(rig.port() != 0);
        QUdpSocket intruder;
        // While the listener holds its port, a second socket cannot bind it, even one that asks to
        // share.
        QVERIFY(
            !intruder.bind(QHostAddress::AnyIPv4, rig.port(),
                           shareAddress ? QAbstractSocket::ShareAddress : QAbstractSocket::DontShareAddress));
    }

    void rebindMovesToTheNewPortAndKeepsTheBuffer()
    {
        IntakeRig rig({}, HoldBufferMs);
        rig.send(QByteArrayLiteral("first"));
        QTRY_COMPARE(rig.engine().intake().inboundBuffer().size(), 1);
        const quint16 newPort = TestSupport::freeUdpPort();
        // A port of 0 means freeUdpPort found none, and the test cannot go on.
        QVERIFY(newPort != 0);
        const quint16 oldPort = rig.port();
        rig.engine().db().exec(QStringLiteral("UPDATE config SET QSOBroadcastPort = %1").arg(newPort));
        QVERIFY(rig.engine().doBindingUDP());
        QCOMPARE(rig.port(), newPort);
        QUdpSocket sender;
        // "old" goes to the port that was given up; the final comparison shows that it never
        // reaches the buffer.
        sender.writeDatagram("old", QHostAddress(QHostAddress::LocalHost), oldPort);
        rig.send(QByteArrayLiteral("second"));
        // "first", buffered before the rebind, survives it.
        QTRY_COMPARE(rig.engine().intake().inboundBuffer(), (QStringList{"first", "second"}));
    }

    void receiveBufferIsEnlarged()
    {
        IntakeRig rig;
        // 1 << 20 is 1048576, so the socket's receive buffer must hold at least 1 MiB.
        QVERIFY2(rig.engine().intake().receiveBufferSize() >= 1 << 20,
                 qPrintable(QString::number(rig.engine().intake().receiveBufferSize())));
    }

    void oversizeDatagramIsReportedAndTheNextStored()
    {
        IntakeRig rig;
        // 6000 bytes exceed the 5120-byte receive buffer named in the expected line.
        rig.send(QByteArray(6000, 'x'));
        rig.send(IntakeRig::contact(QStringLiteral("AFTER")));
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("AFTER"))));
        // The oversize datagram gives no row; only AFTER is stored, and its line follows the
        // exception line.
        QCOMPARE(rig.rows().size(), 1);
        QCOMPARE(
            rig.lines(),
            (QStringList{"UDP Exception: a datagram longer than the 5120-byte receive buffer was dropped",
                         IntakeRig::qsoLineOf(QStringLiteral("AFTER"))}));
    }

    void hostileInputNeverStopsTheListener()
    {
        // Entity a is 10 characters and each of b to j repeats the one before ten times, so &j;
        // would expand to 10^10 characters if entities were expanded.
        QByteArray laughs("<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\">");
        for (char level = 'b'; level <= 'j'; ++level)
            laughs += QByteArray("<!ENTITY ") + level + " \"" +
                      (QByteArray("&") + char(level - 1) + ";").repeated(10) + "\">";
        laughs += "]><contactinfo><mycall>A</mycall><mode>CW</mode><call>&j;</call></contactinfo>";
        // Inputs that must neither stop the listener nor give a row: empty, binary and malformed
        // bytes, embedded NULs, truncated XML, 1600 unclosed nested elements, the entity chain,
        // tags never closed, and 5120 '<' that exactly fill the receive buffer.
        const QList<QByteArray> hostile = {
            QByteArray(),
            QByteArray("\x00\x01\x02\xFF\xFE call", 10),
            QByteArray("\xC0\xAF\xED\xA0\x80<call:2>\xF0\x28\x8C\x28"),
            QByteArray("<call:2>DX\0<mycall:3>OWN\0", 26),
            QByteArray("<?xml version=\"1.0\"?><contactinfo><call>DX</call><mycall>"),
            QByteArray("<contactinfo>") + QByteArray("<a>").repeated(1600) + "<call>X</call>",
            QByteArray("<?xml version=\"1.0\"?><contactinfo>") + QByteArray("<a>").repeated(1600) +
                QByteArray("</a>").repeated(1200),
            laughs,
            QByteArray("<call <mycall <mode <freq <rst_rcvd <rst_sent <timestamp"),
            QByteArray("<<<<>>>>call<:>:<>"),
            QByteArray(5120, '<'),
        };
        IntakeRig rig;
        for (const QByteArray &datagram : hostile)
            rig.send(datagram);
        rig.send(IntakeRig::contact(QStringLiteral("VALID")));
        QVERIFY(rig.waitForLine(IntakeRig::qsoLineOf(QStringLiteral("VALID"))));
        // Exactly one row after VALID shows that none of the inputs above was stored as a contact.
        QCOMPARE(rig.rows().size(), 1);
        rig.send(IntakeRig::contact(QStringLiteral("AGAIN")));
        // A second good contact is stored as well, so the listener is still running after the bad
        // input.
        QVERIFY(rig.waitForRows(2));
    }
};

QTEST_GUILESS_MAIN(TestUdpListener)
#include "tst_udplistener.moc"
