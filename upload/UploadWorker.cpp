/*
 * Runs one upload cycle at a time on the worker thread: it opens the database, logs in each
 * profile that has a hash over one socket kept between cycles, offers that profile's newest
 * contacts, and deletes the acknowledged ones. Refusal holds, contacts awaiting removal, failure
 * lines, no-login notices and the refused-login flag live in members that persist across cycles.
 * Every cycle ends by publishing the removal backlog and the refusals, then cycleFinished.
 */
#include "upload/UploadWorker.h"

#include "store/ContactStore.h"
#include "upload/LiveSocket.h"

#include <QNetworkProxy>
#include <QThread>

#include <algorithm>

namespace {

// Step of pause(), so a stop request ends a pause within this many ms.
constexpr int PauseSliceMs = 50;
// The failure lines of connecting and of deletes; those of a login go by
// callsign and hash, those of a contact exchange by callsign.
const QString ConnectKey = QStringLiteral("connect");
const QString RemovalKey = QStringLiteral("removal");

// The key holds only the callsign, so every hash of one callsign shares its contact failure line.
QString contactKey(const ProfileStore::Login &login)
{
    return QStringLiteral("contact\n") + login.callsign;
}

// "1 acknowledged contact", "3 acknowledged contacts".
QString acknowledgedContacts(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 acknowledged contact")
                      : QStringLiteral("%1 acknowledged contacts").arg(count);
}

} // namespace

UploadWorker::UploadWorker(const QString &databasePath, const QString &version, std::function<bool()> devMode)
    : m_databasePath(databasePath)
    , m_version(version)
    , m_devMode(std::move(devMode))
    , m_socket(new QTcpSocket(this))
{
    // The line protocol is plain TCP: an HTTP proxy from the environment would break it.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // The lamp follows the socket's own signals too; showConnection overrides them while a login
    // is refused.
    connect(m_socket, &QAbstractSocket::connected, this, [this] { showConnection(Lamp::Ok); });
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] { showConnection(Lamp::Disconnected); });
}

void UploadWorker::runCycle(const LiveServerOptions &options)
{
    // Built for each cycle so that cycle's time-outs apply; the socket and its connection outlive
    // it.
    LiveProtocol protocol(*m_socket, m_version, options.readTimeoutMs, options.replyCapMs, &m_stop);
    Database db;
    // Each cycle tries deletes afresh, so a failure in the previous cycle does not block them.
    m_removalFailed = false;
    try {
        db.open(m_databasePath);
        const QList<ProfileStore::Login> profiles = ProfileStore::profiles(db);
        // A profile with an empty hash is a login the server refused, and it turns the lamp to
        // LoginRefused.
        m_loginRefused =
            std::any_of(profiles.cbegin(), profiles.cend(),
                        [](const ProfileStore::Login &profile) { return profile.hash.isEmpty(); });
        showConnection(protocol.connectionOpen() ? Lamp::Ok : Lamp::Disconnected);
        const QList<ProfileStore::Login> logins = ProfileStore::loginsWithHash(db);
        for (const ProfileStore::Login &login : logins) {
            // serveProfile returns false only when connecting failed, which ends the profile loop
            // for this cycle.
            if (m_stop.requested() || !serveProfile(db, protocol, options, login))
                break;
        }
        if (!m_stop.requested()) {
            reportWaitingWithoutLogin(db);
            retryRemovals(db);
        }
    } catch (const std::exception &error) {
        Q_EMIT statusLine(QStringLiteral("- Error on send contact: ") + QString::fromStdString(error.what()));
    }
    db.close();
    // These run even after an error, so the main thread always gets its lists and cycleFinished,
    // which clears isSending.
    reportAwaitingRemoval();
    Q_EMIT awaitingRemovalChanged(m_awaitingRemoval.ids());
    publishRefusals();
    Q_EMIT cycleFinished();
}

void UploadWorker::offerAgainNow(const QList<qint64> &ids)
{
    for (const qint64 id : ids)
        m_refusals.forget(id);
    publishRefusals();
}

