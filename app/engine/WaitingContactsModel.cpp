/*
 * A table of the contacts that wait, each with the engine's reason. Rows for texts received but
 * not yet stored (id 0) come first, newest datagram first, followed by stored contacts in
 * descending id order. setFilter resets the table to the received rows plus the first stored page.
 * fetchMore appends further pages as the view scrolls. refresh rereads the loaded range and merges
 * it in with row inserts and removals instead of a reset. The filter matches the own or worked
 * call anywhere in the text, ignoring case.
 */
#include "app/engine/WaitingContactsModel.h"

#include "app/engine/AdifExport.h"
#include "app/engine/ClientEngine.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"

#include <QHash>
#include <algorithm>

namespace {

// The stored text gets its band appended when it converts to one: "14074" shows "14074 (20m)",
// while "abc" is shown unchanged.
QString frequencyText(const QString &frequency)
{
    const QString stored = frequency.trimmed();
    const std::optional<double> megahertz = AdifExport::frequencyMHz(stored);
    const QString band = megahertz ? AdifExport::bandOf(*megahertz) : QString();
    return band.isEmpty() ? stored : stored + QStringLiteral(" (") + band + QLatin1Char(')');
}

} // namespace

WaitingContactsModel::WaitingContactsModel(ClientEngine &engine, QObject *parent)
    : QAbstractTableModel(parent)
    , m_engine(engine)
{}

int WaitingContactsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WaitingContactsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WaitingContactsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // A reason too long for its column reads in full as the tooltip.
    if (role == Qt::ToolTipRole && index.column() == Reason)
        return row.reason;
    if (role != Qt::DisplayRole)
        return {};
    const ContactRecord &contact = row.stored.contact;
    switch (index.column()) {
    case OwnCall:
        return contact.from.trimmed();
    case WorkedCall:
        return contact.to.trimmed();
    case DateTime:
        return contact.datetime.trimmed();
    case Frequency:
        return frequencyText(contact.frequency);
    case Mode:
        return contact.mode.trimmed();
    case Reason:
        return row.reason;
    default:
        return {};
    }
}

QVariant WaitingContactsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case OwnCall:
        return QStringLiteral("Own call");
    case WorkedCall:
        return QStringLiteral("Worked call");
    case DateTime:
        return QStringLiteral("Date and time");
    case Frequency:
        return QStringLiteral("Frequency");
    case Mode:
        return QStringLiteral("Mode");
    case Reason:
        return QStringLiteral("Why it waits");
    default:
        return {};
    }
}

bool WaitingContactsModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

// A failed read ends the paging until the next refresh or filter, and says so.
void WaitingContactsModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    // Received rows only precede stored rows, so once a stored page is loaded the last row is a
    // stored one and its id marks where the next page starts. 0 asks for the first page.
    const qint64 before = m_storedLoaded > 0 ? m_rows.last().stored.id : 0;
    QList<Row> page;
    try {
        page = storedPage(before, PageSize);
    } catch (const DatabaseError &failure) {
        m_atEnd = true;
        Q_EMIT pageFailed(failure.message());
        return;
    }
    // A short page ends paging; a full one keeps canFetchMore true, even if the next read turns
    // out empty.
    m_atEnd = page.size() < PageSize;
    if (page.isEmpty())
        return;
    // The range is inclusive: with 3 rows and a page of 2, rows 3 to 4 are announced.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    m_storedLoaded += page.size();
    endInsertRows();
}

void WaitingContactsModel::setFilter(const QString &text)
{
    beginResetModel();
    m_filter = text.trimmed();
    m_rows = receivedRows();
    m_storedLoaded = 0;
    m_atEnd = false;
    endResetModel();
    // The first stored page arrives as a separate insert after the reset.
    fetchMore();
}

// Only the ids of the loaded range are read again; the contacts already
// loaded keep their rows, and only new ones are read whole.
bool WaitingContactsModel::refresh(QString *error)
{
    QList<Row> rows = receivedRows();
    // The whole loaded range is reread, and at least one page: with 2300 stored rows loaded, 2300
    // ids are read again; with none loaded, one page is read.
    const qsizetype wanted = std::max(m_storedLoaded, PageSize);
    const WaitingReasons &reasons = m_engine.waitingReasons();
    try {
        const QList<qint64> ids = ContactStore::pageIds(m_engine.db(), m_filter, 0, wanted);
        QHash<qint64, qsizetype> loaded;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            // Received rows have id 0 and never match a stored id.
            if (const qint64 id = m_rows.at(i).stored.id)
                loaded.insert(id, i);
        }
        QList<qint64> missing;
        for (const qint64 id : ids) {
            if (!loaded.contains(id))
                missing.append(id);
        }
        QHash<qint64, StoredContact> fetched;
        for (StoredContact &stored : ContactStore::byIds(m_engine.db(), missing))
            fetched.insert(stored.id, std::move(stored));
        for (const qint64 id : ids) {
            const auto at = loaded.constFind(id);
            // A loaded row reuses its contact, so only new ids cost a full read.
            StoredContact stored = at != loaded.cend() ? m_rows.at(*at).stored : fetched.value(id);
            if (stored.id == 0) // removed between the two reads
                continue;
            // The reason is worked out again for every row, old or new, since the reasons may have
            // changed.
            QString reason = reasons.reasonFor(stored);
            rows.append({std::move(stored), std::move(reason)});
        }
        m_atEnd = ids.size() < wanted;
    } catch (const DatabaseError &failure) {
        if (error)
            *error = failure.message();
        return false;
    }
    // Only stored rows are counted, so fetchMore and the next refresh see the stored range alone.
    m_storedLoaded = rows.size() - std::count_if(rows.cbegin(), rows.cend(),
                                                 [](const Row &row) { return row.stored.id == 0; });
    merge(rows);
    return true;
}

