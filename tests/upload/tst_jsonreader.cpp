// The reply reader: first key wins, reading as text and as a whole number.

#include "base/JsonReader.h"

#include <QTest>

class TestJsonReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void memberAsText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QStringLiteral("{\"k\":\"v\"}") << QStringLiteral("v");
        // With a repeated key, the first value is the one returned.
        QTest::newRow("first key wins") << QStringLiteral("{\"k\":\"a\",\"k\":\"b\"}") << QStringLiteral("a");
        QTest::newRow("absent") << QStringLiteral("{\"K\":\"v\"}") << QString();
        // Numbers and booleans come back as their text; for example, 14.025 stays "14.025".
        QTest::newRow("integer") << QStringLiteral("{\"k\":401}") << QStringLiteral("401");
        QTest::newRow("fraction") << QStringLiteral("{\"k\":14.025}") << QStringLiteral("14.025");
        QTest::newRow("true") << QStringLiteral("{\"k\":true}") << QStringLiteral("true");
        QTest::newRow("false") << QStringLiteral("{\"k\":false}") << QStringLiteral("false");
        QTest::newRow("escapes") << QStringLiteral("{\"k\":\"a\\\"b\\\\c\\/d\\u00e9\\n\"}")
                                 << QStringLiteral("a\"b\\c/d\u00e9\n");
        QTest::newRow("blanks around")
            << QStringLiteral(" \t\r\n{ \"k\" : \"v\" } \n") << QStringLiteral("v");
        // Only top-level members are searched, so the k inside x is not found.
        QTest::newRow("nested ignored")
            << QStringLiteral("{\"x\":{\"k\":\"in\"},\"k\":\"out\"}") << QStringLiteral("out");
    }

    void memberAsText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        const auto value = JsonReader::parse(json);
        QVERIFY(value.has_value());
        QCOMPARE(value->memberText(QStringLiteral("k")), text);
    }

    void unreadableValuesThrow_data()
    {
        QTest::addColumn<QString>("json");
        // Null, object and array values cannot be read as text or as a whole number, and both
        // reads must throw JsonError.
        QTest::newRow("null") << QStringLiteral("{\"k\":null}");
        QTest::newRow("object") << QStringLiteral("{\"k\":{}}");
        QTest::newRow("array") << QStringLiteral("{\"k\":[1]}");
    }

    void unreadableValuesThrow()
    {
        QFETCH(QString, json);
        const auto value = JsonReader::parse(json);
        // Each input here is a valid document, so the parsed value is present.
        QVERIFY_THROWS_EXCEPTION(JsonError, value->memberText(QStringLiteral("k")));
        QVERIFY_THROWS_EXCEPTION(JsonError, value->find(QStringLiteral("k"))->toWholeNumber());
    }

    void malformedTextThrows_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("cut off") << QStringLiteral("{\"type\":\"qso_");
        QTest::newRow("trailing text") << QStringLiteral("{} x");
        QTest::newRow("bare word") << QStringLiteral("hello");
        QTest::newRow("single quotes") << QStringLiteral("{'a':1}");
        // A nesting depth of 100000 is expected to throw JsonError like the other malformed texts.
        QTest::newRow("deep nesting") << QString(100000, QLatin1Char('['));
        QTest::newRow("signed unicode escape") << QStringLiteral("{\"a\":\"\\u+1ab\"}");
        QTest::newRow("blank in unicode escape") << QStringLiteral("{\"a\":\"\\u 1ab\"}");
        // \x01 puts a raw control character inside the string, which makes the text malformed.
        QTest::newRow("control char in string") << QStringLiteral("{\"a\":\"\x01\"}");
    }

    void malformedTextThrows()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(JsonError, JsonReader::parse(json));
    }

    void blankTextIsNoDocument()
    {
        QVERIFY(!JsonReader::parse(QString()).has_value());
        // Blank input, even with a control character among the blanks, gives no document instead
        // of throwing.
        QVERIFY(!JsonReader::parse(QStringLiteral(" \t\x01 ")).has_value());
        // A top-level array still parses as a document.
        QCOMPARE(JsonReader::parse(QStringLiteral("[1]"))->type(), JsonValue::Type::Array);
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("number");
        QTest::newRow("integer") << QStringLiteral("2") << qint64(2);
        QTest::newRow("zero string") << QStringLiteral("\"0\"") << qint64(0);
        // Fractions truncate toward zero: 0.5 gives 0 and -1.9 gives -1; a string is read as its
        // number, so "2.7" gives 2.
        QTest::newRow("fraction") << QStringLiteral("0.5") << qint64(0);
        QTest::newRow("negative fraction") << QStringLiteral("-1.9") << qint64(-1);
        QTest::newRow("fraction string") << QStringLiteral("\"2.7\"") << qint64(2);
        // A string holding no number is expected to give 1, and false and true give 0 and 1.
        QTest::newRow("no number string") << QStringLiteral("\"abc\"") << qint64(1);
        QTest::newRow("false") << QStringLiteral("false") << qint64(0);
        QTest::newRow("true") << QStringLiteral("true") << qint64(1);
    }

    void wholeNumbers()
    {
        QFETCH(QString, json);
        QFETCH(qint64, number);
        QCOMPARE(JsonReader::parse(json)->toWholeNumber(), number);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_jsonreader.moc"
