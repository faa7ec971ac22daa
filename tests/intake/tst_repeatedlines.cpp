// Lines that repeat one reason: the first at once, the repeats of the window
// as one count line when it ends, naming at most ten callsigns.

#include "base/ActivityLog.h"
#include "intake/RepeatedLines.h"
#include "support/WaitUntil.h"

#include <QTest>

namespace {

// Length of a counting window in milliseconds; waiting twice this long with no add shows that a
// window ended without writing anything.
constexpr int WindowMs = 300;

class Rig
{
public:
    Rig()
    {
        m_log.setEchoToStdout(false);
        QObject::connect(&m_log, &ActivityLog::lineAdded, [this](const QString &line) {
            // Keeps only the text after the first "] ", so stamps before it stay out of the
            // comparisons; if "] " is missing, indexOf gives -1 and mid(1) drops just the first
            // character.
            m_lines << line.mid(line.indexOf(QLatin1String("] ")) + 2);
        });
    }
    ActivityLog m_log;
    // Declared after m_log, so the log already exists when RepeatedLines is built on it, since
    // members are built in declaration order.
    RepeatedLines repeated{m_log, WindowMs};
    QStringList m_lines;
};

} // namespace

class TestRepeatedLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repeatsAreCountedWhenTheWindowEnds()
    {
        Rig rig;
        // Trace: K1A is the first "no mode" and is written at once; K1B is a repeat; K1C has
        // another reason and is written at once too; the add without a callsign is counted but not
        // named; K1D is a repeat. That makes a count of 3 with two names.
        rig.repeated.add("Lost: no mode", "Lost (K1A): no mode", "K1A");
        rig.repeated.add("Lost: no mode", "Lost (K1B): no mode", "K1B");
        rig.repeated.add("Lost: no RST", "Lost (K1C): no RST", "K1C");
        rig.repeated.add("Lost: no mode", "Lost: no mode");
        rig.repeated.add("Lost: no mode", "Lost (K1D): no mode", "K1D");
        QCOMPARE(rig.m_lines, (QStringList{"Lost (K1A): no mode", "Lost (K1C): no RST"}));

        // The count line appears only when the window ends, so this polls for it.
        QVERIFY(TestSupport::waitUntil([&] { return rig.m_lines.size() == 3; }));
        QCOMPARE(rig.m_lines.last(), "Lost: no mode (3 more in the last minute: K1B, K1D and 1 more)");
        // A lasting fault writes a line a window; a quiet window closes it.
        rig.repeated.add("Lost: no mode", "Lost (K1E): no mode", "K1E");
        QVERIFY(TestSupport::waitUntil([&] { return rig.m_lines.size() == 4; }));
        QCOMPARE(rig.m_lines.last(), "Lost: no mode (1 more in the last minute: K1E)");
        // Two windows without an add: the window after the K1E line writes nothing, and the next
        // add is a first again.
        QTest::qWait(2 * WindowMs);
        QCOMPARE(rig.m_lines.size(), 4);
        rig.repeated.add("Lost: no mode", "Lost (K1F): no mode", "K1F");
        QCOMPARE(rig.m_lines.last(), "Lost (K1F): no mode");
    }

    void namesTenAndCountsTheRest()
    {
        Rig rig;
        // Sixteen adds, C0 to C15: C0 is written at once and the other 15 are repeats, of which C1
        // to C10 are named and 5 only counted.
        for (int i = 0; i <= 15; ++i)
            rig.repeated.add("Lost: %1 %2", QStringLiteral("Lost (C%1)").arg(i),
                             QStringLiteral("C%1").arg(i));
        rig.repeated.flush();
        // The reason key appears word for word in the count line, and its %1 and %2 are never
        // filled in.
        QCOMPARE(rig.m_lines,
                 (QStringList{"Lost (C0)", "Lost: %1 %2 (15 more in the last minute: C1, C2, C3, C4, "
                                           "C5, C6, C7, C8, C9, C10 and 5 more)"}));
    }

    // At exit the counts are written; nothing waits for a window afterwards.
    void flushWritesTheCountsAndStartsAnew()
    {
        Rig rig;
        rig.repeated.add("UDP: too long", "UDP: too long");
        rig.repeated.add("UDP: too long", "UDP: too long");
        rig.repeated.add("Lost: no mode", "Lost (K1A): no mode", "K1A");
        rig.repeated.flush();
        // Only the reason with repeats gets a count line at flush; "no mode" was seen once. A
        // repeat without a callsign gives a count line with no names.
        QCOMPARE(rig.m_lines, (QStringList{"UDP: too long", "Lost (K1A): no mode",
                                           "UDP: too long (1 more in the last minute)"}));
        rig.repeated.add("UDP: too long", "UDP: too long");
        // After flush the same reason counts as new and is written at once, and the wait below
        // shows that no count line follows it.
        QCOMPARE(rig.m_lines.size(), 4);
        QTest::qWait(2 * WindowMs);
        QCOMPARE(rig.m_lines.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestRepeatedLines)
#include "tst_repeatedlines.moc"
