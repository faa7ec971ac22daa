#pragma once
// Turns the operating system's polite termination requests (SIGTERM and
// SIGINT; the end of the session on Windows) into a call on the main thread.

#include <functional>

class QObject;

namespace Platform {

// `onTerminate` runs on the thread of `context`, once per request. It finishes
// the orderly end itself: at the end of a Windows session the process may be
// ended as soon as the call returns.
void installTerminationHandler(QObject *context, std::function<void()> onTerminate);

} // namespace Platform
