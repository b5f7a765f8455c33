#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <time.h>

namespace qm::platform {
namespace {

TEST(SystemTime, CountsHundredNanosecondsSince1601) {
    EXPECT_EQ(UnixTimeTo100ns(0, 0), 116444736000000000);
    // 2000-01-01 00:00:00 UTC, a well-known 1601-based value.
    EXPECT_EQ(UnixTimeTo100ns(946684800, 0), 125911584000000000);
    EXPECT_EQ(UnixTimeTo100ns(946684800, 123456789), 125911584001234567);
}

// The wall clock itself, read at its full resolution. (time() reads a coarse
// copy of it that can lag a whole second behind just after a second begins,
// so it cannot bound a finer reading.)
std::int64_t WallClock100ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return UnixTimeTo100ns(now.tv_sec, now.tv_nsec);
}

TEST(SystemTime, ReadsTheWallClock) {
    SetSystemTimeSource(nullptr);
    // A reading between two of the wall clock's own. The clock may be set
    // back between them (by a time server, say); such a round proves nothing
    // and is taken again.
    for (int round = 0; round < 5; ++round) {
        const std::int64_t before = WallClock100ns();
        const std::int64_t now = SystemTime100ns();
        const std::int64_t after = WallClock100ns();
        if (after < before) continue;
        EXPECT_GE(now, before);
        EXPECT_LE(now, after);
        return;
    }
    FAIL() << "the wall clock went back in every round";
}

}  // namespace
}  // namespace qm::platform
