// What seals a strong vault's recovery key under its password: the line's
// layout opened with libsodium directly, as the README describes it, and
// the recovery key's written form.

#include "vault/sealed_secret.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <set>

#include "vault/recovery_key.h"
#include "vault/verifier.h"

namespace qm {
namespace {

// Splits at every "$" and keeps empty fields, so a line that starts with "$" yields an empty first
// field.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t dollar; (dollar = line.find('$', start)) != std::string::npos; start = dollar + 1)
        fields.push_back(line.substr(start, dollar - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<unsigned char> Decoded(const std::string& text) {
    // Base64 text never decodes to more bytes than it has characters, so a buffer of text.size()
    // is enough; it is trimmed to the decoded count afterwards.
    std::vector<unsigned char> bytes(text.size());
    std::size_t count = 0;
    EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &count,
                                nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING),
              0);
    bytes.resize(count);
    return bytes;
}

// Opens a seal by the README's description, with libsodium's own calls.
std::optional<std::string> OpenedByTheDescription(const std::string& line, const std::string& password) {
    // The line must read "$sealed$v=1$m=<KiB>,t=<passes>,p=1$<salt>$<box>", which splits into six
    // fields, the first one empty.
    const std::vector<std::string> fields = Fields(line);
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1], "sealed");
    EXPECT_EQ(fields[2], "v=1");
    unsigned long long kib = 0, passes = 0;
    EXPECT_EQ(std::sscanf(fields[3].c_str(), "m=%llu,t=%llu,p=1", &kib, &passes), 2);
    const std::vector<unsigned char> salt = Decoded(fields[4]);
    const std::vector<unsigned char> box = Decoded(fields[5]);
    EXPECT_EQ(salt.size(), 16u);
    // Everything before the box, up to and including the last "$", is bound as associated data.
    // Any change to the version, cost or salt text therefore makes decryption fail.
    const std::string head = line.substr(0, line.size() - fields[5].size());

    unsigned char key[32];
    // Argon2id turns the password and the 16-byte salt into a 32-byte key; the header counts
    // memory in KiB, hence kib * 1024 bytes.
    EXPECT_EQ(crypto_pwhash(key, sizeof key, password.data(), password.size(), salt.data(), passes,
                            kib * 1024, crypto_pwhash_ALG_ARGON2ID13),
              0);
    std::vector<unsigned char> plain(box.size());
    unsigned long long length = 0;
    // The box starts with the 24-byte XChaCha20 nonce, and the rest is ciphertext and tag; a wrong
    // key or any changed byte makes this call return nonzero.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.data(), &length, nullptr, box.data() + 24, box.size() - 24,
            reinterpret_cast<const unsigned char*>(head.data()), head.size(), box.data(), key) != 0) {
        return std::nullopt;
    }
    // The plaintext is padded to a multiple of 256 bytes, and sodium_unpad finds where the secret
    // really ends.
    EXPECT_EQ(length % 256, 0u);
    std::size_t unpadded = 0;
    EXPECT_EQ(sodium_unpad(&unpadded, plain.data(), length, 256), 0);
    return std::string(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(unpadded));
}

TEST(SealedSecret, OpensByItsDescriptionAndHidesTheSecretsLength) {
    // The second cost value, 16 * 1024, shows in the line as m=16, so the header holds that value
    // divided by 1024.
    const VerifierHashCost cost{2, 16 * 1024};
    std::set<std::size_t> lengths;
    // The secrets are 1, 29, 255 and 14 bytes long, one of them holding newlines. Padding adds at
    // least one byte, so even 255 bytes fills exactly one 256-byte block, and every line comes out
    // the same length.
    for (const std::string& secret : {std::string("a"), std::string("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"),
                                      std::string(255, 'x'), std::string("LIvd\nLIvdsA==\n")}) {
        const std::string line = SealSecret(secret, "p\xC3\xA4ssword", cost);
        EXPECT_TRUE(line.starts_with("$sealed$v=1$m=16,t=2,p=1$")) << line;
        EXPECT_TRUE(IsSealedSecret(line));
        EXPECT_EQ(OpenedByTheDescription(line, "p\xC3\xA4ssword"), secret);
        // Only the case of the first letter differs, and that password no longer opens the box.
        EXPECT_EQ(OpenedByTheDescription(line, "P\xC3\xA4ssword"), std::nullopt);
        // Set beforehand so the check shows that a successful unseal replaces the output.
        std::string opened = "former";
        EXPECT_TRUE(UnsealSecret(line, "p\xC3\xA4ssword", opened));
        EXPECT_EQ(opened, secret);
        lengths.insert(line.size());
    }
    EXPECT_EQ(lengths.size(), 1u) << "the length of the line tells the length of the secret";
}

