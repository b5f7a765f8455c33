#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace qm::platform {

void RandomBytes(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // Large requests may come back short; a signal may interrupt a wait
        // for the pool at early boot.
        const ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Error(std::string("Cannot read random bytes. ") + std::strerror(errno));
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
}

}  // namespace qm::platform
