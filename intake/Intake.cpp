#include "intake/Intake.h"

#include "base/ActivityLog.h"
#include "intake/BytesToString.h"
#include "store/ExitSpool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace {

QString contactCount(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" contact") : QStringLiteral(" contacts"));
}

} // namespace

Intake::Intake(QString databasePath, ActivityLog &log, const std::atomic<bool> &devMode, QObject *parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_log(log)
    , m_bolDevMode(devMode)
    , m_repeatedLines(log)
{
    timerDataToLocalDB.setSingleShot(true);
    timerDataToLocalDB.setTimerType(Qt::PreciseTimer);
    connect(&timerDataToLocalDB, &QTimer::timeout, this, &Intake::TimerDataToDb);
    connect(&m_UDPServer, &UdpListener::datagramReceived, this, &Intake::UDPServerUDPRead);
    connect(&m_UDPServer, &UdpListener::receiveFailed, this, &Intake::UDPServerUDPException);
}

Intake::~Intake()
{
    shutdown();
}

bool Intake::listen(quint16 port, QString *error)
{
    return m_UDPServer.bind(port, error);
}

void Intake::stopListening()
{
    m_UDPServer.close();
}

void Intake::UDPServerUDPRead(const QByteArray &AData)
{
    QString raw = BytesToStringSafe(AData);
    if (raw.isEmpty())
        return;
    if (intProxyUDPPort > 0 && intProxyUDPPort <= 65535)
        m_UDPServer.relay(AData, quint16(intProxyUDPPort));

    if (m_bolDevMode.load())
        m_log.StatusMsg(QStringLiteral("----------------- UDP RECEIVED -----------------"));
    raw.remove(QLatin1Char('\r'));
    raw.remove(QLatin1Char('\n'));
    tslBufferUDPIn.append(raw);
    Q_EMIT datagramBuffered();
    restartDrainTimer();
}

void Intake::restartDrainTimer()
{
    if (!m_oldestWaiting.isValid())
        m_oldestWaiting.start();
    const qint64 untilMaxDelay = MaxDrainDelayMs - m_oldestWaiting.elapsed();
    timerDataToLocalDB.start(int(std::clamp<qint64>(untilMaxDelay, 0, m_drainInterval)));
}

void Intake::UDPServerUDPException(const QString &AMessage)
{
    const QString line = QStringLiteral("UDP Exception: ") + AMessage;
    m_repeatedLines.add(line, line);
}

// One pass at a time: a pass that cannot store gives its entries back to the
// front of the buffer, so a second pass running beside it could overtake them.
void Intake::TimerDataToDb()
{
    if (m_passRunning) {
        m_drainPending = true;
        return;
    }
    if (tslBufferUDPIn.isEmpty())
        return;
    QStringList tslLocalBuff = std::move(tslBufferUDPIn);
    tslBufferUDPIn.clear();
    m_oldestWaiting.invalidate();
    m_passRunning = true;
    m_drainWorkers.start([this, tslLocalBuff = std::move(tslLocalBuff)] {
        const DrainOutcome outcome =
            DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(tslLocalBuff);
        QMetaObject::invokeMethod(
            this, [this, outcome] { passFinished(outcome); }, Qt::QueuedConnection);
    });
}

void Intake::passFinished(const DrainOutcome &outcome)
{
    m_passRunning = false;
    if (!outcome.unstored.isEmpty()) {
        tslBufferUDPIn = outcome.unstored + tslBufferUDPIn;
        m_log.StatusMsg(QStringLiteral("Could not store %1 (%2); they wait for the next attempt")
                            .arg(contactCount(outcome.unstored.size()), outcome.failure));
    }
    const bool drainPending = m_drainPending;
    m_drainPending = false;
    Q_EMIT passEnded();
    if (m_shutDown)
        return;
    if (!outcome.unstored.isEmpty()) {
        // Retry after the plain interval, so a store that fails at once
        // cannot turn into a loop of passes.
        m_oldestWaiting.start();
        timerDataToLocalDB.start(m_drainInterval);
    } else if (drainPending && !tslBufferUDPIn.isEmpty()) {
        restartDrainTimer();
    }
}

void Intake::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    const auto writeCounts = qScopeGuard([this] { m_repeatedLines.flush(); });
    m_UDPServer.receivePending(MaxDatagramsAtClose);
    m_UDPServer.close();
    timerDataToLocalDB.stop();
    m_drainWorkers.waitForDone();
    // Lines and the outcome that the finished pass posted to this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (tslBufferUDPIn.isEmpty())
        return;
    const DrainOutcome outcome =
        DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(std::move(tslBufferUDPIn));
    tslBufferUDPIn.clear();
    if (outcome.unstored.isEmpty())
        return;
    const QString spool = ExitSpool::pathFor(m_databasePath);
    QString spoolError;
    const QString kept =
        ExitSpool::write(spool, outcome.unstored, &spoolError)
            ? QStringLiteral("they are kept in %1 for the next start").arg(QFileInfo(spool).fileName())
            : QStringLiteral("they could not be kept: ") + spoolError;
    m_log.StatusMsg(QStringLiteral("Could not store %1 before closing (%2); %3")
                        .arg(contactCount(outcome.unstored.size()), outcome.failure, kept));
}

void Intake::storeSpooled()
{
    const QString spool = ExitSpool::pathFor(m_databasePath);
    const QString name = QFileInfo(spool).fileName();
    const ExitSpool::Contents contents = ExitSpool::read(spool);
    if (!contents.damage.isEmpty()) {
        QString error;
        const QString aside = ExitSpool::keepAside(spool, &error);
        m_log.StatusMsg(QStringLiteral("The spool file %1 is damaged (%2); %3")
                            .arg(name, contents.damage,
                                 aside.isEmpty() ? QStringLiteral("it could not be moved aside: ") + error
                                                 : QStringLiteral("it is kept as ") + aside));
        return;
    }
    if (contents.entries.isEmpty()) {
        QFile::remove(spool);
        return;
    }
    const DrainOutcome outcome =
        DrainPass(m_databasePath, m_log, m_repeatedLines, m_bolDevMode).run(contents.entries);
    // The entries are in memory now: stored, or waiting in the buffer, which
    // the next exit spools again.
    QFile::remove(spool);
    if (outcome.unstored.isEmpty()) {
        m_log.StatusMsg(QStringLiteral("Stored %1 kept in %2 at the last exit")
                            .arg(contactCount(contents.entries.size()), name));
        return;
    }
    tslBufferUDPIn = outcome.unstored + tslBufferUDPIn;
    m_oldestWaiting.start();
    timerDataToLocalDB.start(m_drainInterval);
    m_log.StatusMsg(
        QStringLiteral("Could not store %1 kept in %2 at the last exit (%3); they wait for the next "
                       "attempt")
            .arg(contactCount(outcome.unstored.size()), name, outcome.failure));
}
