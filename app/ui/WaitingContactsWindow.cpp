/*
 * Shows the model's rows and reads the store through refresh() when the window is shown and,
 * coalesced by a timer, when the engine reports changed waiting counts or reasons. Filter text
 * reaches the model only after a pause in typing. Each action turns the selected rows into stored
 * ids through the model and hands them to the engine. An export runs on a QThread with its own
 * Database connection, and its finished handler clears m_export and reports the result. Store read
 * failures become activity lines through FailureLines.
 */
#include "app/ui/WaitingContactsWindow.h"

#include "app/engine/AdifExport.h"
#include "app/engine/ClientEngine.h"
#include "app/engine/WaitingContactsModel.h"
#include "app/ui/Confirmation.h"
#include "base/ErrorReport.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace {
// The key that refresh() clears on success and readFailed() reports under, so both speak of the
// same failure.
const QString ReadFailureKey = QStringLiteral("read");
}

WaitingContactsWindow::WaitingContactsWindow(ClientEngine &engine, QWidget *parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_model(new WaitingContactsModel(engine, this))
{
    setObjectName(QStringLiteral("WaitingContactsWindow"));
    setWindowTitle(QStringLiteral("Waiting contacts"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1000, 420);

    auto *layout = new QVBoxLayout(this);
    auto *filterRow = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("&Callsign:"), this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("callsignFilter"));
    m_filter->setPlaceholderText(QStringLiteral("own or worked callsign"));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("contactsCount"));
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_count);
    layout->addLayout(filterRow);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("contactsTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Pixel widths of the first five columns; any later column keeps the default, and the last one
    // stretches to the window's edge.
    const int widths[] = {80, 90, 140, 100, 55};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_table->setColumnWidth(column, widths[column]);
    layout->addWidget(m_table, 1);

    auto *buttons = new QHBoxLayout;
    auto *offerAgain = new QPushButton(QStringLiteral("&Offer again now"), this);
    offerAgain->setObjectName(QStringLiteral("offerAgainButton"));
    offerAgain->setToolTip(QStringLiteral("Refused contacts among the selected go in the next upload"));
    auto *exportButton = new QPushButton(QStringLiteral("&Export ADIF…"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setToolTip(QStringLiteral("The selected contacts, or all when none is selected"));
    auto *deleteButton = new QPushButton(QStringLiteral("&Delete…"), this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setToolTip(QStringLiteral("For contacts the server will never take"));
    for (QPushButton *button : {offerAgain, exportButton, deleteButton}) {
        // With no auto-default button, Enter in the filter field presses none of the buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(offerAgain, &QPushButton::clicked, this, &WaitingContactsWindow::offerAgainClicked);
    connect(exportButton, &QPushButton::clicked, this, &WaitingContactsWindow::exportClicked);
    connect(deleteButton, &QPushButton::clicked, this, &WaitingContactsWindow::deleteClicked);
    connect(new QShortcut(QKeySequence::SelectAll, this), &QShortcut::activated, m_table,
            &QTableView::selectAll);
    // The Delete key goes through the same confirmation as the button.
    connect(new QShortcut(QKeySequence::Delete, this), &QShortcut::activated, this,
            &WaitingContactsWindow::deleteClicked);
    // A filter that few contacts match reads the whole table: typing waits
    // for a pause before it is applied.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(FilterDelayMs);
    // Each keystroke restarts the single-shot timer, so the model sees the text only 250 ms after
    // the last change.
    connect(m_filter, &QLineEdit::textChanged, &m_filterTimer, qOverload<>(&QTimer::start));
    connect(&m_filterTimer, &QTimer::timeout, this, [this] { m_model->setFilter(m_filter->text()); });

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &WaitingContactsWindow::refresh);
    connect(&engine, &ClientEngine::waitingChanged, this, &WaitingContactsWindow::refreshSoon);
    connect(&engine, &ClientEngine::reasonsChanged, this, &WaitingContactsWindow::refreshSoon);
    connect(m_model, &WaitingContactsModel::pageFailed, this, &WaitingContactsWindow::readFailed);
}

WaitingContactsWindow::~WaitingContactsWindow()
{
    // A running QThread must not be destroyed, so closing the client waits here for the file to be
    // written.
    if (m_export)
        m_export->wait();
}

void WaitingContactsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every show reads the store once, since refreshSoon() drops changes while the window is
    // hidden.
    refresh();
    m_table->setFocus();
}

// Many changes in a row (a burst of datagrams, a drain then a cycle) give
// one read of the store; a steady stream still gives one every interval.
void WaitingContactsWindow::refreshSoon()
{
    // An armed timer absorbs further changes: ten signals within 100 ms give a single refresh when
    // it fires.
    if (isVisible() && !m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void WaitingContactsWindow::refresh()
{
    // Stopped so that a coalesced refresh still pending does not read the store again right after
    // a direct call.
    m_refreshTimer.stop();
    QString error;
    if (m_model->refresh(&error))
        m_failureLines.cleared(ReadFailureKey);
    else
        readFailed(error);
    showCount();
}

void WaitingContactsWindow::readFailed(const QString &error)
{
    // Started at the first failure; FailureLines is given the milliseconds since then with each
    // repeat.
    if (!m_clock.isValid())
        m_clock.start();
    const QString line = QStringLiteral("Waiting contacts: the store could not be read: ") + error;
    // An empty optional means the repeat is being collapsed and no line is written.
    if (const std::optional<QString> written = m_failureLines.failed(ReadFailureKey, line, m_clock.elapsed()))
        m_engine.StatusMsg(*written);
}

void WaitingContactsWindow::showCount()
{
    // The count comes from the engine's waiting status, not from the model's rows, so it stays the
    // stored total whatever the filter shows.
    m_count->setText(QStringLiteral("%1 stored").arg(m_engine.waitingStatus().contacts));
}

QList<qint64> WaitingContactsWindow::selectedIds() const
{
    // Only whole selected rows count; the model maps their numbers to store ids and can return
    // none for rows not stored yet.
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    return m_model->storedIds(rows);
}

void WaitingContactsWindow::offerAgainClicked()
{
    const QList<qint64> ids = selectedIds();
    if (!ids.isEmpty())
        m_engine.offerAgainNow(ids);
}

bool WaitingContactsWindow::exportAdif(const QString &path)
{
    const QList<qint64> ids = selectedIds();
    // A selection that maps to no stored id is refused rather than exported as everything; with no
    // selection the empty list stands for all contacts.
    if (m_export || (m_table->selectionModel()->hasSelection() && ids.isEmpty()))
        return false;
    struct Result
    {
        bool written = false;
        QString error;
    };
    // Shared so that the worker writes and the finished handler reads the same result after the
    // thread has ended.
    auto result = std::make_shared<Result>();
    // The path, the ids and the database path are captured by value, and the thread opens its own
    // connection instead of using the engine's.
    m_export = QThread::create([path, ids, result, databasePath = m_engine.databasePath()] {
        try {
            Database db;
            db.open(databasePath);
            result->written = AdifExport::writeFile(path, db, ids, &result->error);
        } catch (const DatabaseError &failure) {
            result->error = failure.message();
        }
    });
    m_export->setObjectName(QStringLiteral("export"));
    // With this as context the handler runs on the window's thread; deleteLater is used because
    // the signal comes from the thread object itself.
    connect(m_export, &QThread::finished, this, [this, path, result] {
        m_export->deleteLater();
        m_export = nullptr;
        exportEnded(path, result->written, result->error);
    });
    m_export->start();
    return true;
}

void WaitingContactsWindow::exportClicked()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export ADIF"), QDir::home().filePath(QStringLiteral("waiting-contacts.adi")),
        QStringLiteral("ADIF files (*.adi);;All files (*)"));
    // A cancelled dialog gives an empty path and nothing happens; for a refused export, m_export
    // tells a running export apart from unstored rows.
    if (!path.isEmpty() && !exportAdif(path))
        QMessageBox::information(this, windowTitle(),
                                 m_export ? QStringLiteral("An export is still being written.")
                                          : QStringLiteral("The selected contacts are not stored yet."));
}

void WaitingContactsWindow::exportEnded(const QString &path, bool written, const QString &error)
{
    if (written)
        m_engine.StatusMsg(QStringLiteral("Waiting contacts exported to ") + QDir::toNativeSeparators(path));
    else
        ErrorReport::show(QStringLiteral("The ADIF file could not be written: ") + error);
    // Emitted on success and on failure alike.
    Q_EMIT exportFinished(written, error);
}

void WaitingContactsWindow::deleteClicked()
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    const QString question =
        ids.size() == 1
            ? QStringLiteral("Delete 1 waiting contact? It will never be sent to the live server.")
            : QStringLiteral("Delete %1 waiting contacts? They will never be sent to the live server.")
                  .arg(ids.size());
    if (!Confirmation::ask(this, question, QMessageBox::No))
        return;
    // A failure in the delete goes to the default error report, and the refresh below runs in
    // either case.
    ErrorReport::run([this, &ids] {
        m_engine.deleteContacts(ids);
        m_engine.StatusMsg(ids.size() == 1
                               ? QStringLiteral("Deleted 1 waiting contact on request")
                               : QStringLiteral("Deleted %1 waiting contacts on request").arg(ids.size()));
    });
    refresh();
}
