/*
 * Sets glibc malloc thresholds so picture-sized buffers stay in the heap.
 */
#include "allocator.h"

#include <malloc.h>

namespace qm::platform {

void TuneAllocatorForPictures() {
    ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

}  // namespace qm::platform
