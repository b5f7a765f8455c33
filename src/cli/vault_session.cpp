/*
 * Puts a command line's password gate and name look-ups in front of a vault's data folder.
 * Password work goes through a PasswordVerifier built from the folder and the phrase in its
 * settings file; ChoosePassword or a successful Unlock leaves the password's encrypted text in
 * userKey_. The look-ups build the folder tree afresh on every call, so they see folders changed
 * since the last one.
 */
#include "cli/vault_session.h"

#include <algorithm>
#include <iostream>

#include "cli/terminal.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/folder_tree.h"
#include "vault/layout.h"
#include "vault/settings.h"
#include "vault/verifier.h"

namespace qm::cli {
namespace {

// Typing needs a terminal; from standard input no prompt is shown. End of input with nothing read
// raises, while an empty line comes back for the caller to judge.
std::string ReadPassword(bool fromStdin, const std::string& prompt) {
    if (!fromStdin && !StdinIsTerminal()) {
        throw CliError("There is no terminal to ask for the password on; use --password-stdin");
    }
    std::string password;
    if (!ReadLine(password, fromStdin ? "" : prompt, true)) {
        throw CliError("No password was given");
    }
    return password;
}

}  // namespace

VaultSession::VaultSession(std::string dataDir)
    : dataDir_(platform::WithoutTrailingSlash(std::move(dataDir))) {}

std::string VaultSession::phrase() const {
    // Read anew on each call; each verifier built here gets this phrase.
    return ReadSettings(SettingsFilePath(dataDir_)).verifierPhrase;
}

void VaultSession::ChoosePassword(bool fromStdin) {
    PasswordVerifier verifier(dataDir_, phrase());
    std::string stored;
    if (verifier.GetUserPassword(stored)) {
        throw CliError("The vault in \"" + dataDir_ + "\" has a password already");
    }
    std::string first = ReadPassword(fromStdin, "Please enter a password.\n");
    if (first.empty()) throw CliError("Please enter a password!");
    if (!fromStdin) {
        std::string second = ReadPassword(false, "Please repeat your password:\n");
        const bool same = first == second;
        platform::SecureWipe(second);
        if (!same) {
            platform::SecureWipe(first);
            throw CliError("The password you have entered donot match!");
        }
    }
    // The folder is prepared only once the entry is accepted; first is wiped on every way out, an
    // exception from SetUserPassword included.
    PrepareDataDir(dataDir_);
    try {
        userKey_ = verifier.SetUserPassword(first);
    } catch (...) {
        platform::SecureWipe(first);
        throw;
    }
    platform::SecureWipe(first);
}

void VaultSession::Unlock(bool fromStdin) {
    PasswordVerifier verifier(dataDir_, phrase());
    std::string stored;
    if (!verifier.GetUserPassword(stored)) {
        throw CliError("The vault in \"" + dataDir_ +
                       "\" has no password yet; choose one with \"quillmoor-cli init\"");
    }
    PrepareDataDir(dataDir_);
    // Example: on the terminal an empty entry on try 1 or 2 prints a notice and asks again, but on
    // try 3 it raises; from standard input the one try raises at once.
    const int tries = fromStdin ? 1 : 3;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        std::string password = ReadPassword(fromStdin, "Enter your password below:\n");
        if (password.empty()) {
            if (attempt == tries) throw CliError("Please enter a password!");
            std::cerr << "Please enter a password!\n";
            continue;
        }
        // The plain password is wiped before comparison; only its encrypted text is compared with
        // the stored one and, on a match, kept as the user key.
        std::string text = verifier.EncryptedText(password);
        platform::SecureWipe(password);
        if (text == stored) {
            userKey_ = text;
            platform::SecureWipe(text);
            return;
        }
        platform::SecureWipe(text);
        if (attempt == tries) break;
        std::cerr << "Wrong password!\nPlease try again.\n";
    }
    throw CliError("Wrong password!");
}

FolderRef VaultSession::Folder(const std::string& treePath) const {
    // treePath is rebuilt from the matched names, so it takes the tree's spelling, not the case
    // that was typed.
    const std::string wanted = platform::WithoutTrailingSlash(treePath);
    const FolderNode root = BuildFolderTree(dataDir_);
    const auto names = FindFolderByTreePath(root, wanted);
    if (!names) throw CliError("There is no vault folder \"" + wanted + "\"");
    return FolderRef{TreePath(*names), *names, DiskPath(dataDir_, *names)};
}

bool VaultSession::HasFolder(const std::string& treePath) const {
    return FindFolderByTreePath(BuildFolderTree(dataDir_), platform::WithoutTrailingSlash(treePath))
        .has_value();
}

bool VaultSession::IsPicture(const std::string& reference) const {
    // Example: "Images/Trips/42-1" splits at its last slash into folder "Images/Trips" and stamp
    // "42-1"; with no slash the reference is taken as a folder.
    const auto slash = reference.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string stamp = reference.substr(slash + 1);
    // Digits and hyphens only; only the thumbnail is looked for here, while Picture also wants the
    // record file.
    if (stamp.empty() ||
        !std::all_of(stamp.begin(), stamp.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
        return false;
    }
    const FolderNode root = BuildFolderTree(dataDir_);
    const auto names = FindFolderByTreePath(root, reference.substr(0, slash));
    if (!names) return false;
    return platform::FileExists(DiskPath(dataDir_, *names) + "/" + stamp + kThumbnailExt);
}

ItemTag VaultSession::Picture(const std::string& reference) const {
    const auto slash = reference.rfind('/');
    if (slash == std::string::npos) {
        throw CliError("\"" + reference + "\" does not name a picture: use FOLDER/STAMP");
    }
    const FolderRef folder = Folder(reference.substr(0, slash));
    const std::string stamp = reference.substr(slash + 1);
    ItemTag tag{folder.diskPath + "/" + stamp + kThumbnailExt, {}};
    // A stamp starting with a dot, such as "..", is refused before any file is checked.
    if (stamp.empty() || stamp.front() == '.' || !platform::FileExists(tag.thumbnailPath) ||
        !platform::FileExists(tag.RecordPath())) {
        throw CliError("There is no picture \"" + stamp + "\" in \"" + folder.treePath + "\"");
    }
    return tag;
}

}  // namespace qm::cli
