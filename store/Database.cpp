/*
 * Wraps one SQLite connection and turns every SQLite failure into a DatabaseError carrying
 * SQLite's message. open configures the connection and closes it again if any step fails. exec,
 * execKept and query go through prepare, which keeps statements that have parameters or are marked
 * kept in m_prepared, keyed by their SQL text. Statement, a scope guard, returns a cached handle
 * to a clean state or finalizes a one-off one. Transaction and TextStatement work on the same
 * connection.
 */
#include "store/Database.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QString DatabaseError::message() const
{
    return QString::fromStdString(what());
}

// A reused handle belongs to m_prepared, so leaving scope only resets it and clears its bindings,
// and the next user finds no pending step or old values. A one-off handle is finalized. A handle
// still null after a failed prepare is finalized as a no-op.
struct Database::Statement
{
    sqlite3_stmt *handle = nullptr;
    bool reused = false;
    ~Statement()
    {
        if (!reused) {
            sqlite3_finalize(handle);
            return;
        }
        sqlite3_reset(handle);
        sqlite3_clear_bindings(handle);
    }
};

Database::~Database()
{
    close();
}

namespace {

// data.db holds the login hashes: a new file is made readable and writable by
// its owner only, and SQLite gives its -wal and -shm files the mode of the
// file. A file that cannot be made here is left to SQLite, which says why.
void createPrivately(const QString &path)
{
#ifdef Q_OS_UNIX
    // An existing file keeps its mode here; keepPrivate deals with those files.
    if (QFileInfo::exists(path))
        return;
    QFile file(path);
    // NewOnly fails when the file has appeared meanwhile, so an existing file is never truncated.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        file.close();
#else
    Q_UNUSED(path);
#endif
}

} // namespace

