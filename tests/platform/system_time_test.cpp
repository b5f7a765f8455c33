#include "platform/system_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qm::platform {
namespace {

TEST(SystemTime, CountsHundredNanosecondsSince1601) {
    EXPECT_EQ(UnixTimeTo100ns(0, 0), 116444736000000000);
    // 2000-01-01 00:00:00 UTC, a well-known 1601-based value.
    EXPECT_EQ(UnixTimeTo100ns(946684800, 0), 125911584000000000);
    EXPECT_EQ(UnixTimeTo100ns(946684800, 123456789), 125911584001234567);
}

TEST(SystemTime, ReadsTheWallClock) {
    std::int64_t before = UnixTimeTo100ns(std::time(nullptr), 0);
    std::int64_t now = SystemTime100ns();
    std::int64_t after = UnixTimeTo100ns(std::time(nullptr) + 1, 0);
    EXPECT_GE(now, before);
    EXPECT_LT(now, after);
}

}  // namespace
}  // namespace qm::platform
