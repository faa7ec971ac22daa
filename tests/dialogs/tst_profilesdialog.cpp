// The profiles dialog on a real database: the list lines, removing one
// callsign only (also callsigns spelled like columns), and adding through the login dialog.

#include "app/ui/Confirmation.h"
#include "dialogs/ui/FrmLogin.h"
#include "dialogs/ui/FrmProfiles.h"
#include "store/ProfileStore.h"
#include "support/EngineFixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Each test gets a fresh EngineFixture database, a login dialog built on its engine, and a
// profiles dialog built on both.
class TestProfilesDialog : public QObject
{
    Q_OBJECT

private:
    // All three are recreated in init. The dialogs receive the engine and the login dialog by
    // reference, so cleanup destroys them before the objects they were given.
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<TfrmLogin> m_login;
    std::unique_ptr<TfrmProfiles> m_dialog;

    ClientEngine &engine() { return m_fixture->engine(); }

    // The dialog's list, found by its object name.
    QListWidget *profileList() const
    {
        return m_dialog->findChild<QListWidget *>(QStringLiteral("lstProfiles"));
    }

    // Inserts straight into the profiles table, so a test can store any hash value, including an
    // empty string or a null QVariant.
    void addProfile(const QString &callsign, const QVariant &hash)
    {
        engine().db().exec(QStringLiteral("INSERT INTO [profiles] ([callsign],[hash]) VALUES (:C,:H)"),
                           {{QStringLiteral(":C"), callsign}, {QStringLiteral(":H"), hash}});
    }

    // Collects the list's texts in display order, one per row.
    QStringList lines() const
    {
        QStringList texts;
        for (int row = 0; row < profileList()->count(); ++row)
            texts.append(profileList()->item(row)->text());
        return texts;
    }

    // Sorted so that comparisons do not depend on the order in which the database returns rows.
    QStringList storedCallsigns()
    {
        QStringList callsigns;
        for (const Database::Row &row :
             engine().db().query(QStringLiteral("SELECT [callsign] FROM [profiles]")))
            callsigns.append(row.value(QStringLiteral("callsign")).toString());
        callsigns.sort();
        return callsigns;
    }

    // Fails the test unless exactly one line matches the text exactly, then makes that line
    // current so Button2Click acts on it.
    void select(const QString &line)
    {
        const QList<QListWidgetItem *> found = profileList()->findItems(line, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        profileList()->setCurrentItem(found.first());
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<EngineFixture>();
        m_login = std::make_unique<TfrmLogin>(engine());
        m_dialog = std::make_unique<TfrmProfiles>(engine(), *m_login);
    }

    void cleanup()
    {
        m_dialog.reset();
        m_login.reset();
        m_fixture.reset();
    }

    // With no profiles there is no line to choose, and Button2Click must leave the list empty.
    void emptyList()
    {
        m_dialog->show();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Profiles"));
        QCOMPARE(m_dialog->size(), QSize(306, 336));
        QCOMPARE(profileList()->size(), QSize(200, 320));
        QVERIFY(lines().isEmpty());
        m_dialog->Button2Click();
        QVERIFY(lines().isEmpty());
    }

    // Return in the list neither opens the login dialog nor removes; Escape
    // closes like the title bar's button.
    void keys()
    {
        addProfile(QStringLiteral("K1ABC"), QStringLiteral("h1"));
        m_dialog->show();
        bool loginOpened = false;
        // The zero-delay timer fires only once an event loop runs. If Return opened the login
        // dialog modally, the lambda would run inside that dialog's loop, record that it was
        // visible, and reject it so the test does not hang.
        QTimer::singleShot(0, m_login.get(), [&] {
            loginOpened = m_login->isVisible();
            m_login->reject();
        });
        QTest::keyClick(profileList(), Qt::Key_Return);
        QTest::keyClick(profileList(), Qt::Key_Enter);
        // Runs the pending timer if no modal loop has run it, so loginOpened is settled either
        // way.
        QCoreApplication::processEvents();
        QVERIFY(!loginOpened);
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(storedCallsigns(), QStringList{QStringLiteral("K1ABC")});
        QTest::keyClick(profileList(), Qt::Key_Escape);
        QVERIFY(!m_dialog->isVisible());
    }

    // Lines follow insert order. A hash that is an empty string, NULL or a null QString adds "
    // (Invalid auth)" to the line. On show the first row is current and selected.
    void linesInDatabaseOrder()
    {
        addProfile(QStringLiteral("K1ABC"), QStringLiteral("h1"));
        addProfile(QStringLiteral("TO"), QStringLiteral(""));
        addProfile(QStringLiteral("CALLSIGN"), QVariant());
        addProfile(QStringLiteral("MY CALL"), QString());
        m_dialog->show();
        QCOMPARE(lines(), QStringList({QStringLiteral("K1ABC"), QStringLiteral("TO (Invalid auth)"),
                                       QStringLiteral("CALLSIGN (Invalid auth)"),
                                       QStringLiteral("MY CALL (Invalid auth)")}));
        QCOMPARE(profileList()->currentRow(), 0);
        QVERIFY(profileList()->currentItem()->isSelected());
    }

    // Callsigns spelled like SQL keywords or like the table's columns, or containing a blank or
    // double quotes, check that removal deletes only the chosen value.
    void removeOnlyTheChosenCallsign_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("callsign");
        QTest::newRow("plain") << QStringLiteral("K1ABC") << QStringLiteral("K1ABC");
        QTest::newRow("FROM") << QStringLiteral("FROM") << QStringLiteral("FROM");
        QTest::newRow("TO, refused") << QStringLiteral("TO (Invalid auth)") << QStringLiteral("TO");
        QTest::newRow("CALLSIGN, NULL hash")
            << QStringLiteral("CALLSIGN (Invalid auth)") << QStringLiteral("CALLSIGN");
        QTest::newRow("HASH") << QStringLiteral("HASH") << QStringLiteral("HASH");
        QTest::newRow("with a space") << QStringLiteral("MY CALL") << QStringLiteral("MY CALL");
        QTest::newRow("with quotes") << QStringLiteral("\"Q\"\"") << QStringLiteral("\"Q\"\"");
    }
    void removeOnlyTheChosenCallsign()
    {
        QFETCH(QString, line);
        QFETCH(QString, callsign);
        // "MY" is stored beside "MY CALL", so a removal that matched more than the exact callsign
        // would delete both.
        const QStringList all = {QStringLiteral("K1ABC"),    QStringLiteral("FROM"),   QStringLiteral("TO"),
                                 QStringLiteral("CALLSIGN"), QStringLiteral("HASH"),   QStringLiteral("MY"),
                                 QStringLiteral("MY CALL"),  QStringLiteral("\"Q\"\"")};
        for (const QString &each : all) {
            // TO gets an empty-string hash and CALLSIGN a null one. Both lines therefore read
            // "(Invalid auth)", and the line text differs from the stored callsign.
            const bool refused = each == QStringLiteral("TO") || each == QStringLiteral("CALLSIGN");
            addProfile(each, refused ? (each == QStringLiteral("TO") ? QVariant(QString()) : QVariant())
                                     : QVariant(QStringLiteral("h")));
        }
        m_dialog->show();
        QStringList sorted = all;
        sorted.sort();

        select(line);
        // Answering No must keep every row. The same line is then chosen again, and Yes removes
        // exactly that one callsign.
        Confirmation::setNextAnswer(QMessageBox::No);
        m_dialog->Button2Click();
        QCOMPARE(storedCallsigns(), sorted);

        select(line);
        Confirmation::setNextAnswer(QMessageBox::Yes);
        m_dialog->Button2Click();
        QStringList expected = sorted;
        expected.removeOne(callsign);
        QCOMPARE(storedCallsigns(), expected);
        // After removal the list is rebuilt, with one line per remaining row.
        QCOMPARE(lines().size(), expected.size());
        QVERIFY(profileList()->findItems(line, Qt::MatchExactly).isEmpty());
    }

