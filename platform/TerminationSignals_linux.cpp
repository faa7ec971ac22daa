/*
 * Uses the self-pipe pattern: the signal handler only writes one byte into a socket pair, and a
 * QSocketNotifier on the other end wakes the event loop of context, which reads that byte and
 * calls onTerminate.
 */
#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // write is async-signal-safe, unlike any Qt call, so it is all the handler does.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

bool installTerminationHandler(QObject *context, std::function<void()> onTerminate, QString *error)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        if (error)
            *error = QStringLiteral("Cannot listen for SIGTERM and SIGINT: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onTerminate] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        onTerminate();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

} // namespace Platform
