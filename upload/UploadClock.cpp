/*
 * Wraps std::chrono::steady_clock as a function returning whole milliseconds since its epoch.
 */
#include "upload/UploadClock.h"

#include <chrono>

UploadClock steadyClock()
{
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}
