// The compact JSON text of request objects: member order and escaping.

#include "upload/JsonWriter.h"

#include <QTest>

class TestJsonWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quoted_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("plain") << QStringLiteral("K1ABC") << QByteArray("\"K1ABC\"");
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QByteArray("\"a\\\"b\"");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QByteArray("\"a\\\\b\"");
        QTest::newRow("named controls") << QStringLiteral("\b\t\n\f\r") << QByteArray("\"\\b\\t\\n\\f\\r\"");
        QTest::newRow("U+0001") << QStringLiteral("\x01") << QByteArray("\"\\u0001\"");
        QTest::newRow("U+001F lower-case hex") << QStringLiteral("\x1f") << QByteArray("\"\\u001f\"");
        QTest::newRow("U+0000") << QString(QChar(0)) << QByteArray("\"\\u0000\"");
        QTest::newRow("slash unescaped") << QStringLiteral("K1ABC/P") << QByteArray("\"K1ABC/P\"");
        QTest::newRow("DEL unescaped") << QStringLiteral("\x7f") << QByteArray("\"\x7f\"");
        QTest::newRow("e acute as UTF-8") << QStringLiteral("\u00e9") << QByteArray("\"\xC3\xA9\"");
        QTest::newRow("outside the BMP")
            << QString::fromUtf8("\xF0\x9F\x93\xBB") << QByteArray("\"\xF0\x9F\x93\xBB\"");
    }

    void quoted()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, utf8);
        // Comparing UTF-8 bytes rather than QStrings makes the last row check that a surrogate
        // pair comes out as one four-byte sequence.
        QCOMPARE(JsonObjectWriter::quoted(value).toUtf8(), utf8);
    }

    // An empty writer gives "{}". Members keep the order of add() and are not sorted, with no
    // blanks between them. Keys are escaped like values, and a null QString value becomes "".
    void objectIsCompactInInsertionOrder()
    {
        JsonObjectWriter writer;
        QCOMPARE(writer.text(), QStringLiteral("{}"));
        writer.add(QStringLiteral("z"), QStringLiteral("1"));
        writer.add(QStringLiteral("a"), QStringLiteral("two words"));
        writer.add(QStringLiteral("k\"ey"), QString());
        QCOMPARE(writer.text(), QStringLiteral("{\"z\":\"1\",\"a\":\"two words\",\"k\\\"ey\":\"\"}"));
    }
};

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
