#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

class Hash;
class Stream;

// Modes of a block cipher's buffer operations. There is no bare
// block-by-block mode: that is EncryptBlock / DecryptBlock.
enum class CipherMode : std::uint8_t {
    Cbc = 0,       // cipher block chaining: the vault's mode
    Cfb8 = 1,      // 8-bit cipher feedback: the text operations
    CfbBlock = 2,  // cipher feedback of whole blocks
    Ofb = 3,       // output feedback
    Ctr = 4,       // counter
};

// Base of the cipher classes; only a concrete algorithm can be made. Life
// cycle: SetKey (or SetKeyFromPhrase), any number of buffer, stream or text
// operations, Wipe. Key material never outlives a Wipe; destruction wipes a
// keyed cipher.
class Cipher {
public:
    virtual ~Cipher() = default;
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    // The algorithm's identity; each concrete class also has them as
    // constants (kId, kAlgorithm, kMaxKeySize).
    virtual int Id() const = 0;
    virtual std::string_view Algorithm() const = 0;
    virtual int MaxKeySize() const = 0;  // bits

    bool Initialized() const { return initialized_; }

    // Wipes a keyed cipher first. The size must be a positive multiple of 4,
    // give at least one whole key byte and not exceed MaxKeySize; otherwise
    // CipherError "Invalid key size" and the cipher stays unkeyed. iv may be null.
    virtual void SetKey(const void* key, std::uint32_t sizeInBits, const void* iv = nullptr);
    virtual void Wipe();
    virtual void RestartChain() = 0;
    // In and out may be the same memory.
    virtual void EncryptBuffer(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptBuffer(const void* in, void* out, std::size_t count) = 0;
    // Text <-> Base64 of its encryption, continuing from the current chain.
    virtual std::string EncryptText(const std::string& s) = 0;
    virtual std::string DecryptText(const std::string& s) = 0;

    // Keys with the digest of phrase (its first min(HashSize, MaxKeySize)
    // bits) and no IV. Any failure becomes CipherError "Unable to allocate
    // sufficient memory for hash digest". The hash is left wiped.
    void SetKeyFromPhrase(const std::string& phrase, Hash& hash);
    // The same through a temporary hash of the given class.
    template <class HashType>
    void SetKeyFromPhrase(const std::string& phrase) {
        HashType hash;
        SetKeyFromPhrase(phrase, hash);
    }

    // Encrypts (decrypts) count bytes read from in's position to out's
    // position, in 8192-byte chunks, as one EncryptBuffer over all of them
    // would. Each chunk is read in full unless in ends first; what was read
    // is processed and the total returned. A short write raises WriteError.
    std::int64_t EncryptStreamData(Stream& in, Stream& out, std::int64_t count);
    std::int64_t DecryptStreamData(Stream& in, Stream& out, std::int64_t count);

    static constexpr std::size_t StreamChunkSize = 8192;

protected:
    Cipher() = default;
    void CheckInitialized() const;  // CipherError "Cipher not initialized"

    bool initialized_ = false;
};

// A cipher working on fixed-size blocks, with the five modes of CipherMode.
class BlockCipher : public Cipher {
public:
    virtual int BlockSize() const = 0;  // bits

    CipherMode Mode() const { return mode_; }
    void SetMode(CipherMode mode) { mode_ = mode; }

    // Dispatch on Mode(); an unknown mode leaves out untouched.
    void EncryptBuffer(const void* in, void* out, std::size_t count) override;
    void DecryptBuffer(const void* in, void* out, std::size_t count) override;
    // Always 8-bit feedback, whatever Mode() says.
    std::string EncryptText(const std::string& s) override;
    std::string DecryptText(const std::string& s) override;

    virtual void LoadIV(const void* value) = 0;
    virtual void ReadChainValue(void* value) const = 0;
    // One bare block; in and out may be the same memory.
    virtual void EncryptBlock(const void* in, void* out) const = 0;
    virtual void DecryptBlock(const void* in, void* out) const = 0;

    virtual void EncryptChained(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptChained(const void* in, void* out, std::size_t count) = 0;
    virtual void EncryptFeedback8(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptFeedback8(const void* in, void* out, std::size_t count) = 0;
    virtual void EncryptFeedbackBlock(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptFeedbackBlock(const void* in, void* out, std::size_t count) = 0;
    virtual void EncryptOutputFeedback(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptOutputFeedback(const void* in, void* out, std::size_t count) = 0;
    virtual void EncryptCounter(const void* in, void* out, std::size_t count) = 0;
    virtual void DecryptCounter(const void* in, void* out, std::size_t count) = 0;

protected:
    BlockCipher() = default;
    // The algorithm's key schedule; SetKey calls it after the size check.
    virtual void ExpandKey(const void* key, std::uint32_t sizeInBits) = 0;

private:
    CipherMode mode_ = CipherMode::Cbc;
};

// A block cipher with 64-bit blocks: IV, chaining value and the modes; the
// algorithm adds the block function and its key schedule.
//
// Every mode processes count / 8 whole blocks and then a tail of count % 8
// bytes, XORed with the next keystream block (E(CV) or the counter's). Output
// is exactly count bytes. The tail moves the chain, so a call whose count is
// not a multiple of 8 ends a message.
class BlockCipher64 : public BlockCipher {
public:
    ~BlockCipher64() override;

    static constexpr int kBlockSize = 64;
    int BlockSize() const override { return kBlockSize; }

    // Without an IV, the IV is the encryption of the zero block.
    void SetKey(const void* key, std::uint32_t sizeInBits, const void* iv = nullptr) override;
    void Wipe() override;  // IV and chain value <- FF bytes
    void RestartChain() override;
    void LoadIV(const void* value) override;
    void ReadChainValue(void* value) const override;

    void EncryptChained(const void* in, void* out, std::size_t count) override;
    void DecryptChained(const void* in, void* out, std::size_t count) override;
    void EncryptFeedback8(const void* in, void* out, std::size_t count) override;
    void DecryptFeedback8(const void* in, void* out, std::size_t count) override;
    void EncryptFeedbackBlock(const void* in, void* out, std::size_t count) override;
    void DecryptFeedbackBlock(const void* in, void* out, std::size_t count) override;
    void EncryptOutputFeedback(const void* in, void* out, std::size_t count) override;
    void DecryptOutputFeedback(const void* in, void* out, std::size_t count) override;
    void EncryptCounter(const void* in, void* out, std::size_t count) override;
    void DecryptCounter(const void* in, void* out, std::size_t count) override;

    // Read-only views, for the self-test and the wipe checks.
    const std::uint8_t* IV() const { return iv_; }
    const std::uint8_t* ChainValue() const { return chainValue_; }

protected:
    BlockCipher64();
    // CV <- E(CV); out <- in XOR the first count bytes of CV (count < 8).
    void EncryptTail(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

    std::uint8_t iv_[8];
    std::uint8_t chainValue_[8];

private:
    void Output(const void* in, void* out, std::size_t count);
    void Counter(const void* in, void* out, std::size_t count);
    void IncrementCounter();
};

}  // namespace qm
