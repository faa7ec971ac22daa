// The login dialog end to end: checks before the exchange, the busy state, the
// stored profile, the error line, a fault that reaches the default error report.

#include "HttpsTestServer.h"
#include "base/ErrorReport.h"
#include "dialogs/ui/FrmLogin.h"
#include "store/ProfileStore.h"
#include "support/EngineFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Response = HttpsTestServer::Response;

class TestLoginDialog : public QObject
{
    Q_OBJECT

private:
    // The certificates and the server live for the whole test case; the fixture and dialog are
    // rebuilt in init and dropped in cleanup, and m_reported gathers the texts handed to the error
    // report's presenter.
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<HttpsTestServer> m_server;
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<TfrmLogin> m_dialog;
    QStringList m_reported;

    ClientEngine &engine() { return m_fixture->engine(); }

    // The dialog's controls, found by their object names.
    QLabel *errorLine() const { return m_dialog->findChild<QLabel *>(QStringLiteral("lblError")); }
    QLabel *progressLine() const { return m_dialog->findChild<QLabel *>(QStringLiteral("lblInfo")); }
    QLineEdit *callsignBox() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("txtCallsign")); }
    QLineEdit *passwordBox() const { return m_dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword")); }
    QPushButton *loginButton() const { return m_dialog->findChild<QPushButton *>(QStringLiteral("Button1")); }
    QPushButton *closeCorner() const
    {
        return m_dialog->findChild<QPushButton *>(QStringLiteral("RoundRect2"));
    }
    QLabel *lostPasswordLink() const { return m_dialog->findChild<QLabel *>(QStringLiteral("Label6")); }
    QLabel *createAccountLink() const { return m_dialog->findChild<QLabel *>(QStringLiteral("Z")); }

    // Points the dialog at the test server and makes it accept the test CA;
    // closeCornerCancelsTheExchange passes 300 ms to reach the timeout quickly.
    WebLoginSettings settings(int timeoutMs = WebLoginSettings::DefaultTimeoutMs) const
    {
        WebLoginSettings result;
        result.baseUrl = m_server->baseUrl();
        result.extraCaFile = m_certificates->caFile();
        result.timeoutMs = timeoutMs;
        return result;
    }

    // Every later request gets this body with the JSON content type set by Response's constructor.
    void answer(const QByteArray &body)
    {
        Response response;
        response.body = body;
        m_server->answerAlways(response);
    }

    void typeAndLogin(const QString &callsign, const QString &password)
    {
        callsignBox()->setText(callsign);
        passwordBox()->setText(password);
        // The slot is called directly, so the checks before the exchange run at once, and the
        // caller waits for any reply itself.
        m_dialog->Button1Click();
    }

    void verifyError(const QString &message)
    {
        // QTRY waits for the exchange to end, then checks that the dialog is idle again: login
        // enabled and the progress line hidden.
        QTRY_VERIFY(errorLine()->isVisible());
        QCOMPARE(errorLine()->text(), message);
        QVERIFY(loginButton()->isEnabled());
        QVERIFY(!progressLine()->isVisible());
    }

    QList<ProfileStore::Line> profiles() { return ProfileStore::ListProfiles(engine().db()); }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = std::make_unique<TestCertificates>();
        QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->error()));
        // One server serves all tests, so requests() accumulates across them;
        // checksBeforeTheExchange therefore compares counts instead of expecting zero.
        m_server = std::make_unique<HttpsTestServer>(m_certificates->trusted());
        // Faults reach this list instead of being shown, so a test can count them.
        ErrorReport::setPresenter([this](const QString &text) { m_reported.append(text); });
    }

    void init()
    {
        m_reported.clear();
        // Each test gets a new fixture and dialog; the tests that expect no stored profile rely on
        // this.
        m_fixture = std::make_unique<EngineFixture>();
        m_dialog = std::make_unique<TfrmLogin>(engine(), settings());
        m_dialog->show();
    }

    void cleanup()
    {
        m_dialog.reset();
        m_fixture.reset();
    }

    void looksAsDrawn()
    {
        // Besides the drawn size and frameless window, the key clicks show that the callsign box
        // upper-cases text as it is typed.
        QCOMPARE(m_dialog->size(), QSize(542, 480));
        QVERIFY(m_dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(passwordBox()->echoMode(), QLineEdit::Password);
        QCOMPARE(closeCorner()->size(), QSize(38, 38));
        QCOMPARE(closeCorner()->text(), QStringLiteral("X"));
        QCOMPARE(lostPasswordLink()->text(), QStringLiteral("Lost your password?"));
        QCOMPARE(createAccountLink()->text(), QStringLiteral("Create account"));
        QVERIFY(!errorLine()->isVisible());
        QVERIFY(!progressLine()->isVisible());
        QTest::keyClicks(callsignBox(), QStringLiteral("k1abc/p"));
        QCOMPARE(callsignBox()->text(), QStringLiteral("K1ABC/P"));
    }

    void checksBeforeTheExchange_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // A callsign of only blanks counts as empty, and the callsign is checked before the
        // password.
        QTest::newRow("both empty") << QString() << QString() << QStringLiteral("Enter your callsign.");
        QTest::newRow("blank callsign")
            << QStringLiteral(" \t ") << QStringLiteral("pw") << QStringLiteral("Enter your callsign.");
        QTest::newRow("empty password")
            << QStringLiteral("K1ABC") << QString() << QStringLiteral("Enter your password.");
    }
    void checksBeforeTheExchange()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const qsizetype before = m_server->requests().size();
        typeAndLogin(callsign, password);
        verifyError(message);
        QCOMPARE(callsignBox()->text(), callsign);
        // The same count shows that a failed check sends nothing to the server.
        QCOMPARE(m_server->requests().size(), before);
    }

    void successStoresTheProfile()
    {
        // The hash in the reply is " h\"1 " with spaces at both ends and is stored as h"1, so it
        // is trimmed. A password of two spaces is not rejected and is sent as "++", while the
        // callsign "  k1abc " is sent as K1ABC.
        answer("{\"error\":0,\"hash\":\" h\\\"1 \"}");
        QSignalSpy accepted(m_dialog.get(), &QDialog::accepted);
        typeAndLogin(QStringLiteral("  k1abc "), QStringLiteral("  "));
        // These checks run before any reply arrives and see the busy state.
        QVERIFY(!loginButton()->isEnabled());
        QCOMPARE(progressLine()->text(), QStringLiteral("Logging in..."));
        QVERIFY(progressLine()->isVisible());
        QVERIFY(!errorLine()->isVisible());

        QTRY_COMPARE(accepted.count(), 1);
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(progressLine()->text(), QStringLiteral("Login OK!"));
        QCOMPARE(m_server->requests().last().body, QByteArray("callsign=K1ABC&password=++"));
        QCOMPARE(profiles().size(), 1);
        QCOMPARE(profiles().first().callsign, QStringLiteral("K1ABC"));
        QCOMPARE(engine()
                     .db()
                     .query(QStringLiteral("SELECT [hash] FROM [profiles]"))
                     .first()
                     .value(QStringLiteral("hash")),
                 QVariant(QStringLiteral("h\"1")));

        answer("{\"error\":0,\"hash\":\"h2\"}");
        // Acceptance hid the dialog, so it is shown again; a second login with the same callsign
        // still leaves one profile row.
        m_dialog->show();
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("pw"));
        QTRY_COMPARE(accepted.count(), 2);
        QCOMPARE(profiles().size(), 1);
        QCOMPARE(profiles().first().title, QStringLiteral("K1ABC"));
    }

    void failureKeepsTheTexts()
    {
        // The server's message is shown as given, and both boxes keep their text while the dialog
        // stays open; hiding and showing it again clears the boxes and the error line.
        answer("{\"error\":1,\"message\":\"Wrong password\"}");
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("bad"));
        verifyError(QStringLiteral("Wrong password"));
        QCOMPARE(passwordBox()->text(), QStringLiteral("bad"));
        QVERIFY(profiles().isEmpty());
        QVERIFY(m_dialog->isVisible());

        m_dialog->hide();
        m_dialog->show();
        QVERIFY(!errorLine()->isVisible());
        QVERIFY(callsignBox()->text().isEmpty());
        QVERIFY(passwordBox()->text().isEmpty());
        QVERIFY(loginButton()->isEnabled());
    }

    void storeFailureIsShown()
    {
        answer("{\"error\":0,\"hash\":\"h\"}");
        // Dropping the table makes storing fail, and the database's error text, which names the
        // table, follows the fixed prefix.
        engine().db().exec(QStringLiteral("DROP TABLE [profiles]"));
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("pw"));
        QTRY_VERIFY(errorLine()->isVisible());
        QVERIFY2(errorLine()->text().startsWith(QStringLiteral("Failed to store hash locally: ")),
                 qPrintable(errorLine()->text()));
        QVERIFY(errorLine()->text().contains(QStringLiteral("profiles")));
    }

    void unreadableMemberGoesToTheErrorReport()
    {
        // A null hash cannot be read, so one fault reaches the error report while the dialog stays
        // busy, with login disabled, progress shown, no error line and no profile stored.
        answer("{\"error\":0,\"hash\":null}");
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("pw"));
        QTRY_COMPARE(m_reported.size(), 1);
        QVERIFY(!loginButton()->isEnabled());
        QVERIFY(progressLine()->isVisible());
        QVERIFY(!errorLine()->isVisible());
        QVERIFY(profiles().isEmpty());
    }

    // The account pages: the desktop's opener is found on PATH. When it is
    // missing or fails, the message line gives the address to open by hand.
    void accountLinks_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("link"); // true: "Lost your password?", false: "Create account"
        QTest::addColumn<bool>("failureShown");
        QTest::newRow("opener missing") << QString() << true << true;
        QTest::newRow("opener fails") << QStringLiteral("exit 3") << false << true;
        QTest::newRow("opener opens") << QStringLiteral("exit 0") << true << false;
    }
    void accountLinks()
    {
        QFETCH(QString, opener);
        QFETCH(bool, link);
        QFETCH(bool, failureShown);
        QTemporaryDir bin;
        if (!opener.isEmpty()) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho \"$1\" > \"${0%/*}/opened\"\n" + opener.toUtf8() + "\n");
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        QLabel *label = link ? lostPasswordLink() : createAccountLink();
        QTest::mouseClick(label, Qt::LeftButton);
        // The test relies on the click looking up the opener before PATH is restored.
        qputenv("PATH", path);
        // The expected address is the base URL plus /recover-account or /account#register, which
        // also ends the failure text after ": ".
        const QString url = settings().baseUrl +
                            (link ? QStringLiteral("/recover-account") : QStringLiteral("/account#register"));
        if (failureShown) {
            QTRY_VERIFY(errorLine()->isVisible());
            QVERIFY2(errorLine()->text().endsWith(QStringLiteral(": ") + url),
                     qPrintable(errorLine()->text()));
        } else {
            // On success the test waits until the dialog has no QProcess child left and no error
            // is shown.
            QTRY_VERIFY(m_dialog->findChildren<QProcess *>().isEmpty());
            QVERIFY(!errorLine()->isVisible());
        }
        if (!opener.isEmpty()) {
            QFile opened(bin.filePath(QStringLiteral("opened")));
            // The script runs on its own, so its output file may appear only later.
            QTRY_VERIFY(opened.exists());
            QVERIFY(opened.open(QIODevice::ReadOnly));
            QCOMPARE(opened.readAll().trimmed(), url.toUtf8());
        }
    }

    void closeCornerCancelsTheExchange()
    {
        // The dialog is rebuilt with a 300 ms timeout, and the silent server never answers, so the
        // exchange runs until it is cancelled.
        m_dialog = std::make_unique<TfrmLogin>(engine(), settings(300));
        Response silent;
        silent.silent = true;
        m_server->answerAlways(silent);
        m_dialog->show();
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("pw"));
        QVERIFY(m_dialog->exchangeRunning());
        // The close corner rejects and hides the dialog and ends the running exchange.
        closeCorner()->click();
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!m_dialog->exchangeRunning());

        m_dialog->show();
        typeAndLogin(QStringLiteral("K1ABC"), QStringLiteral("pw"));
        // With the server still silent, the 300 ms timeout is reported as "0.3 s" and the dialog
        // returns to idle.
        verifyError(QStringLiteral("HTTP error: no answer from the server within 0.3 s"));
    }
};

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
