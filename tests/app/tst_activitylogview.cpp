// The activity log's view: the lines of one turn go in with one append and
// one scroll, in order and with their text, under the line cap.

#include "app/ui/ActivityLogView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

namespace {

// Each line holds angle brackets, so the plain-text comparisons also check that the text appears
// exactly as given.
QStringList numberedLines(int first, int count)
{
    QStringList lines;
    for (int i = first; i < first + count; ++i)
        lines << QStringLiteral("[12:00:00] line %1 <call:5>K1ABC").arg(i);
    return lines;
}

} // namespace

class TestActivityLogView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneTurnIsOneAppend_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("count");
        // A maxLines of 0 sets no line cap.
        QTest::newRow("one line") << 0 << 1;
        QTest::newRow("a burst") << 0 << 500;
        QTest::newRow("a burst beyond the cap") << 300 << 1000;
    }
    void oneTurnIsOneAppend()
    {
        QFETCH(int, maxLines);
        QFETCH(int, count);
        ActivityLogView view;
        view.setMaximumBlockCount(maxLines);
        view.resize(400, 200);
        view.show();
        view.addLine(QStringLiteral("[11:59:59] before"));
        QTRY_COMPARE(view.toPlainText(), QStringLiteral("[11:59:59] before"));

        // Dropping the oldest lines under the cap is a change of its own.
        int appends = 0;
        connect(view.document(), &QTextDocument::contentsChange, this,
                [&appends](int, int, int charsAdded) { appends += charsAdded > 0; });
        const QStringList lines = numberedLines(0, count);
        for (const QString &line : lines)
            view.addLine(line);
        // addLine() appends nothing at once. The lines wait for one batch, which QTRY_COMPARE lets
        // arrive, and three batch delays later there is still no second append.
        QCOMPARE(appends, 0);
        QTRY_COMPARE(appends, 1);
        QTest::qWait(3 * ActivityLogView::BatchDelayMs);
        QCOMPARE(appends, 1);

        const QStringList all = QStringList{QStringLiteral("[11:59:59] before")} + lines;
        // With a cap of 300, the 1001 lines (the first line plus 1000 more) keep their last 300,
        // that is all.mid(701).
        const QStringList kept = maxLines ? all.mid(qMax(0, int(all.size()) - maxLines)) : all;
        QCOMPARE(view.toPlainText(), kept.join(QLatin1Char('\n')));
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        // Only the one-line case, with two lines in the view, may fit without a scroll range.
        QVERIFY(view.verticalScrollBar()->maximum() > 0 || count == 1);
    }

    void laterBatchesFollowInOrder()
    {
        ActivityLogView view;
        const QStringList first = numberedLines(0, 3);
        const QStringList second = numberedLines(3, 4);
        for (const QString &line : first)
            view.addLine(line);
        // flush() writes the first batch at once. The second batch then waits for its delay, so
        // right after it is queued only the first three lines are in the view.
        view.flush();
        for (const QString &line : second)
            view.addLine(line);
        QCOMPARE(view.toPlainText(), first.join(QLatin1Char('\n')));
        QTRY_COMPARE(view.toPlainText(), (first + second).join(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestActivityLogView)
#include "tst_activitylogview.moc"
