/*
 * Routes console control events to a handler that runs queued on the context's thread, through two
 * globals the console callback reads.
 */
#include "app/platform/TerminationSignals.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <windows.h>

namespace Platform {

namespace {
QPointer<QObject> terminationContext;
std::function<void()> terminationHandler;

BOOL WINAPI onConsoleEvent(DWORD)
{
    // The callback runs on a thread the system provides, so the handler is queued, not called;
    // once the context is destroyed the QPointer is null and events are dropped, and TRUE still
    // marks each as handled.
    if (terminationContext)
        QMetaObject::invokeMethod(
            terminationContext, [] { terminationHandler(); }, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

void installTerminationHandler(QObject *context, std::function<void()> onTerminate)
{
    terminationContext = context;
    terminationHandler = std::move(onTerminate);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace Platform
