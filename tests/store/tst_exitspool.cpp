// The exit spool file: what goes in comes back unchanged, and a file that was
// cut or altered is recognised as damaged.

#include "store/ExitSpool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestExitSpool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesComeBackUnchanged()
    {
        QTemporaryDir dir;
        const QString path = ExitSpool::pathFor(dir.filePath(QStringLiteral("data.db")));
        QCOMPARE(path, dir.filePath(QStringLiteral("data.db.spool")));
        QVERIFY(ExitSpool::read(path).entries.isEmpty());
        QVERIFY(ExitSpool::read(path).damage.isEmpty());
        const QStringList entries{QStringLiteral("\uFEFF<call:2>AB"), QString(),
                                  QStringLiteral("a") + QChar(0) + QStringLiteral("b \u00E9\uFFFD"),
                                  QStringLiteral("<contactinfo/>")};
        QString error;
        QVERIFY2(ExitSpool::write(path, entries, &error), qPrintable(error));
        const ExitSpool::Contents contents = ExitSpool::read(path);
        QVERIFY2(contents.damage.isEmpty(), qPrintable(contents.damage));
        QCOMPARE(contents.entries, entries);
    }

    void damagedFileIsRecognised_data()
    {
        QTest::addColumn<int>("cut");     // bytes cut off the end
        QTest::addColumn<int>("flipped"); // offset of a changed byte, -1: none
        QTest::newRow("last line cut") << 10 << -1;
        QTest::newRow("entry changed") << 0 << 20;
        QTest::newRow("header changed") << 0 << 2;
    }
    void damagedFileIsRecognised()
    {
        QFETCH(int, cut);
        QFETCH(int, flipped);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db.spool"));
        QString error;
        QVERIFY(ExitSpool::write(path, {QStringLiteral("<call:5>FIRST"), QStringLiteral("<call:6>SECOND")},
                                 &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        bytes.chop(cut);
        if (flipped >= 0)
            bytes[flipped] = char(bytes.at(flipped) ^ 0x01);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const ExitSpool::Contents contents = ExitSpool::read(path);
        QVERIFY(!contents.damage.isEmpty());
        QVERIFY(contents.entries.isEmpty());
        const QString aside = ExitSpool::keepAside(path, &error);
        QVERIFY2(aside.startsWith(QStringLiteral("data.db.spool.damaged-")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
        QFile kept(dir.filePath(aside));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestExitSpool)
#include "tst_exitspool.moc"
