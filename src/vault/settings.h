#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verifier.h"

namespace qm {

inline constexpr int kDefaultAutoLockMinutes = 10;
inline constexpr int kMaxAutoLockMinutes = 24 * 60;

// What the settings file holds. -1 for a window key means "not stored".
struct Settings {
    int left = -1;
    int top = -1;
    int width = -1;
    int height = -1;
    int splitter = 160;
    int thumbSize = 1;  // size code 0..3; other values are ignored when applied
    // [Thumbs] Sort: the order of the grid, 0 as imported, 1 by name, 2 by
    // size; other values are ignored when applied.
    int sortOrder = 0;
    // [Browse] Folder: the tree path of the folder shown last ("Images/Trips");
    // empty for the root.
    std::string lastFolder;
    // The [Security] keys are read only, never written by the program.
    // VerifierPhrase
    std::string verifierPhrase = kDefaultVerifierPhrase;
    // ClassicVerifier: not 0 keeps the verifier file in the form older
    // versions read (the key itself), for a vault shared with them.
    bool classicVerifier = false;
    // AutoLockMinutes: the window locks the vault after this long without
    // use; 0 never. Negative or malformed: the default; capped at a day.
    int autoLockMinutes = kDefaultAutoLockMinutes;
    // [Vault] StrengthenOffered: the window has offered once to strengthen
    // this (classic) vault. Written by RememberStrengthenOffered only.
    bool strengthenOffered = false;
};

// A settings integer: optional sign and decimal digits, or hexadecimal after
// "$" or "0x"/"0X"; a signed 32-bit value. Anything else is missing.
std::optional<std::int32_t> ParseSettingsInteger(std::string_view text);

// Reads the file; a missing file, key or malformed value gives the default.
Settings ReadSettings(const std::string& path);

// Writes [Screen] Left, Top, Width, Height, Splitter, [Thumbs] Size (only
// when thumbSize is 0..3) and Sort, and [Browse] Folder, keeping every other
// section and key. Raises WriteError("Unable to write to <path>: <reason>")
// when the file cannot be written.
void WriteSettings(const std::string& path, const Settings& settings);

// Writes [Vault] StrengthenOffered=1, keeping every other section and key.
// Raises as WriteSettings does.
void RememberStrengthenOffered(const std::string& path);

}  // namespace qm