void Database::open(const QString &path)
{
    // Closing first drops any earlier connection and its cached statements before the new path is
    // used.
    close();
    m_path = path;
    createPrivately(path);
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 usually returns a handle even on failure, and that handle holds the
        // message and must be closed. It returns none only when it could not allocate one.
        const QString message =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw DatabaseError(message);
    }
    // These two settings let double-quoted strings act as literals in data statements and schema
    // statements.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    try {
        exec(QStringLiteral("PRAGMA locking_mode=NORMAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // journal_mode answers with a row naming the mode, which is read and discarded.
        query(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const DatabaseError &) {
        close();
        throw;
    }
}

void Database::close()
{
    // Cached statements are finalized before the connection is closed.
    for (sqlite3_stmt *statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    m_prepared.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::ensureOpen()
{
    // m_path survives close() and a failed open, so the next call retries the open of the last
    // path.
    if (!m_db) {
        if (m_path.isEmpty())
            throw DatabaseError(QStringLiteral("The database is not open"));
        open(m_path);
    }
}

void Database::fail(const QString &context) const
{
    QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no connection");
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    throw DatabaseError(message);
}

void Database::prepare(Statement &statement, const QString &sql, const Params &params, bool keep)
{
    ensureOpen();
    // A statement without parameters that is not marked kept is prepared fresh and finalized after
    // its one use.
    const bool reuse = keep || !params.isEmpty();
    if (reuse)
        statement.handle = m_prepared.value(sql);
    if (!statement.handle) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                               reuse ? SQLITE_PREPARE_PERSISTENT : 0, &statement.handle,
                               nullptr) != SQLITE_OK)
            fail();
        if (reuse)
            m_prepared.insert(sql, statement.handle);
    }
    statement.reused = reuse;
    for (const auto &[rawName, value] : params) {
        // Names are accepted with or without the leading colon. A name the statement lacks throws
        // instead of being skipped.
        const QString name = rawName.startsWith(QLatin1Char(':')) ? rawName : QLatin1Char(':') + rawName;
        const int index = sqlite3_bind_parameter_index(statement.handle, name.toUtf8().constData());
        if (index == 0)
            throw DatabaseError(QStringLiteral("Unknown parameter ") + name);
        int rc = SQLITE_OK;
        // A null QVariant binds NULL and the four integer types bind as 64-bit integers;
        // everything else, doubles and bools included, binds as its text.
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement.handle, index);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                   value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
            rc = sqlite3_bind_int64(statement.handle, index, value.toLongLong());
        } else {
            const QByteArray bytes = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes` is
            // destroyed at the end of this branch.
            rc = sqlite3_bind_text(statement.handle, index, bytes.constData(), int(bytes.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail();
    }
}

void Database::exec(const QString &sql, const Params &params)
{
    Statement statement;
    prepare(statement, sql, params);
    int rc = SQLITE_ROW;
    // Any rows the statement returns are stepped through and dropped until it reports done.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement.handle);
    if (rc != SQLITE_DONE)
        fail();
}

void Database::execKept(const QString &sql)
{
    Statement statement;
    // Marked kept, so the statement is cached even without parameters; Transaction's BEGIN
    // IMMEDIATE and COMMIT come through here.
    prepare(statement, sql, {}, true);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement.handle);
    if (rc != SQLITE_DONE)
        fail();
}

QList<Database::Row> Database::query(const QString &sql, const Params &params)
{
    Statement statement;
    prepare(statement, sql, params);
    QList<Row> rows;
    const int columns = sqlite3_column_count(statement.handle);
    int rc;
    while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < columns; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(statement.handle, c));
            // With duplicate column names only the first column is kept; for example, two columns
            // named "x" give one entry.
            if (row.contains(name))
                continue;
            switch (sqlite3_column_type(statement.handle, c)) {
            case SQLITE_NULL:
                row.insert(name, QVariant());
                break;
            case SQLITE_INTEGER:
                row.insert(name, qint64(sqlite3_column_int64(statement.handle, c)));
                break;
            case SQLITE_FLOAT:
                row.insert(name, sqlite3_column_double(statement.handle, c));
                break;
            default: {
                // Blobs land here too and are read as UTF-8 text. sqlite3_column_text is called
                // before sqlite3_column_bytes, so the length is that of the converted text.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.handle, c));
                const int bytes = sqlite3_column_bytes(statement.handle, c);
                row.insert(name, QString::fromUtf8(text, bytes));
            }
            }
        }
        rows.append(row);
    }
    if (rc != SQLITE_DONE)
        fail();
    return rows;
}

qint64 Database::lastInsertId() const
{
    // Returns 0 when there is no connection.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

void Database::setBusyTimeout(int milliseconds)
{
    ensureOpen();
    sqlite3_busy_timeout(m_db, milliseconds);
}

void Database::leaveCheckpointsToOthers()
{
    ensureOpen();
    // A value of 0 turns off automatic checkpoints on this connection, so the WAL file is
    // checkpointed only by other connections or by an explicit call.
    sqlite3_wal_autocheckpoint(m_db, 0);
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for a busy database happens here
    // rather than at the first write.
    m_db.execKept(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::Transaction::~Transaction()
{
    // Rolls back only while a transaction is still active on the connection. sqlite3_exec is used
    // directly and its result ignored, so the destructor never throws.
    if (m_open && m_db.m_db && !sqlite3_get_autocommit(m_db.m_db))
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit()
{
    m_db.execKept(QStringLiteral("COMMIT"));
    // m_open is cleared only after COMMIT succeeds; if COMMIT throws, the destructor still rolls
    // back.
    m_open = false;
}

Database::TextStatement::TextStatement(Database &db, const QString &sql)
    : m_db(db)
{
    m_db.ensureOpen();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db.m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                           &m_handle, nullptr) != SQLITE_OK)
        m_db.fail();
    // One buffer per parameter, indexed by position minus 1, so bindText needs a position from 1
    // to the parameter count.
    m_values.resize(sqlite3_bind_parameter_count(m_handle));
}

Database::TextStatement::~TextStatement()
{
    sqlite3_finalize(m_handle);
}

void Database::TextStatement::bindText(int position, QStringView text)
{
    QByteArray &value = m_values[position - 1];
    // The buffer is sized for the encoder's worst case, then cut down to the bytes actually
    // written.
    value.resize(m_utf8.requiredSpace(text.size()));
    const char *end = m_utf8.appendToBuffer(value.data(), text);
    value.resize(end - value.constData());
    // An empty value is the empty text, never NULL. The buffer stays unchanged
    // until the next bind of this position, which comes after the run, so
    // SQLite reads it without a copy.
    const char *bytes = value.isEmpty() ? "" : value.constData();
    if (sqlite3_bind_text(m_handle, position, bytes, int(value.size()), SQLITE_STATIC) != SQLITE_OK)
        m_db.fail();
}

void Database::TextStatement::bindInteger(int position, qint64 value)
{
    if (sqlite3_bind_int64(m_handle, position, value) != SQLITE_OK)
        m_db.fail();
}

void Database::TextStatement::run()
{
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(m_handle);
    if (rc != SQLITE_DONE) {
        // The message is taken before the reset, which can replace the connection's error message.
        const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(m_db.m_db)));
        sqlite3_reset(m_handle);
        throw error;
    }
    // The reset after success readies the statement for the next run; the bound values remain
    // until they are bound again.
    sqlite3_reset(m_handle);
}
