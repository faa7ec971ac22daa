/*
 * Keeps raw datagram texts in table [received]. add() stores a batch under one write transaction,
 * all() reads the texts back by ascending id, and Remover deletes one row by id through a
 * statement prepared once.
 */
#include "store/ReceivedStore.h"

namespace ReceivedStore {

void createTable(Database &db)
{
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS [received] ([id] INTEGER PRIMARY KEY, [text] TEXT)"));
}

QList<Entry> all(Database &db)
{
    QList<Entry> entries;
    for (const Database::Row &row :
         db.query(QStringLiteral("SELECT [id],[text] FROM [received] ORDER BY [id]")))
        entries.append(
            {row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("text")).toString()});
    return entries;
}

QList<qint64> add(Database &db, const QStringList &texts)
{
    QList<qint64> ids;
    ids.reserve(texts.size());
    // Made before the transaction, so it is destroyed after the transaction has committed or
    // rolled back. An empty list still begins and commits, and returns no ids.
    Database::TextStatement insert(db, QStringLiteral("INSERT INTO [received] ([text]) VALUES (?)"));
    Database::Transaction transaction(db);
    for (const QString &text : texts) {
        insert.bindText(1, text);
        insert.run();
        ids.append(db.lastInsertId());
    }
    transaction.commit();
    return ids;
}

Remover::Remover(Database &db)
    : m_statement(db, QStringLiteral("DELETE FROM [received] WHERE [id]=:ID"))
{}

void Remover::remove(qint64 id)
{
    m_statement.bindInteger(1, id);
    m_statement.run();
}

} // namespace ReceivedStore
