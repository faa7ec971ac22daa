#include "intake/DrainPass.h"

#include "app/ActivityLog.h"
#include "intake/EntryMapping.h"
#include "store/Database.h"

namespace {

Database::Params insertParams(const ContactRecord &record)
{
    return {{QStringLiteral(":CONTEST"), record.strContest},
            {QStringLiteral(":DATETIME"), record.strDatetime},
            {QStringLiteral(":FROM"), record.strFrom},
            {QStringLiteral(":TO"), record.strTo},
            {QStringLiteral(":FREQUENCY"), record.strFrequency},
            {QStringLiteral(":MODE"), record.strMode},
            {QStringLiteral(":RSTRECV"), record.strRSTRecv},
            {QStringLiteral(":RSTSENT"), record.strRSTSent},
            {QStringLiteral(":EXCRECV"), record.strEXCRecv},
            {QStringLiteral(":EXCSENT"), record.strEXCSent},
            {QStringLiteral(":OPERATOR"), record.strOperator},
            {QStringLiteral(":GRID"), record.strGrid}};
}

} // namespace

DrainPass::DrainPass(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode)
    : m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
{}

QString DrainPass::insertStatement()
{
    return QStringLiteral(
        "INSERT INTO logs ([contest],[datetime],[from],[to],[frequency],[mode],[RSTRecv],[RSTSent],"
        "[EXCRecv],[EXCSent],[operator],[grid]) VALUES (:CONTEST,:DATETIME,:FROM,:TO,:FREQUENCY,:MODE,"
        ":RSTRECV,:RSTSENT,:EXCRECV,:EXCSENT,:OPERATOR,:GRID)");
}

DrainOutcome DrainPass::run(QStringList tslLocalBuff) const
{
    const QString statement = insertStatement();
    Database db;
    try {
        db.open(m_databasePath);
        while (!tslLocalBuff.isEmpty()) {
            const EntryMapping mapping = mapEntry(tslLocalBuff.last(), m_bolDevMode.load());
            for (const QString &message : mapping.messages)
                m_log.StatusMsg(message);
            if (mapping.record) {
                db.exec(statement, insertParams(*mapping.record));
                m_log.StatusMsg(qsoLine(*mapping.record));
            }
            tslLocalBuff.removeLast();
        }
    } catch (const std::exception &error) {
        return {tslLocalBuff, QString::fromUtf8(error.what())};
    }
    return {};
}
