#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Base of the hash classes; only a concrete algorithm can be made. Start,
// then Feed any number of times, then Finish (which wipes, so the next digest
// needs a new Start).
class Hash {
public:
    virtual ~Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // The algorithm's identity; each concrete class also has them as
    // constants (kId, kAlgorithm, kHashSize).
    virtual int Id() const = 0;
    virtual std::string_view Algorithm() const = 0;
    virtual int HashSize() const = 0;  // bits; Finish writes HashSize / 8 bytes

    bool Initialized() const { return initialized_; }

    virtual void Start() = 0;
    virtual void Feed(const void* buffer, std::size_t count) = 0;
    virtual void Finish(void* digest) = 0;
    virtual void Wipe() = 0;

    // The bytes of s, no terminator.
    void FeedText(const std::string& s) { Feed(s.data(), s.size()); }

protected:
    Hash() = default;

    bool initialized_ = false;
};

}  // namespace qm
