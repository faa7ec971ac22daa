// The main window's placement: the arithmetic on given screens, and the
// window storing and applying it through the config row.

#include "app/ui/FrmMain.h"
#include "app/ui/WindowPlacement.h"
#include "support/EngineFixture.h"

#include <QScreen>
#include <QTest>

// Registering StoredPlacement lets the resolve table carry it through QFETCH.
Q_DECLARE_METATYPE(StoredPlacement)

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private:
    // The fixture and the window are rebuilt for each test by init and cleanup, so no stored
    // placement carries over between tests.
    std::unique_ptr<EngineFixture> m_fixture;
    std::unique_ptr<TfrmMain> m_window;

    ClientEngine &engine() { return m_fixture->engine(); }

    static StoredPlacement stored(int x, int y, int width, int height)
    {
        StoredPlacement placement;
        placement.x = x;
        placement.y = y;
        placement.width = width;
        placement.height = height;
        return placement;
    }

    // The assignments are inlined as SQL text, so string values need their own quotes, as in
    // alwaysOnTop_data. This writes the config row directly, without going through the window.
    void setConfig(const QString &assignments)
    {
        engine().db().exec(QStringLiteral("UPDATE [config] SET ") + assignments);
    }

    // When nothing has been stored, all four numbers are zero and this returns an empty QRect.
    QRect storedRect()
    {
        const StoredPlacement placement = ConfigStore::loadPlacement(engine().db());
        return QRect(placement.x, placement.y, placement.width, placement.height);
    }

    QRect placed() const { return QRect(m_window->pos(), m_window->size()); }

private Q_SLOTS:
    void resolve_data()
    {
        QTest::addColumn<StoredPlacement>("placement");
        QTest::addColumn<QRect>("expected");
        // Two screens side by side; the primary one's work area lies above a 40-pixel panel.
        QTest::newRow("nothing stored") << stored(0, 0, 0, 0) << QRect(660, 390, 600, 300);
        QTest::newRow("zero position, stored size ignored")
            << stored(0, 0, 800, 400) << QRect(660, 390, 600, 300);
        QTest::newRow("stored") << stored(100, 50, 800, 400) << QRect(100, 50, 800, 400);
        QTest::newRow("left edge 0") << stored(0, 120, 700, 350) << QRect(0, 120, 700, 350);
        QTest::newRow("second screen") << stored(2000, 100, 640, 480) << QRect(2000, 100, 640, 480);
        QTest::newRow("partly visible") << stored(-300, -100, 400, 300) << QRect(-300, -100, 400, 300);
        // A window lying off every screen keeps its size and is centred in the work area. For
        // 800x400 that gives ((1920-800)/2, (1080-400)/2), which is (560, 340).
        QTest::newRow("screen unplugged") << stored(4000, 200, 800, 400) << QRect(560, 340, 800, 400);
        QTest::newRow("above every screen") << stored(100, -900, 800, 400) << QRect(560, 340, 800, 400);
        QTest::newRow("left of every screen") << stored(-1000, 10, 800, 400) << QRect(560, 340, 800, 400);
    }
    void resolve()
    {
        QFETCH(StoredPlacement, placement);
        QFETCH(QRect, expected);
        // The screen list decides whether a stored rectangle is visible. The last argument is the
        // work area used for centring.
        const QList<QRect> screens = {QRect(0, 0, 1920, 1120), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(WindowPlacement::resolve(placement, screens, QRect(0, 0, 1920, 1080)), expected);
    }

    void init()
    {
        m_fixture = std::make_unique<EngineFixture>(EngineFixture::Start::EngineOnly);
        m_window = std::make_unique<TfrmMain>(engine());
    }

    // The window is destroyed first because it was built on the fixture's engine.
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // A new database opens at the default size centred on the primary screen's available area,
    // without the always-on-top flag. Nothing is stored until the window is resized.
    void newDatabaseOpensCentred()
    {
        m_window->startUp(QString());
        QCOMPARE(m_window->size(), QSize(600, 300));
        QRect centred(QPoint(), QSize(600, 300));
        centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        QCOMPARE(m_window->pos(), centred.topLeft());
        QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(storedRect(), QRect());
    }

    // A resize stores the position and size, but a move alone does not. A resize while hidden is
    // not stored either. Showing the window applies the stored rectangle, bringing it back to (60,
    // 40).
    void resizeStoresAndShowApplies()
    {
        m_window->startUp(QString());
        m_window->move(60, 40);
        m_window->resize(500, 250);
        QCOMPARE(storedRect(), QRect(60, 40, 500, 250));
        m_window->move(300, 200);
        QCOMPARE(storedRect(), QRect(60, 40, 500, 250));

        m_window->hide();
        m_window->resize(450, 220);
        QCOMPARE(storedRect(), QRect(60, 40, 500, 250));
        m_window->show();
        QCOMPARE(placed(), QRect(60, 40, 500, 250));
    }

    // Negative coordinates survive the round trip. LoadWindowState re-reads the config row, and
    // the next resize stores the current position with the new size.
    void negativeNumbersStored()
    {
        m_window->startUp(QString());
        setConfig(QStringLiteral(
            "[WindowPositionX]=-20,[WindowPositionY]=-10,[WindowSizeW]=400,[WindowSizeH]=300"));
        m_window->LoadWindowState();
        QCOMPARE(placed(), QRect(-20, -10, 400, 300));
        m_window->resize(420, 310);
        QCOMPARE(storedRect(), QRect(-20, -10, 420, 310));
    }

    // Only the database is started here, so show alone applies the stored placement. The 5000,3000
    // position lies off every screen, so the size is kept and the window is placed on the primary
    // screen.
    void offScreenOpensCentredAtItsSize()
    {
        engine().startDatabase();
        setConfig(QStringLiteral(
            "[WindowPositionX]=5000,[WindowPositionY]=3000,[WindowSizeW]=400,[WindowSizeH]=200"));
        m_window->show();
        QCOMPARE(m_window->size(), QSize(400, 200));
        QVERIFY(
            QGuiApplication::primaryScreen()->geometry().contains(QRect(m_window->pos(), m_window->size())));
    }

    // Only an exact "Y" turns the flag on, while lowercase, NULL and "N" all leave it off.
    void alwaysOnTop_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("Y") << QStringLiteral("\"Y\"") << true;
        QTest::newRow("y") << QStringLiteral("\"y\"") << false;
        QTest::newRow("NULL") << QStringLiteral("NULL") << false;
        QTest::newRow("N") << QStringLiteral("\"N\"") << false;
    }
    void alwaysOnTop()
    {
        QFETCH(QString, value);
        QFETCH(bool, onTop);
        m_window->startUp(QString());
        setConfig(QStringLiteral("[AlwaysOnTop]=") + value);
        m_window->hide();
        m_window->show();
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);

        // Clearing the flag through LoadWindowState must also leave the window visible.
        setConfig(QStringLiteral("[AlwaysOnTop]=\"N\""));
        m_window->LoadWindowState();
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
