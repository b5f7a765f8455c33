#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/secure_memory.h"

namespace qm {

// Overwrites all of a string's storage with zeros, beyond its length too
// (where a shortened or moved-from string may still hold earlier bytes),
// and empties it.
inline void WipeString(std::string& text) {
    platform::SecureFill(text.data(), 0, text.capacity());
    text.clear();
}

// A secret held in a std::string for a moment (a password as typed, a
// verifier text, a stored verifier line), wiped however the scope that
// holds it ends. What lasts (the key) belongs in a VaultKey instead.
class SecretText {
public:
    SecretText() = default;
    // Takes text over; what the move leaves behind in it is wiped.
    explicit SecretText(std::string&& text) : text_(std::move(text)) { WipeString(text); }
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    std::string& Text() { return text_; }
    const std::string& Text() const { return text_; }
    std::string_view View() const { return text_; }
    bool Empty() const { return text_.empty(); }
    void Wipe() { WipeString(text_); }

private:
    std::string text_;
};

}  // namespace qm
