#include "store/ContactStore.h"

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
const QString FromIndexSql =
    QStringLiteral("CREATE INDEX IF NOT EXISTS [logs_trimmed_from] ON [logs] (") + TrimmedFrom + u')';
const QString DeleteSql = QStringLiteral("DELETE FROM [logs] WHERE [id]=:ID");
const QString WaitingByCallsignSql =
    QStringLiteral("SELECT ") + TrimmedFrom +
    QStringLiteral(" AS [callsign],COUNT(*) AS [contacts] FROM [logs] GROUP BY 1 ORDER BY 1");
const QString DeleteUnchangedSql =
    QStringLiteral("DELETE FROM [logs] WHERE [id]=:ID AND IFNULL([datetime],'')=:DATETIME AND "
                   "IFNULL([from],'')=:FROM AND IFNULL([to],'')=:TO AND IFNULL([frequency],'')=:FREQUENCY "
                   "AND IFNULL([mode],'')=:MODE");

StoredContact storedContact(const Database::Row &row)
{
    auto text = [&row](const char *column) { return row.value(QLatin1String(column)).toString(); };
    StoredContact stored;
    stored.id = row.value(QStringLiteral("id")).toLongLong();
    ContactRecord &contact = stored.contact;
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

} // namespace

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

Inserter::Inserter(Database &db)
    : m_statement(db, insertStatement())
{}

// Positions as in the statement's column list.
void Inserter::insert(const ContactRecord &record)
{
    const QString *values[] = {&record.contest,   &record.datetime, &record.from,         &record.to,
                               &record.frequency, &record.mode,     &record.RSTRecv,      &record.RSTSent,
                               &record.EXCRecv,   &record.EXCSent,  &record.operatorCall, &record.grid};
    int position = 0;
    for (const QString *value : values)
        m_statement.bindText(++position, *value);
    m_statement.run();
}

QList<StoredContact> newestOf(Database &db, const QString &callsign, qsizetype limit)
{
    QList<StoredContact> contacts;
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

} // namespace ContactStore
