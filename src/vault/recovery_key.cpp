/*
 * Makes recovery keys and reads typed ones back as 24 characters from a 32-character alphabet in
 * dash-separated groups. Both functions build their result through AppendGrouped, so a new key and
 * a retyped one come out as identical text.
 */
#include "vault/recovery_key.h"

#include <cstdint>

#include "platform/random.h"
#include "platform/secure_memory.h"

namespace qm {
namespace {

// 32 characters, 5 bits each: digits and capitals without 0, 1, I and O.
constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::size_t kCharacters = kRecoveryKeyGroups * kRecoveryKeyGroupLength;

void AppendGrouped(std::string& key, char c) {
    // The key's length counts dashes too, and each full group with its dash takes five characters.
    // For "ABCD-EF", 7 - 7/5 = 6 characters are written. At "ABCD", 4 - 0 = 4 is a multiple of 4,
    // so a dash goes in before the fifth character.
    const std::size_t written = key.size() - key.size() / (kRecoveryKeyGroupLength + 1);
    if (written > 0 && written % kRecoveryKeyGroupLength == 0) key += '-';
    key += c;
}

}  // namespace

std::string NewRecoveryKey() {
    std::uint8_t random[kCharacters];
    platform::RandomBytes(random, sizeof random);
    std::string key;
    key.reserve(kCharacters + kRecoveryKeyGroups);
    // 256 is a multiple of 32: the low five bits of a byte are uniform.
    for (const std::uint8_t byte : random) AppendGrouped(key, kAlphabet[byte % kAlphabet.size()]);
    // The random bytes are zeroed once they have been turned into characters.
    platform::SecureFill(random, 0, sizeof random);
    return key;
}

std::optional<std::string> NormalizedRecoveryKey(std::string_view typed) {
    std::string key;
    key.reserve(kCharacters + kRecoveryKeyGroups);
    std::size_t characters = 0;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The count is checked as each character is added, so overlong text is rejected at its
        // 25th character. The partial key is wiped first.
        if (kAlphabet.find(c) == std::string_view::npos || ++characters > kCharacters) {
            platform::SecureWipe(key);
            return std::nullopt;
        }
        AppendGrouped(key, c);
    }
    // Text with fewer than 24 alphabet characters is rejected here.
    if (characters != kCharacters) {
        platform::SecureWipe(key);
        return std::nullopt;
    }
    return key;
}

}  // namespace qm