void UploadWorker::publishRefusals()
{
    const qint64 nowMs = m_clock();
    const QDateTime now = QDateTime::currentDateTime();
    QList<RefusedContact> refused;
    for (const RefusalBackoff::Refusal &hold : m_refusals.held(nowMs))
        refused.append({hold.id, hold.code, hold.message, now.addMSecs(hold.untilMs - nowMs)});
    Q_EMIT refusalsChanged(refused);
}

bool UploadWorker::serveProfile(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const ProfileStore::Login &login)
{
    // A closed or reset connection is dropped and made again before the login.
    if (!protocol.connectionOpen()) {
        LiveSocket::drop(*m_socket);
        QString error;
        // Developer mode is asked at each connect, so switching it changes the port from the next
        // connect on.
        const quint16 port = options.portFor(m_devMode());
        if (!LiveSocket::connectTo(*m_socket, options.host, port, options.connectTimeoutMs, m_stop, &error)) {
            if (!m_stop.requested())
                reportFailure(ConnectKey, QStringLiteral("Login: Can't connect live server: ") + error);
            return false;
        }
        m_failureLines.cleared(ConnectKey);
    }
    // A new login of the callsign starts its failure lines afresh.
    const QString loginKey = login.callsign + QLatin1Char('\n') + login.hash;
    const LiveOutcome outcome = protocol.ServerLoginJson(login.hash);
    reportUnasked(outcome);
    if (!outcome.accepted()) {
        // The server refused the hash itself, so it is cleared and the profile is skipped until a
        // new login; the lamp shows the refusal.
        if (outcome.code == LiveCode::AuthFailed) {
            ProfileStore::clearRefusedHash(db, login);
            m_loginRefused = true;
        }
        // Any login that is not accepted drops the connection, so the next profile starts on a
        // fresh one.
        LiveSocket::drop(*m_socket);
        reportFailure(loginKey, QStringLiteral("Login JSON failed (") + login.callsign +
                                    QStringLiteral("): ") + outcome.code + QLatin1Char(' ') +
                                    outcome.message);
        return true;
    }
    m_failureLines.cleared(loginKey);
    sendContacts(db, protocol, options, login);
    return true;
}

void UploadWorker::sendContacts(Database &db, LiveProtocol &protocol, const LiveServerOptions &options,
                                const ProfileStore::Login &login)
{
    // Refused contacts wait out their delay without holding back the others,
    // and delivered ones whose delete waits are not offered again.
    const qint64 startMs = m_clock();
    // Fetches extra contacts to make up for those skipped as held or awaiting removal: with 3 held
    // and 2 awaiting, OfferLimit + 5 are fetched.
    const QList<StoredContact> contacts = ContactStore::newestOf(
        db, login.callsign,
        ContactStore::OfferLimit + m_refusals.heldCount(startMs) + m_awaitingRemoval.count());
    int offered = 0;
    for (const StoredContact &stored : contacts) {
        if (m_stop.requested())
            return;
        // Holds are judged at the start time, so a hold that ends during the loop still skips its
        // contact.
        if (m_refusals.isHeld(stored.id, startMs) || m_awaitingRemoval.contains(stored))
            continue;
        if (++offered > ContactStore::OfferLimit)
            return;
        const ContactRecord &qso = stored.contact;
        const LiveOutcome outcome = protocol.SendQsoJson(qso);
        reportUnasked(outcome);
        // No usable reply leaves the exchange out of step, so the connection goes and the
        // remaining contacts wait for the next cycle.
        if (outcome.result == LiveOutcome::Result::Failed) {
            LiveSocket::drop(*m_socket);
            // A request that went out without a usable reply; a request that
            // could not go out shows on the lamp.
            if (outcome.code != LiveCode::SendFail)
                reportFailure(contactKey(login), QStringLiteral("Contact JSON failed (") + login.callsign +
                                                     QStringLiteral("): ") + outcome.code + QLatin1Char(' ') +
                                                     outcome.message);
            return;
        }
        m_failureLines.cleared(contactKey(login));
        if (outcome.accepted()) {
            // A delete that fails puts the contact among those awaiting removal, so it is not
            // offered again.
            removeDelivered(db, stored);
            m_refusals.forget(stored.id);
            Q_EMIT contactConfirmed();
            Q_EMIT statusLine(QStringLiteral("Contact confirmed! (") + qso.from + QStringLiteral(" x ") +
                              qso.to + QStringLiteral(") in ") + qso.frequency + QStringLiteral(" (") +
                              qso.mode + QStringLiteral(") at ") + qso.datetime);
        } else if (outcome.code == LiveCode::AuthFailed) {
            // The qso reply refused the login, so the hash is cleared and this profile's contacts
            // stop.
            ProfileStore::clearRefusedHash(db, login);
            m_loginRefused = true;
            LiveSocket::drop(*m_socket);
            return;
        } else {
            // Other refusals hold the contact back for a doubling delay, counted from the clock
            // now, not from startMs.
            m_refusals.refused(stored.id, m_clock(), outcome.code, outcome.message);
            Q_EMIT statusLine(QStringLiteral("Server rejected QSO: ") + outcome.code + QStringLiteral(" - ") +
                              outcome.message);
        }
        // Reached only after an accepted or refused reply; failures and stops have already
        // returned.
        pause(options.contactPauseMs);
    }
}

