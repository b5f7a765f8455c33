/*
 * Gives the wall clock as 100-ns intervals since 1601, or, once a test installs a time source,
 * whatever that source returns.
 */
#include "platform/system_time.h"

#include <time.h>

#include <atomic>

namespace qm::platform {

namespace {

std::atomic<TimeSource> gSource{nullptr};

}  // namespace

void SetSystemTimeSource(TimeSource source) {
    gSource.store(source);
}

std::int64_t SystemTime100ns() {
    if (const TimeSource source = gSource.load()) return source();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixTimeTo100ns(ts.tv_sec, ts.tv_nsec);
}

}  // namespace qm::platform
