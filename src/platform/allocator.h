#pragma once

namespace qm::platform {

// Sets the C library's allocator for picture work, once at the start of a
// program, before any thread is made. An import allocates and frees buffers
// of a few megabytes for every picture on several threads (decoding, the
// records' plaintext and ciphertext); by default the allocator gives such
// memory back to the system and the next picture faults it in again, page
// by page. Blocks up to 8 MiB are kept in the heap instead, and a heap keeps
// up to 16 MiB free at its top. Larger blocks (a whole decoded picture in
// the viewer) are still mapped and returned on their own.
void TuneAllocatorForPictures();

}  // namespace qm::platform
