#pragma once

#include <cstddef>
#include <string_view>

namespace qm::platform {

// A secret held in memory of its own: locked so that it is never swapped
// out (where the system allows it), left out of core dumps, and overwritten
// with zeros before it is given back. The vault's key lives here.
class LockedString {
public:
    LockedString() = default;
    explicit LockedString(std::string_view text);
    ~LockedString();
    LockedString(LockedString&& other) noexcept;
    LockedString& operator=(LockedString&& other) noexcept;
    LockedString(const LockedString&) = delete;
    LockedString& operator=(const LockedString&) = delete;

    std::string_view View() const { return {data_, size_}; }
    bool Empty() const { return size_ == 0; }
    // Wipes and frees the secret; the object is empty afterwards.
    void Clear();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

// Keeps the process from writing core dumps (which would hold its secrets)
// and from being read by other processes of the user through ptrace.
void ForbidCoreDumps();

}  // namespace qm::platform