TEST(SealedSecret, AnotherPasswordOrAnyChangeOpensNothing) {
    const VerifierHashCost cost{1, 8 * 1024};
    const std::string line = SealSecret("the secret", "password", cost);
    const std::vector<std::string> fields = Fields(line);
    // Swaps one character for another base64 letter, so the line still decodes and only
    // authentication can refuse it.
    const auto flipped = [&](std::size_t at) {
        std::string changed = line;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        return changed;
    };
    struct Case {
        const char* name;
        std::string line;
        std::string password;
    };
    // The cost, version and salt cases keep the box intact and rely on the header being bound to
    // it. The last four cases are a cut box, a cost out of range, a line with no box, and a line
    // that is not a seal at all.
    const Case cases[] = {
        {"another password", line, "Password"},
        {"an empty password", line, ""},
        {"a cost said otherwise", "$sealed$v=1$m=8,t=2,p=1$" + fields[4] + "$" + fields[5], "password"},
        {"another version", "$sealed$v=2$m=8,t=1,p=1$" + fields[4] + "$" + fields[5], "password"},
        {"a changed salt", flipped(line.find(fields[4])), "password"},
        {"a changed box", flipped(line.size() - 5), "password"},
        {"a cut box", line.substr(0, line.size() - 4), "password"},
        {"a cost out of range", "$sealed$v=1$m=1,t=0,p=1$" + fields[4] + "$" + fields[5], "password"},
        {"no box", "$sealed$v=1$m=8,t=1,p=1$" + fields[4], "password"},
        {"not a seal", "LIvd", "password"},
    };
    for (const Case& c : cases) {
        std::string secret = "untouched";
        // Every refusal must leave the output exactly as it was.
        EXPECT_FALSE(UnsealSecret(c.line, c.password, secret)) << c.name;
        EXPECT_EQ(secret, "untouched") << c.name;
    }
}

// The verifier file of a strong vault: the seal, then the recovery key's
// digest (BLAKE2b, 16 bytes), which checks a typed key without the password.
TEST(SealedVerifier, HoldsTheRecoveryKeyUnderThePasswordAndItsDigest) {
    const std::string recoveryKey = NewRecoveryKey();
    const std::string line = SealedVerifierLine(recoveryKey, "secret", kCheapestVerifierHashCost);
    EXPECT_EQ(FormOfVerifier(line), VerifierForm::Sealed);
    // The verifier line is the seal followed by one more "$" field, so the last "$" separates the
    // seal from the digest.
    const std::size_t dollar = line.rfind('$');
    EXPECT_EQ(OpenedByTheDescription(line.substr(0, dollar), "secret"), recoveryKey);
    unsigned char digest[16];
    // Computed without a key over the recovery key's text, and it must match the stored field byte
    // for byte.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(recoveryKey.data()),
                       recoveryKey.size(), nullptr, 0);
    const std::vector<unsigned char> stored = Decoded(line.substr(dollar + 1));
    EXPECT_EQ(stored, std::vector<unsigned char>(digest, digest + 16));

    std::string opened;
    EXPECT_TRUE(UnsealVerifier(line, "secret", opened));
    EXPECT_EQ(opened, recoveryKey);
    EXPECT_FALSE(UnsealVerifier(line, "Secret", opened));
    // The digest alone decides, so a fresh random key is refused without any password being given.
    EXPECT_TRUE(RecoveryKeyMatches(line, recoveryKey));
    EXPECT_FALSE(RecoveryKeyMatches(line, NewRecoveryKey()));
    // A sealed line is no classic or hashed verifier of anything.
    EXPECT_FALSE(VerifierMatches(line, line));
    EXPECT_FALSE(VerifierMatches(line, GetEncryptedText(recoveryKey, kDefaultVerifierPhrase)));
}

TEST(RecoveryKey, IsSixGroupsOfFourWithoutLookAlikesAndFresh) {
    const std::regex written("[2-9A-HJ-NP-Z]{4}(-[2-9A-HJ-NP-Z]{4}){5}");
    std::set<std::string> keys;
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string key = NewRecoveryKey();
        EXPECT_TRUE(std::regex_match(key, written)) << key;
        keys.insert(key);
        seen.insert(key.begin(), key.end());
    }
    // The 200 keys have no repeat, and together they use every character of the alphabet.
    EXPECT_EQ(keys.size(), 200u);
    // 32 characters and the dash: 24 of 5 bits each, 120 bits.
    EXPECT_EQ(seen.size(), 33u);
}

TEST(RecoveryKey, IsTakenAsPeopleTypeIt) {
    const std::string key = "7KQM-2ZXH-A9PD-W3RT-UVB4-CEFG";
    struct Case {
        std::string typed;
        std::optional<std::string> taken;
    };
    // Case, missing dashes, and spaces or tabs anywhere are forgiven and give the upper-case form
    // with dashes. A wrong length or a character outside the alphabet gives no key.
    const Case cases[] = {
        {key, key},
        {"7kqm-2zxh-a9pd-w3rt-uvb4-cefg", key},
        {"7KQM2ZXHA9PDW3RTUVB4CEFG", key},
        {" 7KQM 2ZXH-A9PD W3RT\tUVB4 CEFG ", key},
        {"7KQM-2ZXH-A9PD-W3RT-UVB4-CEF", std::nullopt},    // one short
        {"7KQM-2ZXH-A9PD-W3RT-UVB4-CEFGH", std::nullopt},  // one too many
        {"7KQM-2ZXH-A9PD-W3RT-UVB4-CEF0", std::nullopt},   // 0 is not in the alphabet
        {"7KQM-2ZXH-A9PD-W3RT-UVB4-CEF\xC3\xA4", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizedRecoveryKey(c.typed), c.taken) << c.typed;
}

}  // namespace
}  // namespace qm
