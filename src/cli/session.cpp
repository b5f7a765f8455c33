/*
 * Serves one command's use of the vault: it opens the vault with the access asked for, reports
 * what a cut-off earlier run left, and reads passwords from the terminal or from standard input.
 * Each password method opens the vault before any prompt, so the recovery notices from
 * TellRecovery come first. Folder lookups call FindFolder afresh each time. Picture names are
 * cached per disk folder, as a list in names_ and a set in nameSets_, until Refresh clears them
 * together with the cached tree.
 */
#include "cli/session.h"

#include <algorithm>
#include <functional>
#include <iostream>

#include "cli/terminal.h"
#include "platform/paths.h"
#include "vault/catalogue.h"
#include "vault/layout.h"
#include "vault/secret_text.h"

namespace qm::cli {
namespace {

std::string ReadPassword(bool fromStdin, const std::string& prompt,
                         const char* missing = "No password was given") {
    // With --password-stdin no prompt is shown and no terminal is needed; otherwise standard input
    // must be a terminal. A failed read raises the caller's missing message.
    if (!fromStdin && !StdinIsTerminal()) {
        throw CliError("There is no terminal to ask for the password on; use --password-stdin");
    }
    std::string password;
    if (!ReadLine(password, fromStdin ? "" : prompt, true)) throw CliError(missing);
    return password;
}

// A new password, typed twice on the terminal or read once from standard
// input, under the rules of the initial configuration.
std::string ReadNewPassword(bool fromStdin, const std::string& prompt,
                            const char* missing = "No password was given") {
    SecretText first(ReadPassword(fromStdin, prompt, missing));
    // An empty password is refused even from standard input. Only the terminal path asks a second
    // time, to catch a mistyped entry.
    if (first.Empty()) throw CliError(VaultSession::kEnterAPassword);
    if (!fromStdin) {
        const SecretText second(ReadPassword(false, "Please repeat your password:\n"));
        if (first.Text() != second.Text()) throw CliError("The password you have entered donot match!");
    }
    return std::move(first.Text());
}

}  // namespace

Session::Session(std::string dataDir) : vault_(std::move(dataDir)) {}

std::string Session::ChoosePassword(bool fromStdin) {
    // The vault is opened for writing before the password check, so recovery notices come first; a
    // vault that already has a password is then refused.
    vault_.Open(Vault::Access::Write);
    TellRecovery();
    if (vault_.HasPassword()) throw CliError("The vault in \"" + DataDir() + "\" has a password already");
    const SecretText password(ReadNewPassword(fromStdin, "Please enter a password.\n"));
    return vault_.ChoosePassword(password.Text());
}

std::string Session::CheckedPassword(bool fromStdin) {
    // Three tries on the terminal and one from standard input. An empty entry uses up a try, and
    // on the last try it throws.
    const int tries = fromStdin ? 1 : 3;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        SecretText password(ReadPassword(fromStdin, "Enter your password below:\n"));
        if (password.Empty()) {
            if (attempt == tries) throw CliError(VaultSession::kEnterAPassword);
            std::cerr << VaultSession::kEnterAPassword << '\n';
            continue;
        }
        // A change of password or a re-keying that was cut off is finished here first.
        ProgressBar bar("Finishing the re-encryption");
        // Unlock may first finish a cut-off change, reporting on the bar. The report below is
        // printed whether or not this password turns out to be right.
        const bool right = vault_.Unlock(password.Text(), std::ref(bar));
        bar.Finish();
        if (vault_.FinishedCutOffChange()) {
            const OperationResult& done = vault_.PasswordChangeResult();
            std::cerr << "quillmoor-cli: finished a change of password or a re-keying that was cut off ("
                      << done.done << " of " << done.total << (done.total == 1 ? " picture" : " pictures")
                      << " encrypted anew).\n";
            for (const Problem& failure : done.failures) {
                std::cerr << "  " << EscapedName(failure.path) << ": " << EscapedName(failure.reason) << '\n';
            }
            // The re-keying ended before it could show its recovery key.
            if (vault_.FinishedCutOffRekey()) {
                // The recovery key is taken with the password just entered, so it is shown only
                // after the interrupted re-keying has been finished.
                const SecretText recoveryKey(vault_.RecoveryKey(password.Text()));
                std::cerr << "The vault's new recovery key (write it down): " << recoveryKey.Text() << '\n';
            }
        }
        if (right) return std::move(password.Text());
        if (attempt == tries) break;
        std::cerr << "Wrong password!\nPlease try again.\n";
    }
    throw CliError("Wrong password!");
}

void Session::Unlock(bool fromStdin, Vault::Access access) {
    // A vault without a password is sent to init before it is opened at all.
    if (!vault_.HasPassword()) {
        throw CliError("The vault in \"" + DataDir() +
                       "\" has no password yet; choose one with \"quillmoor-cli init\"");
    }
    vault_.Open(access);
    TellRecovery();
    const SecretText password(CheckedPassword(fromStdin));
}

OperationResult Session::ChangePassword(bool fromStdin) {
    if (!vault_.HasPassword()) {
        throw CliError("The vault in \"" + DataDir() +
                       "\" has no password yet; choose one with \"quillmoor-cli init\"");
    }
    vault_.Open(Vault::Access::Write);
    TellRecovery();
    const SecretText oldPassword(CheckedPassword(fromStdin));
    const SecretText newPassword(
        ReadNewPassword(fromStdin, "Please enter the new password.\n",
                        "No new password was given: with --password-stdin it goes on the second line"));
    ProgressBar bar("Re-encrypting");
    // The old password has already been checked, yet a false return is still reported as a wrong
    // password.
    const bool changed = vault_.ChangePassword(oldPassword.Text(), newPassword.Text(), std::ref(bar));
    bar.Finish();
    if (!changed) throw CliError("Wrong password!");
    return vault_.PasswordChangeResult();
}

