// The login request's form body: byte-wise escaping of names and values, the
// field order, and the callsign as it is sent.

#include "dialogs/FormEncoding.h"
#include "dialogs/WebLoginClient.h"

#include <QTest>

class TestFormEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the rule: ASCII letters, digits and "*-._" stay as they are, a space becomes
    // "+", and every other byte of the UTF-8 form becomes "%XX" with upper-case hex; for example é
    // is UTF-8 C3 A9, so it becomes "%C3%A9".
    void encodeValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("letters and digits") << QStringLiteral("K1abcZ09") << QByteArray("K1abcZ09");
        QTest::newRow("kept marks") << QStringLiteral("*-._") << QByteArray("*-._");
        QTest::newRow("spaces") << QStringLiteral(" a  b ") << QByteArray("+a++b+");
        QTest::newRow("double quote") << QStringLiteral("p\"w") << QByteArray("p%22w");
        QTest::newRow("single quote") << QStringLiteral("it's") << QByteArray("it%27s");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QByteArray("a%5Cb");
        QTest::newRow("percent") << QStringLiteral("100%") << QByteArray("100%25");
        QTest::newRow("form marks") << QStringLiteral("a&b=c+d") << QByteArray("a%26b%3Dc%2Bd");
        // Tilde and slash are escaped as well.
        QTest::newRow("tilde and slash") << QStringLiteral("~/") << QByteArray("%7E%2F");
        QTest::newRow("control characters") << QStringLiteral("\t\n\r") << QByteArray("%09%0A%0D");
        QTest::newRow("latin letter") << QStringLiteral("\u00e9") << QByteArray("%C3%A9");
        QTest::newRow("cjk") << QStringLiteral("\u65e5\u672c") << QByteArray("%E6%97%A5%E6%9C%AC");
        // A code point outside the basic plane, a surrogate pair in QString, is escaped as its
        // four UTF-8 bytes and not per UTF-16 unit.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("%F0%9F%98%80");
        // Long input has no length limit: 10000 é characters give 60000 output bytes.
        QTest::newRow("10000 plain") << QString(10000, QLatin1Char('x')) << QByteArray(10000, 'x');
        QTest::newRow("10000 accented")
            << QString(10000, QChar(0xE9)) << QByteArray("%C3%A9").repeated(10000);
    }
    void encodeValue()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(FormEncoding::encodeValue(value), encoded);
    }

    void fieldsInOrder()
    {
        // Fields are joined with "&" in the order given, as name=value with both sides escaped, so
        // the password's spaces become "+" and its "&" becomes "%26".
        QCOMPARE(FormEncoding::encodeFields({{QStringLiteral("callsign"), QStringLiteral("K1ABC")},
                                             {QStringLiteral("password"), QStringLiteral(" p&w ")}}),
                 QByteArray("callsign=K1ABC&password=+p%26w+"));
    }

    void sentCallsign_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // sentCallsign trims whitespace and control characters at both ends, keeps inner spaces,
        // and upper-cases only ASCII letters, so \x01 and \x1f are trimmed, é stays lower case,
        // and a leading no-break space is kept.
        QTest::newRow("lower case with blanks") << QStringLiteral("  k1abc \t") << QStringLiteral("K1ABC");
        QTest::newRow("control characters trimmed")
            << QStringLiteral("\n\x01w1aw\x1f") << QStringLiteral("W1AW");
        QTest::newRow("inner space kept") << QStringLiteral(" my call ") << QStringLiteral("MY CALL");
        QTest::newRow("only ascii upper-cased") << QStringLiteral("k\u00e9") << QStringLiteral("K\u00e9");
        QTest::newRow("no-break space is not trimmed")
            << QStringLiteral("\u00a0k1") << QStringLiteral("\u00a0K1");
    }
    void sentCallsign()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(WebLoginClient::sentCallsign(typed), sent);
    }
};

QTEST_GUILESS_MAIN(TestFormEncoding)
#include "tst_formencoding.moc"
