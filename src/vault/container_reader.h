#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/blowfish.h"
#include "platform/streams.h"

namespace qm {

// The plaintext of a container file (see Container), decrypted as it is
// read. A change of password feeds it, pair by pair, straight into the
// containers under the new key, so no picture is ever held whole in memory
// and no plaintext touches the disk. Read from the start to the end only;
// the cipher is wiped when the reader goes.
class ContainerReader : public Stream {
public:
    // Raises FileOpenError when the file cannot be opened, ReadError when it
    // is shorter than its salt and IV.
    ContainerReader(const std::string& path, std::string_view userKey);
    ~ContainerReader() override;
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;

    // The plaintext's length: the file's less its salt and IV.
    std::int64_t Size() const override;
    std::int64_t Position() const override;
    // Only where it is already: raises ReadError otherwise.
    void SetPosition(std::int64_t pos) override;
    // Raises ReadError when the file ends before its length said.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Read-only: raises WriteError.
    std::int64_t Write(const void* buffer, std::int64_t count) override;

private:
    // Decrypts count bytes of the file into out: whole blocks, or the rest.
    void DecryptNext(std::uint8_t* out, std::int64_t count);

    FileStream file_;
    Blowfish cipher_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    // A block decrypted ahead for a read that wanted only part of it.
    std::uint8_t block_[8] = {};
    std::int64_t blockUsed_ = 8;
};

}  // namespace qm