    // Answers through a real message box: a zero-delay timer waits until the box is the active
    // modal widget, records its text and default button, then clicks No.
    void confirmationAsksWithYesAsDefault()
    {
        addProfile(QStringLiteral("K1ABC"), QStringLiteral("h"));
        m_dialog->show();
        QString asked;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            asked = box->text();
            defaultButton = box->standardButton(box->defaultButton());
            box->button(QMessageBox::No)->click();
        });
        m_dialog->Button2Click();
        QCOMPARE(asked, QStringLiteral("You realy want to delete callsign K1ABC?"));
        QCOMPARE(defaultButton, QMessageBox::Yes);
        QCOMPARE(storedCallsigns(), QStringList({QStringLiteral("K1ABC")}));
    }

    // storeLogin on a callsign that already exists replaces its row. FROM is stored twice, which
    // leaves two rows in all and the later hash, quote included.
    void storeLoginReplacesTheRow()
    {
        ProfileStore::storeLogin(engine().db(), QStringLiteral("FROM"), QString());
        ProfileStore::storeLogin(engine().db(), QStringLiteral("HASH"), QStringLiteral("x"));
        ProfileStore::storeLogin(engine().db(), QStringLiteral("FROM"), QStringLiteral("a\"b"));
        const QList<ProfileStore::Line> listed = ProfileStore::ListProfiles(engine().db());
        QCOMPARE(listed.size(), 2);
        QCOMPARE(engine()
                     .db()
                     .query(QStringLiteral("SELECT [hash] FROM [profiles] WHERE [callsign]=:C"),
                            {{QStringLiteral(":C"), QStringLiteral("FROM")}})
                     .first()
                     .value(QStringLiteral("hash")),
                 QVariant(QStringLiteral("a\"b")));
    }

    // Button1Click shows the login dialog. While it is open, the timer adds a row and closes the
    // dialog through RoundRect2Click, which must end it as Rejected. The list afterwards shows the
    // new row, so it is reloaded after the login dialog returns.
    void addLoginRefreshesAfterTheLoginDialog()
    {
        m_dialog->show();
        QTimer::singleShot(0, this, [this] {
            QTRY_VERIFY(m_login->isVisible());
            addProfile(QStringLiteral("W1AW"), QStringLiteral("h"));
            m_login->RoundRect2Click();
        });
        m_dialog->Button1Click();
        QCOMPARE(m_login->result(), int(QDialog::Rejected));
        QCOMPARE(lines(), QStringList({QStringLiteral("W1AW")}));
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets need.
QTEST_MAIN(TestProfilesDialog)
#include "tst_profilesdialog.moc"
