#include "intake/DrainPass.h"

#include "app/base/ActivityLog.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"

DrainPass::DrainPass(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode)
    : m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
{}

DrainOutcome DrainPass::run(QStringList tslLocalBuff) const
{
    Database db;
    try {
        db.open(m_databasePath);
        while (!tslLocalBuff.isEmpty()) {
            const EntryMapping mapping = mapEntry(tslLocalBuff.last(), m_bolDevMode.load());
            for (const QString &message : mapping.messages)
                m_log.StatusMsg(message);
            if (mapping.record) {
                ContactStore::insert(db, *mapping.record);
                m_log.StatusMsg(qsoLine(*mapping.record));
            }
            tslLocalBuff.removeLast();
        }
    } catch (const std::exception &error) {
        return {tslLocalBuff, QString::fromUtf8(error.what())};
    }
    return {};
}
