#pragma once
// One SQLite connection to data.db with the client's fixed settings. Every
// thread that runs statements opens its own Database through open(); no
// connection is ever shared between threads, and WAL plus the busy time-out
// let the connections of the main thread and the workers wait for each other.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringEncoder>
#include <QVariant>
#include <QVariantMap>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A failed statement or open; what() is SQLite's own message.
class DatabaseError : public std::runtime_error
{
public:
    explicit DatabaseError(const QString &message);
    QString message() const;
};

class Database
{
public:
    // Named parameters as ":NAME" (or "NAME") and value. A null QVariant binds
    // NULL, an integer type binds an integer, everything else binds text.
    using Params = QList<QPair<QString, QVariant>>;
    using Row = QVariantMap;

    static constexpr int BusyTimeoutMs = 5000;

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) and applies the connection settings:
    // locking mode NORMAL, synchronous NORMAL, journal mode WAL, busy time-out
    // 5000 ms, double-quoted text literals accepted. Throws DatabaseError.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs one statement in auto-commit mode. A closed connection is opened
    // again first, with the same settings. Throws DatabaseError.
    void exec(const QString &sql, const Params &params = {});
    // Runs one query and returns all its rows, read by column name.
    QList<Row> query(const QString &sql, const Params &params = {});

    // The row id given by the last successful insert on this connection.
    qint64 lastInsertId() const;

    // How long a statement waits for a lock held by another connection before
    // it fails; 0 fails at once. Set after open(); a reopen restores the default.
    void setBusyTimeout(int milliseconds);
    // Leaves the write-ahead log's checkpoints to the other connections, whose
    // threads may wait for the disk.
    void leaveCheckpointsToOthers();

    // An explicit write transaction: the constructor takes the write lock at
    // once (waiting as the busy time-out allows); a destructor without
    // commit() rolls back. Throws DatabaseError.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

        void commit();

    private:
        Database &m_db;
        bool m_open = true;
    };

    // One statement prepared once and run again and again with text values
    // (or integers) bound by position (1 = first "?" or ":NAME") from buffers
    // it keeps, so a run converts each value once and allocates nothing after
    // the first runs. It lives no longer than the connection stays open.
    class TextStatement
    {
    public:
        // Throws DatabaseError.
        TextStatement(Database &db, const QString &sql);
        ~TextStatement();
        TextStatement(const TextStatement &) = delete;
        TextStatement &operator=(const TextStatement &) = delete;

        void bindText(int position, QStringView text);
        void bindInteger(int position, qint64 value);
        // Runs the statement with the values bound since the last run, on its
        // own in auto-commit mode unless a Transaction is open. Throws
        // DatabaseError.
        void run();

    private:
        Database &m_db;
        sqlite3_stmt *m_handle = nullptr;
        QList<QByteArray> m_values;
        QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    };

private:
    struct Statement;
    void ensureOpen();
    void prepare(Statement &statement, const QString &sql, const Params &params, bool keep = false);
    // Runs a statement without parameters that runs again and again, prepared once.
    void execKept(const QString &sql);
    [[noreturn]] void fail(const QString &context = {}) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    // Statements with parameters are prepared once per connection and reused:
    // they are the ones that run again and again (inserts, deletes, lookups).
    QHash<QString, sqlite3_stmt *> m_prepared;
};