void Session::Recover(bool fromStdin) {
    vault_.Open(Vault::Access::Write);
    TellRecovery();
    const SecretText recoveryKey(
        ReadPassword(fromStdin, "Enter the vault's recovery key:\n", "No recovery key was given"));
    const SecretText newPassword(
        ReadNewPassword(fromStdin, "Please enter the new password.\n",
                        "No new password was given: with --password-stdin it goes on the second line"));
    // A false return means the key did not match; nothing then changes, and the command exits with
    // status 2.
    if (!vault_.Recover(recoveryKey.Text(), newPassword.Text())) {
        throw CliError("This is not the vault's recovery key");
    }
}

std::string Session::Rekey(bool fromStdin) {
    if (!vault_.HasPassword()) {
        throw CliError("The vault in \"" + DataDir() +
                       "\" has no password yet; choose one with \"quillmoor-cli init\"");
    }
    vault_.Open(Vault::Access::Write);
    TellRecovery();
    const SecretText password(CheckedPassword(fromStdin));
    ProgressBar bar("Re-keying");
    std::string recoveryKey = vault_.Rekey(password.Text(), std::ref(bar));
    bar.Finish();
    // An empty key from Rekey is the sign of a wrong password.
    if (recoveryKey.empty()) throw CliError("Wrong password!");
    return recoveryKey;
}

void Session::TellRecovery() {
    // A warning about a newer version comes first. An empty operation name in the report means
    // nothing was finished, so only the warning can appear.
    if (vault_.vault().ChangedByNewerVersion())
        std::cerr << "quillmoor-cli: " << kNewerVersionMessage << '\n';
    const RecoveryReport& report = vault_.vault().Recovered();
    if (report.operation.empty()) return;
    std::cerr << "quillmoor-cli: finished what a cut-off " << report.operation << " left:\n";
    for (const std::string& action : report.actions) std::cerr << "  " << EscapedName(action) << '\n';
}

const FolderNode& Session::Tree() {
    // The tree is built on first use and kept until Refresh.
    if (!tree_) tree_ = BuildFolderTree(DataDir());
    return *tree_;
}

void Session::Refresh() {
    tree_.reset();
    names_.clear();
    nameSets_.clear();
}

FolderRef Session::Folder(const std::string& treePath) {
    // Trailing slashes are dropped, so "Images/" finds Images.
    const std::string wanted = platform::WithoutTrailingSlash(treePath);
    // Only the folders along the path are read, whatever else the vault holds.
    const auto names = FindFolder(DataDir(), wanted);
    if (!names) throw CliError("There is no vault folder \"" + EscapedName(wanted) + "\"");
    return FolderRef{TreePath(*names), *names, DiskPath(DataDir(), *names)};
}

bool Session::HasFolder(const std::string& treePath) {
    return FindFolder(DataDir(), platform::WithoutTrailingSlash(treePath)).has_value();
}

const std::vector<std::string>& Session::PictureNames(const FolderRef& folder) {
    auto found = names_.find(folder.diskPath);
    if (found == names_.end()) {
        // A writer at work: what its change takes away is left out, so that
        // nothing is listed (or exported) twice.
        std::vector<std::string> names = opened().Writable() ? PairedThumbnailNames(folder.diskPath)
                                                             : ListedPictureNames(DataDir(), folder.diskPath);
        found = names_.emplace(folder.diskPath, std::move(names)).first;
        // The set beside the list lets IsPicture and Picture test membership. Both maps are filled
        // together, so nameSets_.at never misses for a folder that PictureNames has cached.
        nameSets_.emplace(folder.diskPath, std::set<std::string>(found->second.begin(), found->second.end()));
    }
    return found->second;
}

bool Session::IsPicture(const std::string& reference) {
    const auto slash = reference.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string stamp = reference.substr(slash + 1);
    // A reference counts as a picture only if its last part is digits and hyphens, its folder
    // exists, and that folder holds the stamp plus the thumbnail extension. "Images/Trips" fails
    // on "Trips" and is taken as a folder. A missing folder gives false and no exception.
    if (stamp.empty() ||
        !std::all_of(stamp.begin(), stamp.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
        return false;
    }
    const auto names = FindFolder(DataDir(), reference.substr(0, slash));
    if (!names) return false;
    const FolderRef folder{TreePath(*names), *names, DiskPath(DataDir(), *names)};
    PictureNames(folder);
    return nameSets_.at(folder.diskPath).contains(stamp + kThumbnailExt);
}

ItemTag Session::Picture(const std::string& reference) {
    const auto slash = reference.rfind('/');
    if (slash == std::string::npos) {
        throw CliError("\"" + EscapedName(reference) + "\" does not name a picture: use FOLDER/STAMP");
    }
    // Unlike IsPicture, this throws for every failure and accepts any stamp text, checking only
    // that the folder holds it.
    const FolderRef folder = Folder(reference.substr(0, slash));
    const std::string stamp = reference.substr(slash + 1);
    PictureNames(folder);
    if (stamp.empty() || !nameSets_.at(folder.diskPath).contains(stamp + kThumbnailExt)) {
        throw CliError("There is no picture \"" + EscapedName(stamp) + "\" in \"" +
                       EscapedName(folder.treePath) + "\"");
    }
    return ItemTag{folder.diskPath + "/" + stamp + kThumbnailExt, {}};
}

}  // namespace qm::cli