qint64 WaitingContactsModel::idAt(int row) const
{
    // Returns 0 both for a row out of range and for a received row, so storedIds leaves both out.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).stored.id : 0;
}

QList<qint64> WaitingContactsModel::storedIds(const QList<int> &rows) const
{
    QList<qint64> ids;
    for (const int row : rows) {
        if (const qint64 id = idAt(row))
            ids.append(id);
    }
    return ids;
}

QList<WaitingContactsModel::Row> WaitingContactsModel::receivedRows() const
{
    QList<Row> rows;
    const QStringList &received = m_engine.waitingReasons().received;
    // The newest datagram first, as the stored rows go; a burst shows its
    // newest page, the rest follows as stored rows a moment later.
    for (auto text = received.crbegin(); text != received.crend() && rows.size() < PageSize; ++text) {
        for (const EntryMapping &mapping : mapEntry(*text, false)) {
            if (mapping.record && matchesFilter(*mapping.record))
                rows.append({{0, *mapping.record}, WaitingReasons::receivedReason()});
        }
    }
    return rows;
}

QList<WaitingContactsModel::Row> WaitingContactsModel::storedPage(qint64 beforeId, qsizetype limit) const
{
    QList<Row> rows;
    const WaitingReasons &reasons = m_engine.waitingReasons();
    for (StoredContact &stored : ContactStore::page(m_engine.db(), m_filter, beforeId, limit)) {
        QString reason = reasons.reasonFor(stored);
        rows.append({std::move(stored), std::move(reason)});
    }
    return rows;
}

bool WaitingContactsModel::matchesFilter(const ContactRecord &contact) const
{
    // m_filter was trimmed in setFilter, but the calls themselves are matched untrimmed.
    return m_filter.isEmpty() || contact.from.contains(m_filter, Qt::CaseInsensitive) ||
           contact.to.contains(m_filter, Qt::CaseInsensitive);
}

// Walks both ordered lists together and turns their differences into runs of removals and
// insertions, so the view keeps persistent indexes on the rows that stay.
void WaitingContactsModel::merge(const QList<Row> &rows)
{
    // Both lists: received rows (id 0) first, then stored ids descending.
    qsizetype at = 0; // position in m_rows as it changes
    qsizetype next = 0;
    while (at < m_rows.size() || next < rows.size()) {
        const bool oldLeft = at < m_rows.size();
        const bool newLeft = next < rows.size();
        const qint64 oldId = oldLeft ? m_rows.at(at).stored.id : 0;
        const qint64 newId = newLeft ? rows.at(next).stored.id : 0;
        // A received row is never matched: it is replaced.
        const bool remove = oldLeft && (oldId == 0 || !newLeft || (newId != 0 && oldId > newId));
        if (remove) {
            qsizetype end = at + 1;
            // The run is extended while the same test holds, so consecutive removals give a single
            // signal.
            while (end < m_rows.size() && (m_rows.at(end).stored.id == 0 || !newLeft ||
                                           (newId != 0 && m_rows.at(end).stored.id > newId)))
                ++end;
            beginRemoveRows({}, int(at), int(end - 1));
            m_rows.remove(at, end - at);
            endRemoveRows();
            continue;
        }
        // A new row is inserted when the old list is used up, when it is a received row, or when
        // its id is above the old id. For example, old 9, 5 against new 9, 7, 5 inserts 7 before
        // 5.
        const bool insert = newLeft && (!oldLeft || newId == 0 || newId > oldId);
        if (insert) {
            qsizetype end = next + 1;
            while (end < rows.size() &&
                   (!oldLeft || rows.at(end).stored.id == 0 || rows.at(end).stored.id > oldId))
                ++end;
            beginInsertRows({}, int(at), int(at + end - next - 1));
            // Default rows are inserted and then overwritten, and at then moves past them to the
            // old row still being compared.
            m_rows.insert(at, end - next, Row());
            std::copy(rows.cbegin() + next, rows.cbegin() + end, m_rows.begin() + at);
            endInsertRows();
            at += end - next;
            next = end;
            continue;
        }
        // The same contact: its reason (or a rewritten row) may have changed.
        m_rows[at] = rows.at(next);
        ++at;
        ++next;
    }
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size() - 1), ColumnCount - 1));
}
