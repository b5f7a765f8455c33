#include "platform/system_time.h"

#include <time.h>

namespace qm::platform {

std::int64_t SystemTime100ns() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return UnixTimeTo100ns(ts.tv_sec, ts.tv_nsec);
}

}  // namespace qm::platform
