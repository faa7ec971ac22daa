#pragma once
// The upload's sense of time for what it remembers between cycles: milliseconds
// of a monotonic clock. Tests hand in their own to step through minutes.

#include <QtGlobal>
#include <functional>

using UploadClock = std::function<qint64()>;

// The process's steady clock.
UploadClock steadyClock();
