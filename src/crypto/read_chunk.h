#pragma once

#include <cstdint>

#include "platform/streams.h"

namespace qm {

// Reads until count bytes are in or the stream ends, and returns how many
// came. The block modes need it: a chunk cut short in the middle of a stream
// would put a tail where none belongs.
inline std::int64_t ReadChunk(Stream& in, std::uint8_t* buffer, std::int64_t count) {
    std::int64_t total = 0;
    while (total < count) {
        const std::int64_t got = in.Read(buffer + total, count - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

}  // namespace qm
