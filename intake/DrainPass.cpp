#include "intake/DrainPass.h"

#include "base/ActivityLog.h"
#include "intake/DecodeStage.h"
#include "intake/LineGroups.h"
#include "store/ContactStore.h"

namespace {

// The records' texts in the order they had in their entry.
QString textOf(const QList<DecodedPart> &parts)
{
    QString text;
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        text += part->mapping.text;
    return text;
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
// entries in the decoder's order and writes the lines as it stores them.
DrainOutcome DrainPass::run(QStringList tslLocalBuff) const
{
    Database db;
    LineGroups lines(m_log, m_drops);         // sends the last lines when the pass ends, also early
    qsizetype unstored = tslLocalBuff.size(); // entries [0, unstored) wait
    try {
        db.open(m_databasePath);
        ContactStore::Inserter inserter(db);
        DecodeStage decoder(tslLocalBuff, m_bolDevMode);
        std::deque<DecodedEntry> batch;
        while (decoder.take(batch)) {
            for (; !batch.empty(); batch.pop_front()) {
                QList<DecodedPart> &parts = batch.front().parts;
                while (!parts.isEmpty()) {
                    const DecodedPart part = parts.takeFirst();
                    for (const QString &message : part.mapping.messages)
                        lines.add(message);
                    if (part.mapping.drop)
                        lines.addDrop(*part.mapping.drop);
                    if (part.mapping.record) {
                        inserter.insert(*part.mapping.record);
                        lines.add(part.qsoLine);
                    }
                    // A later failure gives back only the records not yet stored.
                    if (!parts.isEmpty())
                        tslLocalBuff[unstored - 1] = textOf(parts);
                }
                --unstored;
                lines.sendIfDue();
            }
            // The decoder may keep the store waiting: what is written goes now.
            lines.send();
        }
    } catch (const std::exception &error) {
        return {tslLocalBuff.first(unstored), QString::fromUtf8(error.what())};
    }
    return {};
}
