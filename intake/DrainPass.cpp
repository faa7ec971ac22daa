#include "intake/DrainPass.h"

#include "app/base/ActivityLog.h"
#include "intake/EntryMapping.h"
#include "store/ContactStore.h"

namespace {

// The records' texts in the order they had in their entry.
QString textOf(const QList<EntryMapping> &records)
{
    QString text;
    for (auto record = records.crbegin(); record != records.crend(); ++record)
        text += record->text;
    return text;
}

} // namespace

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
            QList<EntryMapping> records = mapEntry(tslLocalBuff.last(), m_bolDevMode.load());
            while (!records.isEmpty()) {
                const EntryMapping mapping = records.takeFirst();
                for (const QString &message : mapping.messages)
                    m_log.StatusMsg(message);
                if (mapping.record) {
                    ContactStore::insert(db, *mapping.record);
                    m_log.StatusMsg(qsoLine(*mapping.record));
                }
                // A later failure gives back only the records not yet stored.
                if (!records.isEmpty())
                    tslLocalBuff.last() = textOf(records);
            }
            tslLocalBuff.removeLast();
        }
    } catch (const std::exception &error) {
        return {tslLocalBuff, QString::fromUtf8(error.what())};
    }
    return {};
}
