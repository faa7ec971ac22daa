// The "Waiting contacts" window on 200,000 stored contacts: opening it (window,
// model, first page, shown), a refresh after a cycle, a filter that few rows
// match, scrolling a page further, and the ADIF export of all of them.

#include "Bench.h"
#include "app/engine/AdifExport.h"
#include "app/engine/ClientEngine.h"
#include "app/engine/WaitingContactsModel.h"
#include "app/ui/WaitingContactsWindow.h"
#include "store/ContactStore.h"
#include "store/DatabaseStartUp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <cstdio>

namespace {

constexpr int StoredContacts = 200000;

// Fills a database with 200,000 contacts in one transaction: odd i from K1ABC and even i from
// DL1XYZ, each to a distinct receiver W0 to W199999.
void fill(const QString &path)
{
    Database db;
    DatabaseStartUp::run(db, path, [](const QString &) {});
    ContactStore::Inserter inserter(db);
    db.exec(QStringLiteral("BEGIN"));
    ContactRecord record;
    record.datetime = QStringLiteral("2026-10-07 08:48:27");
    record.frequency = QStringLiteral("14025");
    record.mode = QStringLiteral("CW");
    record.RSTRecv = record.RSTSent = QStringLiteral("599");
    for (int i = 0; i < StoredContacts; ++i) {
        record.from = i % 2 ? QStringLiteral("K1ABC") : QStringLiteral("DL1XYZ");
        record.to = QStringLiteral("W%1").arg(i);
        inserter.insert(record);
    }
    db.exec(QStringLiteral("COMMIT"));
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

WaitingFigures runWaitingBench(const QString &dir)
{
    const QString path = dir + QStringLiteral("/waiting.db");
    fill(path);
    ClientEngine engine(path);
    // Turns the echo off so that log lines do not mix with the benchmark's printed figures.
    engine.log().setEchoToStdout(false);
    engine.startDatabase();

    WaitingFigures figures;
    QElapsedTimer timer;
    timer.start();
    auto *window = new WaitingContactsWindow(engine);
    window->show();
    QApplication::processEvents();
    // The opening time covers construction, show() and one pass of event processing.
    figures.openMs = msSince(timer);
    // The table is found by its object name, to read how many rows the window's model has loaded.
    auto *table = window->findChild<QTableView *>(QStringLiteral("contactsTable"));
    const int firstRows = table->model()->rowCount();

    // What the window runs after a cycle: the engine's count, then the model's refresh.
    WaitingContactsModel model(engine);
    model.setFilter({});
    timer.restart();
    engine.refreshWaiting();
    model.refresh();
    const double refreshMs = msSince(timer);
    // Loads pages until at least 10,000 rows are held, so the second refresh shows what a deep
    // scroll position costs.
    while (model.rowCount() < 10000)
        model.fetchMore();
    timer.restart();
    engine.refreshWaiting();
    model.refresh();
    const double deepRefreshMs = msSince(timer);

    timer.restart();
    table->scrollToBottom();
    // Processing events after scrollToBottom lets the view react to the jump; the row count that
    // follows shows how many rows are loaded then.
    QApplication::processEvents();
    const double scrollMs = msSince(timer);
    const int scrolledRows = table->model()->rowCount();

    // The filter as the window applies it once typing pauses.
    timer.restart();
    // The printed count of 11 equals the receivers W19999 and W199990 to W199999.
    model.setFilter(QStringLiteral("W19999"));
    const double filterMs = msSince(timer);
    const int filteredRows = model.rowCount();

    timer.restart();
    QString error;
    // The empty third argument is used for the export of all stored contacts; a failure leaves its
    // text in `error`, which the printout below shows.
    AdifExport::writeFile(dir + QStringLiteral("/all.adi"), engine.db(), {}, &error);
    const double exportMs = msSince(timer);

    std::printf("\nwaiting contacts window, %d stored contacts:\n", StoredContacts);
    std::printf("  open (window, first page, shown): %8.1f ms, %d rows loaded\n", figures.openMs, firstRows);
    std::printf("  count and refresh after a cycle:  %8.1f ms (%8.1f ms with 10,000 rows loaded)\n",
                refreshMs, deepRefreshMs);
    std::printf("  scroll to the end of the loaded:  %8.1f ms, %d rows loaded\n", scrollMs, scrolledRows);
    std::printf("  filter \"W19999\" (11 rows match):  %8.1f ms, %d rows\n", filterMs, filteredRows);
    std::printf("  ADIF export of all:               %8.1f ms%s\n", exportMs,
                error.isEmpty() ? "" : qPrintable(QStringLiteral(" (failed: ") + error + QLatin1Char(')')));
    // The window was built on the engine, so it is deleted before the engine shuts down.
    delete window;
    engine.shutdown();
    return figures;
}
