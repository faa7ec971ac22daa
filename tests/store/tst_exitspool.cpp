// The exit spool file: what goes in comes back unchanged, and a file that was
// cut or altered is recognised as damaged.

#include "store/ExitSpool.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

// Round-trip and damage tests for ExitSpool's file next to data.db. A write followed by a read
// must return the same entries. A file with a cut tail or one flipped bit must read as damaged
// with no entries, and keepAside must move it aside. On Linux, a write under a small file-size
// limit must fail and leave no file.
class TestExitSpool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesComeBackUnchanged()
    {
        QTemporaryDir dir;
        // pathFor appends ".spool" to the database path.
        const QString path = ExitSpool::pathFor(dir.filePath(QStringLiteral("data.db")));
        QCOMPARE(path, dir.filePath(QStringLiteral("data.db.spool")));
        // Reading a spool that does not exist yet gives neither entries nor damage.
        QVERIFY(ExitSpool::read(path).entries.isEmpty());
        QVERIFY(ExitSpool::read(path).damage.isEmpty());
        // The entries cover a leading byte-order mark, an empty string, an embedded NUL, non-ASCII
        // and replacement characters, and markup-like text. All must come back equal and in order.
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
        // WriteOnly truncates, so the file holds exactly the altered bytes.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const ExitSpool::Contents contents = ExitSpool::read(path);
        QVERIFY(!contents.damage.isEmpty());
        // Damage anywhere yields no entries at all, not even those before the damaged spot.
        QVERIFY(contents.entries.isEmpty());
        // keepAside returns a name relative to the spool's folder and removes the original. The
        // kept copy must hold the altered bytes unchanged.
        const QString aside = ExitSpool::keepAside(path, &error);
        QVERIFY2(aside.startsWith(QStringLiteral("data.db.spool.damaged-")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
        QFile kept(dir.filePath(aside));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }

    // A file system that takes only part of the file: the write fails, says
    // why, and leaves no file that claims to hold the entries.
    void writeThatDoesNotFitFails()
    {
#ifndef Q_OS_LINUX
        QSKIP("the file-size limit is how this fills a disk");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.db.spool"));
        // Each entry is 46 characters, so the 50 entries make about 2300 bytes, well over the
        // 1000-byte limit below.
        const QStringList entries(50, QStringLiteral("<call:6>DXCALL<mycall:7>OWNCALL<mode:2>CW<eor>"));
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        // Only the soft limit drops to 1000 bytes; the hard limit is kept so the old soft limit
        // can be restored.
        const rlimit small{1000, before.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = ExitSpool::write(path, entries, &error);
        // A second write with a null error pointer must fail as well.
        const bool writtenWithoutError = ExitSpool::write(path, entries, nullptr);
        ::setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QVERIFY(!writtenWithoutError);
        QVERIFY(!QFile::exists(path));
#endif
    }
};

QTEST_GUILESS_MAIN(TestExitSpool)
#include "tst_exitspool.moc"
