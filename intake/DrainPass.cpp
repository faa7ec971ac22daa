#include "intake/DrainPass.h"

#include "app/base/ActivityLog.h"
#include "intake/DecodeStage.h"
#include "store/ContactStore.h"

DrainPass::DrainPass(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode)
    : m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
{}

// Decoding runs on a second thread ahead of the store, which takes the
// entries in the decoder's order and writes the lines as it stores them.
DrainOutcome DrainPass::run(QStringList tslLocalBuff) const
{
    Database db;
    qsizetype unstored = tslLocalBuff.size(); // entries [0, unstored) wait
    try {
        db.open(m_databasePath);
        ContactStore::Inserter inserter(db);
        DecodeStage decoder(tslLocalBuff, m_bolDevMode);
        std::deque<DecodedEntry> batch;
        while (decoder.take(batch)) {
            for (; !batch.empty(); batch.pop_front()) {
                for (const EntryMapping &part : batch.front().parts) {
                    for (const QString &message : part.messages)
                        m_log.StatusMsg(message);
                    if (part.record) {
                        inserter.insert(*part.record);
                        m_log.StatusMsg(qsoLine(*part.record));
                    }
                }
                --unstored;
            }
        }
    } catch (const std::exception &error) {
        return {tslLocalBuff.first(unstored), QString::fromUtf8(error.what())};
    }
    return {};
}
