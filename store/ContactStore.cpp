/*
 * Builds and runs the SQL on table [logs] through Database. Inserter holds one prepared
 * TextStatement and binds the twelve fields by position, and each read turns its result rows into
 * StoredContact through storedContact. newestOf and the callsign count match the own callsign with
 * the same TRIM expression that createIndexes indexes. The contacts window's statements are built
 * by pageStatement, and sets of ids are handled in groups of IdsPerStatement by byIds and
 * removeIds.
 */
#include "store/ContactStore.h"

#include <algorithm>

namespace ContactStore {

namespace {

// Loggers that put a blank after each ADIF value store the own callsign with
// that blank, and their contacts must still reach the server: the match
// ignores blanks around it. The index is on exactly this expression, or
// SQLite cannot use it for the match.
const QString TrimmedFrom = QStringLiteral("TRIM([from],' '||char(9))");

// Five lines; the first is split here only to fit.
const QString NewestOfSql =
    QStringLiteral("SELECT [id],[datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent],[EXCRecv],"
                   "[EXCSent],[grid],[operator]\n"
                   "FROM [logs]\n"
                   "WHERE ") +
    TrimmedFrom + QStringLiteral("=:CALLSIGN\nORDER BY [id] DESC\nLIMIT :LIMIT");
// The index expression is TrimmedFrom itself, so its text matches the one in NewestOfSql character
// for character.
const QString FromIndexSql =
    QStringLiteral("CREATE INDEX IF NOT EXISTS [logs_trimmed_from] ON [logs] (") + TrimmedFrom + u')';
const QString DeleteSql = QStringLiteral("DELETE FROM [logs] WHERE [id]=:ID");
// GROUP BY 1 and ORDER BY 1 refer to the trimmed callsign column, so "AB1C" and "AB1C " with a
// trailing blank or tab are counted as one callsign.
const QString WaitingByCallsignSql =
    QStringLiteral("SELECT ") + TrimmedFrom +
    QStringLiteral(" AS [callsign],COUNT(*) AS [contacts] FROM [logs] GROUP BY 1 ORDER BY 1");
// Only the id and five fields are compared; RST, exchange, operator, grid and contest are not
// checked. IFNULL lets a column holding NULL equal a bound empty text.
const QString DeleteUnchangedSql =
    QStringLiteral("DELETE FROM [logs] WHERE [id]=:ID AND IFNULL([datetime],'')=:DATETIME AND "
                   "IFNULL([from],'')=:FROM AND IFNULL([to],'')=:TO AND IFNULL([frequency],'')=:FREQUENCY "
                   "AND IFNULL([mode],'')=:MODE");

// A column missing from the result reads as an empty text. NewestOfSql selects no [contest], so
// contacts from newestOf have an empty contest.
StoredContact storedContact(const Database::Row &row)
{
    auto text = [&row](const char *column) { return row.value(QLatin1String(column)).toString(); };
    StoredContact stored;
    stored.id = row.value(QStringLiteral("id")).toLongLong();
    ContactRecord &contact = stored.contact;
    contact.contest = text("contest");
    contact.datetime = text("datetime");
    contact.from = text("from");
    contact.to = text("to");
    contact.frequency = text("frequency");
    contact.mode = text("mode");
    contact.RSTRecv = text("RSTRecv");
    contact.RSTSent = text("RSTSent");
    contact.EXCRecv = text("EXCRecv");
    contact.EXCSent = text("EXCSent");
    contact.grid = text("grid");
    contact.operatorCall = text("operator");
    return stored;
}

// The columns of a contact as the contacts window and the export read them.
const QString ContactColumns =
    QStringLiteral("[id],[contest],[datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent],[EXCRecv],"
                   "[EXCSent],[grid],[operator]");
// :PATTERN appears twice but is one named parameter in SQLite, so a single bound value fills both
// places.
const QString CallsignMatch =
    QStringLiteral("([from] LIKE :PATTERN ESCAPE '\\' OR [to] LIKE :PATTERN ESCAPE '\\')");

// A LIKE pattern that finds `text` anywhere, its own % and _ taken literally.
QString containsPattern(const QString &text)
{
    // The backslash is escaped first, so the backslashes added before % and _ are not doubled
    // again. For example, "a_b%" becomes "%a\_b\%%".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The ids go in fixed-size lists, so a single statement text serves every
// call; a short last list repeats its first id.
constexpr qsizetype IdsPerStatement = 200;

// Produces "(:ID0,:ID1,...,:ID199)", the same text on every call.
QString idList()
{
    QStringList names;
    for (qsizetype i = 0; i < IdsPerStatement; ++i)
        names.append(QStringLiteral(":ID%1").arg(i));
    return QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

// For example, with 450 ids the third group has from=400: names :ID0 to :ID49 take ids 400 to 449,
// and the rest repeat id 400, which leaves the IN set unchanged. from must be below ids.size(), or
// ids.at fails; the callers loop only while it is.
Database::Params idParams(const QList<qint64> &ids, qsizetype from)
{
    Database::Params params;
    for (qsizetype i = 0; i < IdsPerStatement; ++i) {
        // Positions past the end of the list fall back to the group's first id.
        const qsizetype at = from + i < ids.size() ? from + i : from;
        params.append({QStringLiteral(":ID%1").arg(i), ids.at(at)});
    }
    return params;
}

} // namespace

// IF NOT EXISTS makes the call harmless when the index is already there.
void createIndexes(Database &db)
{
    db.exec(FromIndexSql);
}

QString insertStatement()
{
    return QStringLiteral(
        "INSERT INTO logs ([contest],[datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent],"
        "[EXCRecv],[EXCSent],[operator],[grid]) VALUES (:CONTEST,:DATETIME,:FROM,:TO,:FREQUENCY,:MODE,"
        ":RSTRECV,:RSTSENT,:EXCRECV,:EXCSENT,:OPERATOR,:GRID)");
}

// The statement is prepared in the constructor, so a failure to prepare throws DatabaseError from
// here.
Inserter::Inserter(Database &db)
    : m_statement(db, insertStatement())
{}

// Positions as in the statement's column list.
void Inserter::insert(const ContactRecord &record)
{
    // The order must match insertStatement's column list, where [operator] comes before [grid];
    // positions start at 1.
    const QString *values[] = {&record.contest,   &record.datetime, &record.from,         &record.to,
                               &record.frequency, &record.mode,     &record.RSTRecv,      &record.RSTSent,
                               &record.EXCRecv,   &record.EXCSent,  &record.operatorCall, &record.grid};
    int position = 0;
    for (const QString *value : values)
        m_statement.bindText(++position, *value);
    // Each run is its own auto-commit statement unless the caller holds a Transaction; run resets
    // the statement for the next contact.
    m_statement.run();
}

QList<StoredContact> newestOf(Database &db, const QString &callsign, qsizetype limit)
{
    QList<StoredContact> contacts;
    // The limit is bound as an integer. The callsign is compared untrimmed with the trimmed
    // column, so a caller's blanks make it match nothing.
    const Database::Params params{{QStringLiteral(":CALLSIGN"), callsign},
                                  {QStringLiteral(":LIMIT"), qint64(limit)}};
    for (const Database::Row &row : db.query(NewestOfSql, params))
        contacts.append(storedContact(row));
    return contacts;
}

void remove(Database &db, qint64 id)
{
    db.exec(DeleteSql, {{QStringLiteral(":ID"), id}});
}

void removeUnchanged(Database &db, const StoredContact &stored)
{
    const ContactRecord &contact = stored.contact;
    db.exec(DeleteUnchangedSql, {{QStringLiteral(":ID"), stored.id},
                                 {QStringLiteral(":DATETIME"), contact.datetime},
                                 {QStringLiteral(":FROM"), contact.from},
                                 {QStringLiteral(":TO"), contact.to},
                                 {QStringLiteral(":FREQUENCY"), contact.frequency},
                                 {QStringLiteral(":MODE"), contact.mode}});
}

qint64 waitingCount(Database &db)
{
    // COUNT(*) always yields exactly one row, so first() has a row to read.
    return db.query(QStringLiteral("SELECT COUNT(*) AS [waiting] FROM [logs]"))
        .first()
        .value(QStringLiteral("waiting"))
        .toLongLong();
}

QList<Waiting> waitingByCallsign(Database &db)
{
    QList<Waiting> waiting;
    const QList<Database::Row> rows = db.query(WaitingByCallsignSql);
    for (const Database::Row &row : rows)
        waiting.append({row.value(QStringLiteral("callsign")).toString(),
                        row.value(QStringLiteral("contacts")).toLongLong()});
    return waiting;
}

namespace {

// The statement of a page: `columns` of the contacts below `beforeId` that
// match `callsign`, newest first, at most `limit`.
QString pageStatement(const QString &columns, const QString &callsign, qint64 beforeId, qsizetype limit,
                      Database::Params &params)
{
    QStringList conditions;
    // A beforeId of 0 or less adds no condition and gives the newest page. Passing the smallest id
    // of one page as beforeId gives the page after it.
    if (beforeId > 0) {
        conditions.append(QStringLiteral("[id]<:BEFORE"));
        params.append({QStringLiteral(":BEFORE"), beforeId});
    }
    // An empty callsign adds no condition, and no :PATTERN is bound.
    if (!callsign.isEmpty()) {
        conditions.append(CallsignMatch);
        params.append({QStringLiteral(":PATTERN"), containsPattern(callsign)});
    }
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM [logs]");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY [id] DESC LIMIT :LIMIT");
    // The limit is always bound last, because the statement always ends with LIMIT :LIMIT.
    params.append({QStringLiteral(":LIMIT"), qint64(limit)});
    return sql;
}

} // namespace

QList<StoredContact> page(Database &db, const QString &callsign, qint64 beforeId, qsizetype limit)
{
    Database::Params params;
    const QString sql = pageStatement(ContactColumns, callsign, beforeId, limit, params);
    QList<StoredContact> contacts;
    for (const Database::Row &row : db.query(sql, params))
        contacts.append(storedContact(row));
    return contacts;
}

QList<qint64> pageIds(Database &db, const QString &callsign, qint64 beforeId, qsizetype limit)
{
    Database::Params params;
    const QString sql = pageStatement(QStringLiteral("[id]"), callsign, beforeId, limit, params);
    QList<qint64> ids;
    for (const Database::Row &row : db.query(sql, params))
        ids.append(row.value(QStringLiteral("id")).toLongLong());
    return ids;
}

QList<StoredContact> byIds(Database &db, const QList<qint64> &ids)
{
    const QString sql =
        QStringLiteral("SELECT ") + ContactColumns + QStringLiteral(" FROM [logs] WHERE [id] IN ") + idList();
    QList<StoredContact> contacts;
    // An empty id list runs no query and returns an empty list. Ids no longer stored just yield no
    // row.
    for (qsizetype from = 0; from < ids.size(); from += IdsPerStatement) {
        for (const Database::Row &row : db.query(sql, idParams(ids, from)))
            contacts.append(storedContact(row));
    }
    // Rows arrive group by group in no promised order, so the result is sorted here by id, largest
    // first.
    std::sort(contacts.begin(), contacts.end(),
              [](const StoredContact &a, const StoredContact &b) { return a.id > b.id; });
    return contacts;
}

void removeIds(Database &db, const QList<qint64> &ids)
{
    const QString sql = QStringLiteral("DELETE FROM [logs] WHERE [id] IN ") + idList();
    // Each group is a separate statement with no transaction of its own, so a failure in a later
    // group leaves the earlier groups deleted.
    for (qsizetype from = 0; from < ids.size(); from += IdsPerStatement)
        db.exec(sql, idParams(ids, from));
}

} // namespace ContactStore