void UploadWorker::removeDelivered(Database &db, const StoredContact &stored)
{
    // Once a delete failed, the others of the cycle would only wait out the
    // busy time-out each: they go to the end of the cycle or the next one.
    if (!m_removalFailed) {
        try {
            ContactStore::remove(db, stored.id);
            return;
        } catch (const DatabaseError &error) {
            m_removalFailed = true;
            m_removalError = error.message();
        }
    }
    // Reached when this delete failed or an earlier one in the cycle did.
    m_awaitingRemoval.add(stored);
}

void UploadWorker::retryRemovals(Database &db)
{
    const qsizetype waiting = m_awaitingRemoval.count();
    if (waiting == 0 || m_removalFailed)
        return;
    // On failure the error stays in m_removalError for the line reportAwaitingRemoval writes.
    if (!m_awaitingRemoval.removeFrom(db, &m_removalError)) {
        m_removalFailed = true;
        return;
    }
    m_failureLines.cleared(RemovalKey);
    Q_EMIT statusLine(QStringLiteral("Removed ") + acknowledgedContacts(waiting) +
                      QStringLiteral(" from data.db"));
}

void UploadWorker::reportAwaitingRemoval()
{
    const qsizetype waiting = m_awaitingRemoval.count();
    if (waiting == 0)
        return;
    const QString wait = waiting == 1 ? QStringLiteral(" waits") : QStringLiteral(" wait");
    reportFailure(RemovalKey, acknowledgedContacts(waiting) + wait +
                                  QStringLiteral(" to be removed from data.db: ") + m_removalError);
}

void UploadWorker::reportUnasked(const LiveOutcome &outcome)
{
    if (outcome.unaskedLines > 0 && m_devMode())
        Q_EMIT statusLine(outcome.unaskedLines == 1
                              ? QStringLiteral("Discarded 1 line the live server sent unasked")
                              : QStringLiteral("Discarded %1 lines the live server sent unasked")
                                    .arg(outcome.unaskedLines));
}

void UploadWorker::showConnection(Lamp::State state)
{
    // A refused login takes precedence over the socket's state on the lamp.
    Q_EMIT transmittingLamp(m_loginRefused ? Lamp::LoginRefused : state);
}

void UploadWorker::reportFailure(const QString &key, const QString &line)
{
    // m_failureLines decides whether the line is written; nothing is emitted when it returns none.
    if (const std::optional<QString> written = m_failureLines.failed(key, line, m_clock()))
        Q_EMIT statusLine(*written);
}

void UploadWorker::reportWaitingWithoutLogin(Database &db)
{
    const QStringList lines =
        m_noLoginNotices.lines(ContactStore::waitingByCallsign(db), ProfileStore::profiles(db), m_clock());
    for (const QString &line : lines)
        Q_EMIT statusLine(line);
}

void UploadWorker::pause(int milliseconds) const
{
    const QDeadlineTimer deadline(milliseconds);
    // Sleeps in slices of at most PauseSliceMs, so a stop request ends the pause within one slice.
    while (!m_stop.waitOver(deadline))
        QThread::msleep(qMin<qint64>(deadline.remainingTime(), PauseSliceMs));
}
