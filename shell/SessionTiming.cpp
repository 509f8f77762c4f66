/*
 * Keeps one process-wide set of intervals behind a mutex; callers get and set whole copies, never
 * references.
 */
#include "shell/SessionTiming.h"

#include <mutex>

namespace {
std::mutex timingLock;
SessionTiming timing;
}  // namespace

SessionTiming GetSessionTiming() {
    std::lock_guard<std::mutex> hold(timingLock);
    return timing;
}

void SetSessionTiming(const SessionTiming& value) {
    std::lock_guard<std::mutex> hold(timingLock);
    timing = value;
}
