#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qm {

class Hash;

// A hash class as a value: answers the class-level questions without an
// instance and makes instances. Pass Sha512::Class() where a hash class is
// wanted (SetKeyFromPhrase).
class HashClass {
public:
    using IntFn = int (*)();
    using TextFn = std::string (*)();
    using CheckFn = bool (*)();
    using CreateFn = std::unique_ptr<Hash> (*)();

    constexpr HashClass(IntFn id, TextFn algorithm, IntFn hashSize, CheckFn checkVectors, CreateFn create)
        : id_(id), algorithm_(algorithm), hashSize_(hashSize), checkVectors_(checkVectors), create_(create) {}

    int ReportId() const { return id_(); }
    std::string ReportAlgorithm() const { return algorithm_(); }
    int ReportHashSize() const { return hashSize_(); }  // in bits
    bool CheckVectors() const { return checkVectors_(); }
    std::unique_ptr<Hash> Create() const { return create_(); }

    // The descriptor of hash class T (T's static Report* members).
    template <class T>
    static const HashClass& Of();

private:
    IntFn id_;
    TextFn algorithm_;
    IntFn hashSize_;
    CheckFn checkVectors_;
    CreateFn create_;
};

// Base of the hash classes. On its own it does nothing; a derived class gives
// the algorithm. Start, then Feed any number of times, then Finish (which
// wipes, so the next digest needs a new Start).
class Hash {
public:
    Hash() = default;
    virtual ~Hash() = default;
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Class-level values (also the read-only properties below).
    static int ReportId() { return -1; }
    static std::string ReportAlgorithm() { return {}; }
    static int ReportHashSize() { return -1; }
    static bool CheckVectors() { return false; }
    static const HashClass& Class();

    virtual int Id() const { return ReportId(); }
    virtual std::string Algorithm() const { return ReportAlgorithm(); }
    virtual int HashSize() const { return ReportHashSize(); }

    bool Initialized() const { return initialized_; }

    virtual void Start() {}
    virtual void Finish(void* /*digest*/) {}
    virtual void Wipe() {}
    virtual void Feed(const void* /*buffer*/, std::size_t /*count*/) {}

    // The bytes of s, no terminator.
    void FeedText(const std::string& s) { Feed(s.data(), s.size()); }

protected:
    bool initialized_ = false;
};

template <class T>
const HashClass& HashClass::Of() {
    static const HashClass descriptor(&T::ReportId, &T::ReportAlgorithm, &T::ReportHashSize, &T::CheckVectors,
                                      []() -> std::unique_ptr<Hash> { return std::make_unique<T>(); });
    return descriptor;
}

inline const HashClass& Hash::Class() {
    return HashClass::Of<Hash>();
}

}  // namespace qm
