#include "intake/DrainPass.h"

#include "base/ActivityLog.h"
#include "intake/DecodeStage.h"
#include "intake/LineGroups.h"
#include "store/ContactStore.h"

namespace {

QStringList textsOf(const QList<ReceivedStore::Entry> &entries)
{
    QStringList texts;
    texts.reserve(entries.size());
    for (const ReceivedStore::Entry &entry : entries)
        texts.append(entry.text);
    return texts;
}

// The lines of a stored entry, in the order of its parts: messages, the
// reason a part was dropped, the stored contact's line.
void addLinesOf(LineGroups &lines, const DecodedEntry &entry)
{
    for (const DecodedPart &part : entry.parts) {
        for (const QString &message : part.mapping.messages)
            lines.add(message);
        if (part.mapping.drop)
            lines.addDrop(*part.mapping.drop);
        if (part.mapping.record)
            lines.add(part.qsoLine);
    }
}

} // namespace

DrainPass::DrainPass(QString databasePath, ActivityLog &log, RepeatedLines &drops,
                     const std::atomic<bool> &devMode)
    : m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_drops(drops)
    , m_bolDevMode(devMode)
{}

// Decoding runs on a second thread ahead of the store, which takes the
// entries in the decoder's order. Each batch the decoder hands over is one
// transaction. An entry that fails rolls the batch back; the entries before
// it are then stored again on their own, and the pass ends.
DrainOutcome DrainPass::run(const QList<ReceivedStore::Entry> &entries) const
{
    Database db;
    LineGroups lines(m_log, m_drops);    // sends the last lines when the pass ends, also early
    qsizetype unstored = entries.size(); // entries [0, unstored) wait
    try {
        db.open(m_databasePath);
        ContactStore::Inserter inserter(db);
        ReceivedStore::Remover remover(db);
        QString failure;
        // Stores the first `count` entries of `batch` in one transaction;
        // returns `count`, or the position of the entry that failed, with
        // nothing of the batch stored.
        auto store = [&](const std::deque<DecodedEntry> &batch, qsizetype count) {
            Database::Transaction transaction(db);
            for (qsizetype position = 0; position < count; ++position) {
                try {
                    for (const DecodedPart &part : batch.at(position).parts) {
                        if (part.mapping.record)
                            inserter.insert(*part.mapping.record);
                    }
                    const qint64 receivedId = entries.at(unstored - 1 - position).id;
                    if (receivedId != 0)
                        remover.remove(receivedId);
                } catch (const DatabaseError &error) {
                    failure = error.message();
                    return position;
                }
            }
            transaction.commit();
            return count;
        };
        DecodeStage decoder(textsOf(entries), m_bolDevMode);
        std::deque<DecodedEntry> batch;
        while (decoder.take(batch)) {
            const qsizetype size = qsizetype(batch.size());
            qsizetype stored = store(batch, size);
            if (stored < size && stored > 0) {
                const QString cause = failure;
                if (store(batch, stored) < stored)
                    stored = 0;
                failure = cause;
            }
            for (qsizetype position = 0; position < stored; ++position) {
                addLinesOf(lines, batch.at(position));
            }
            lines.send();
            unstored -= stored;
            if (stored < size)
                return {entries.first(unstored), failure};
            batch.clear();
        }
    } catch (const std::exception &error) {
        return {entries.first(unstored), QString::fromUtf8(error.what())};
    }
    return {};
}
