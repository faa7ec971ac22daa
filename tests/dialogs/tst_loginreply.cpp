// Reading the web login API's reply body into a hash or a message.

#include "base/JsonReader.h"
#include "dialogs/LoginReply.h"

#include <QTest>

class TestLoginReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("errMsg");

        // The expected failure texts are kept in one place so every row compares against the very
        // same wording.
        const QByteArray json = "application/json";
        const QString noHash = QStringLiteral("Login OK but no hash returned.");
        const QString failed = QStringLiteral("Login failed.");
        const QString notObject = QStringLiteral("Invalid JSON: the reply is not a JSON object");
        const QString empty = QStringLiteral("Invalid JSON: the reply is empty");

        // Success rows: error reads as zero and hash, once trimmed of surrounding whitespace, is
        // non-empty. The answer then carries that hash and an empty errMsg.
        QTest::newRow("success") << QByteArray("{\"error\":0,\"hash\":\"abc123\"}") << json << true
                                 << QStringLiteral("abc123") << QString();
        // The JSON escapes \t and \n decode to whitespace inside the string, so " \t abc \n" trims
        // to "abc". The next row shows that trimming leaves inner blanks and escaped quotes in
        // place.
        QTest::newRow("hash with blanks") << QByteArray("{\"error\":0,\"hash\":\" \\t abc \\n\"}") << json
                                          << true << QStringLiteral("abc") << QString();
        QTest::newRow("hash with inner blank and quote")
            << QByteArray("{\"error\":0,\"hash\":\"a \\\"b\"}") << json << true << QStringLiteral("a \"b")
            << QString();
        // A numeric hash is accepted and turned into its decimal text, so 12345 becomes "12345".
        QTest::newRow("hash as number") << QByteArray("{\"error\":0,\"hash\":12345}") << json << true
                                        << QStringLiteral("12345") << QString();
        // These four rows show that error is read leniently. The string "0" and false both count
        // as zero, and so do 0.5 and -0.9, so a fractional value between -1 and 1 passes as zero.
        QTest::newRow("error as string 0") << QByteArray("{\"error\":\"0\",\"hash\":\"h\"}") << json << true
                                           << QStringLiteral("h") << QString();
        QTest::newRow("error 0.5") << QByteArray("{\"error\":0.5,\"hash\":\"h\"}") << json << true
                                   << QStringLiteral("h") << QString();
        QTest::newRow("error -0.9") << QByteArray("{\"error\":-0.9,\"hash\":\"h\"}") << json << true
                                    << QStringLiteral("h") << QString();
        QTest::newRow("error false") << QByteArray("{\"error\":false,\"hash\":\"h\"}") << json << true
                                     << QStringLiteral("h") << QString();
        // When error is zero, message is not looked at, so a null message passes here. A null
        // message with a non-zero error throws instead, as the unreadableMember rows show.
        QTest::newRow("message ignored on success")
            << QByteArray("{\"error\":0,\"message\":null,\"hash\":\"h\"}") << json << true
            << QStringLiteral("h") << QString();
        // Unknown members are skipped whatever their type, including nested arrays and objects.
        QTest::newRow("other members ignored")
            << QByteArray("{\"x\":[1,{}],\"error\":0,\"hash\":\"h\",\"y\":null}") << json << true
            << QStringLiteral("h") << QString();
        // A leading UTF-8 byte-order mark must be skipped before parsing, not reported as invalid
        // JSON.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"error\":0,\"hash\":\"h\"}") << json
                                         << true << QStringLiteral("h") << QString();
        // A 2 MiB string member placed ahead of error and hash checks that a large body is read to
        // its end rather than cut off.
        QTest::newRow("huge reply") << QByteArray("{\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'p') +
                                                  "\",\"error\":0,\"hash\":\"h\"}")
                                    << json << true << QStringLiteral("h") << QString();

        // Failure rows: an absent error, true, or a non-zero number gives ok false with "Login
        // failed.", unless a message member supplies the text.
        QTest::newRow("error absent with hash")
            << QByteArray("{\"hash\":\"h\"}") << json << false << QString() << failed;
        QTest::newRow("error true") << QByteArray("{\"error\":true,\"hash\":\"h\"}") << json << false
                                    << QString() << failed;
        QTest::newRow("error 2 without message")
            << QByteArray("{\"error\":2}") << json << false << QString() << failed;
        // message is returned as it stands, leading and trailing blanks kept, unlike hash, which
        // is trimmed.
        QTest::newRow("error 2 with message")
            << QByteArray("{\"error\":2,\"message\":\" Wrong password \"}") << json << false << QString()
            << QStringLiteral(" Wrong password ");
        // An empty message gives an empty errMsg rather than falling back to "Login failed.".
        QTest::newRow("empty message")
            << QByteArray("{\"error\":1,\"message\":\"\"}") << json << false << QString() << QString();
        // A numeric message is turned into text, so 42 becomes "42".
        QTest::newRow("message as number") << QByteArray("{\"error\":1,\"message\":42}") << json << false
                                           << QString() << QStringLiteral("42");
        // A string error that is not a number counts as a failure, not as zero.
        QTest::newRow("error spelled as no number")
            << QByteArray("{\"error\":\"none\",\"hash\":\"h\"}") << json << false << QString() << failed;
        // With the error key given twice, the first occurrence decides: error 1 comes before error
        // 0, so the login still fails.
        QTest::newRow("first error member wins")
            << QByteArray("{\"error\":1,\"error\":0,\"hash\":\"h\"}") << json << false << QString() << failed;
        // error is zero but hash is absent or only blanks, which gives the noHash text instead of
        // a success.
        QTest::newRow("no hash") << QByteArray("{\"error\":0}") << json << false << QString() << noHash;
        QTest::newRow("blank hash") << QByteArray("{\"error\":0,\"hash\":\"  \"}") << json << false
                                    << QString() << noHash;
        // Member names match case-sensitively, so "Error" leaves error absent and the row fails.
        QTest::newRow("key case matters")
            << QByteArray("{\"Error\":0,\"hash\":\"h\"}") << json << false << QString() << failed;

        // A body that is empty or only whitespace reports the empty text. JSON that parses but is
        // not an object (an array, a string, null) reports notObject.
        QTest::newRow("empty body") << QByteArray() << json << false << QString() << empty;
        QTest::newRow("blank body") << QByteArray(" \r\n\t") << json << false << QString() << empty;
        QTest::newRow("array") << QByteArray("[{\"error\":0,\"hash\":\"h\"}]") << json << false << QString()
                               << notObject;
        QTest::newRow("string") << QByteArray("\"hello\"") << json << false << QString() << notObject;
        QTest::newRow("null") << QByteArray("null") << json << false << QString() << notObject;

        // The charset parameter of the Content-Type selects the decoding: under ISO-8859-1 the
        // single byte 0xE9 becomes é. The next row shows that an unknown charset name falls back
        // to UTF-8, where C3 A9 is é.
        QTest::newRow("declared latin-1")
            << QByteArray("{\"error\":1,\"message\":\"Mot de passe erron\xE9\"}")
            << QByteArray("application/json; charset=ISO-8859-1") << false << QString()
            << QStringLiteral("Mot de passe erron\u00e9");
        QTest::newRow("unknown charset read as utf-8") << QByteArray("{\"error\":1,\"message\":\"\xC3\xA9\"}")
                                                       << QByteArray("application/json; charset=x-none")
                                                       << false << QString() << QStringLiteral("\u00e9");
    }
    // Runs once per read_data row and compares all three fields, so a stray hash on a failure row,
    // or a message on a success row, fails the test.
    void read()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, ok);
        QFETCH(QString, hash);
        QFETCH(QString, errMsg);
        const LoginAnswer answer = LoginReply::read(body, contentType);
        QCOMPARE(answer.ok, ok);
        QCOMPARE(answer.hash, hash);
        QCOMPARE(answer.errMsg, errMsg);
    }

    // Bodies that are not well-formed JSON: markup, a string cut off mid-value, text after the
    // closing brace, and single-quoted keys.
    void notJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html>Bad gateway</html>");
        QTest::newRow("cut short") << QByteArray("{\"error\":0,\"hash\":\"h");
        QTest::newRow("trailing text") << QByteArray("{\"error\":0} x");
        QTest::newRow("single quotes") << QByteArray("{'error':0}");
    }
    // Only the prefix is fixed. The rest of the text comes from the parser, so the test requires
    // only that some detail follows "Invalid JSON: ".
    void notJson()
    {
        QFETCH(QByteArray, body);
        const LoginAnswer answer = LoginReply::read(body, "application/json");
        QVERIFY(!answer.ok);
        QVERIFY2(answer.errMsg.startsWith(QStringLiteral("Invalid JSON: ")), qPrintable(answer.errMsg));
        QVERIFY(answer.errMsg.size() > QStringLiteral("Invalid JSON: ").size());
    }

    // Members that are present but have a JSON type that read cannot turn into a value: null, an
    // object or an array as error or hash, and a null message when error is non-zero.
    void unreadableMember_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error null") << QByteArray("{\"error\":null,\"hash\":\"h\"}");
        QTest::newRow("error object") << QByteArray("{\"error\":{},\"hash\":\"h\"}");
        QTest::newRow("error array") << QByteArray("{\"error\":[0],\"hash\":\"h\"}");
        QTest::newRow("message null") << QByteArray("{\"error\":1,\"message\":null}");
        QTest::newRow("hash null") << QByteArray("{\"error\":0,\"hash\":null}");
        QTest::newRow("hash object") << QByteArray("{\"error\":0,\"hash\":{\"v\":\"h\"}}");
        QTest::newRow("hash array") << QByteArray("{\"error\":0,\"hash\":[\"h\"]}");
    }
    // For these bodies read must throw JsonError rather than return a LoginAnswer with ok false.
    void unreadableMember()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(JsonError, LoginReply::read(body, "application/json"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, since read needs no widgets.
QTEST_GUILESS_MAIN(TestLoginReply)
#include "tst_loginreply.moc"
