#pragma once
// Table [received]: each datagram's text as it arrived, kept until a drain
// pass has turned it into logs rows, so a crash or a killed process loses none.

#include "store/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ReceivedStore {

// One received datagram's text and its row; `id` 0 while it is only in memory.
struct Entry
{
    qint64 id = 0;
    QString text;
};

// Not part of the schema's version: created at every start when missing, and
// a file with it still opens in older builds, which leave the table alone.
void createTable(Database &db);

// Every stored text, oldest first.
QList<Entry> all(Database &db);

// Stores `texts` in one transaction and returns their row ids in the same
// order. Throws DatabaseError; nothing is stored then.
QList<qint64> add(Database &db, const QStringList &texts);

// The delete of a drained datagram, prepared once; run it inside the
// transaction that stores the datagram's contacts.
class Remover
{
public:
    explicit Remover(Database &db);
    // Throws DatabaseError.
    void remove(qint64 id);

private:
    Database::TextStatement m_statement;
};

} // namespace ReceivedStore
