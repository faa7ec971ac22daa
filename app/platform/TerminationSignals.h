#pragma once
// Turns the operating system's polite termination requests (SIGTERM and
// SIGINT; console close on Windows) into a call on the main thread.

#include <functional>

class QObject;

namespace Platform {

// `onTerminate` runs on the thread of `context`, once per request.
void installTerminationHandler(QObject *context, std::function<void()> onTerminate);

} // namespace Platform
