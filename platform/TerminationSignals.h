#pragma once
// Turns the operating system's polite termination requests (SIGTERM and
// SIGINT; the end of the session on Windows) into a call on the main thread.

#include <QString>
#include <functional>

class QObject;

namespace Platform {

// `onTerminate` runs on the thread of `context`, once per request. It finishes
// the orderly end itself: at the end of a Windows session the process may be
// ended as soon as the call returns. False, with the reason in `error`, when
// the requests cannot be heard: the client could then not be ended cleanly.
bool installTerminationHandler(QObject *context, std::function<void()> onTerminate, QString *error);

} // namespace Platform
