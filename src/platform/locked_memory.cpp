/*
 * Keeps a secret in an anonymous mapping of its own, rounded to whole pages, locked and left out
 * of core dumps. Clear zeroes and unmaps it, and the destructor and move assignment both go
 * through Clear. Moves hand the mapping over and leave the source empty. ForbidCoreDumps turns off
 * core files and marks the process as not dumpable.
 */
#include "platform/locked_memory.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

#include "platform/secure_memory.h"

namespace qm::platform {

LockedString::LockedString(std::string_view text) {
    // An empty text maps nothing, so data_ stays null and Clear does nothing.
    if (text.empty()) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, since mlock and munmap work on pages: with 4096-byte pages, 10
    // bytes map 4096 and 4097 bytes map 8192.
    const std::size_t length = (text.size() + page - 1) / page * page;
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // Both are best effort: a small RLIMIT_MEMLOCK refuses the lock, and the
    // secret is still kept out of dumps and wiped.
    ::mlock(memory, length);
    ::madvise(memory, length, MADV_DONTDUMP);
    data_ = static_cast<char*>(memory);
    mapped_ = length;
    size_ = text.size();
    std::memcpy(data_, text.data(), size_);
}

LockedString::~LockedString() {
    Clear();
}

LockedString::LockedString(LockedString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LockedString& LockedString::operator=(LockedString&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void LockedString::Clear() {
    if (data_ == nullptr) return;
    // The whole mapping is zeroed, not just its first size_ bytes.
    SecureFill(data_, 0, mapped_);
    ::munlock(data_, mapped_);
    ::munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

void ForbidCoreDumps() {
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace qm::platform
