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

QStringList linesOf(const DecodedEntry &entry)
{
    QStringList lines;
    for (const DecodedPart &part : entry.parts) {
        lines += part.mapping.messages;
        if (part.mapping.record)
            lines.append(part.qsoLine);
    }
    return lines;
}

} // namespace

DrainPass::DrainPass(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode)
    : m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
{}

// Decoding runs on a second thread ahead of the store, which takes the
// entries in the decoder's order. Each batch the decoder hands over is one
// transaction, each entry a step of it that a failure undoes alone.
DrainOutcome DrainPass::run(const QList<ReceivedStore::Entry> &entries) const
{
    Database db;
    LineGroups lines(m_log);             // sends the last lines when the pass ends, also early
    qsizetype unstored = entries.size(); // entries [0, unstored) wait
    try {
        db.open(m_databasePath);
        ContactStore::Inserter inserter(db);
        ReceivedStore::Remover remover(db);
        DecodeStage decoder(textsOf(entries), m_bolDevMode);
        std::deque<DecodedEntry> batch;
        while (decoder.take(batch)) {
            QStringList batchLines;
            qsizetype kept = 0;
            QString failure;
            Database::Transaction transaction(db);
            for (const DecodedEntry &entry : batch) {
                const qint64 receivedId = entries.at(unstored - 1 - kept).id;
                transaction.markStep();
                try {
                    for (const DecodedPart &part : entry.parts) {
                        if (part.mapping.record)
                            inserter.insert(*part.mapping.record);
                    }
                    if (receivedId != 0)
                        remover.remove(receivedId);
                    transaction.keepStep();
                } catch (const DatabaseError &error) {
                    failure = error.message();
                    if (!transaction.undoStep()) {
                        kept = 0; // the failure ended the whole transaction
                        batchLines.clear();
                    }
                    break;
                }
                batchLines += linesOf(entry);
                ++kept;
            }
            if (kept > 0)
                transaction.commit();
            unstored -= kept;
            for (const QString &line : std::as_const(batchLines))
                lines.add(line);
            lines.send();
            if (!failure.isEmpty())
                return {entries.first(unstored), failure};
            batch.clear();
        }
    } catch (const std::exception &error) {
        return {entries.first(unstored), QString::fromUtf8(error.what())};
    }
    return {};
}
