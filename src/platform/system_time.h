#pragma once

#include <cstdint>

namespace qm::platform {

// 100-ns intervals since 1601-01-01 UTC, from the wall clock (Unix time x
// 10^7 + 116444736000000000). Picture stamps are made from it.
std::int64_t SystemTime100ns();

// Where SystemTime100ns reads the time: the wall clock, or a test's own clock
// (one that stands still or steps back, as real clocks sometimes do). nullptr
// goes back to the wall clock.
using TimeSource = std::int64_t (*)();
void SetSystemTimeSource(TimeSource source);

// The same count for a given Unix time.
constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;
constexpr std::int64_t UnixTimeTo100ns(std::int64_t seconds, std::int64_t nanoseconds) {
    return seconds * 10000000 + nanoseconds / 100 + kUnixEpochIn100ns;
}

}  // namespace qm::platform
