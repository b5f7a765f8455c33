#include "cli/session.h"

#include <algorithm>
#include <iostream>

#include "cli/terminal.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/catalogue.h"
#include "vault/layout.h"

namespace qm::cli {
namespace {

std::string ReadPassword(bool fromStdin, const std::string& prompt) {
    if (!fromStdin && !StdinIsTerminal()) {
        throw CliError("There is no terminal to ask for the password on; use --password-stdin");
    }
    std::string password;
    if (!ReadLine(password, fromStdin ? "" : prompt, true)) throw CliError("No password was given");
    return password;
}

}  // namespace

Session::Session(std::string dataDir) : vault_(std::move(dataDir)) {}

void Session::ChoosePassword(bool fromStdin) {
    vault_.Open(Vault::Access::Write);
    TellRecovery();
    if (vault_.HasPassword()) throw CliError("The vault in \"" + DataDir() + "\" has a password already");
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
    try {
        vault_.ChoosePassword(first);
    } catch (...) {
        platform::SecureWipe(first);
        throw;
    }
    platform::SecureWipe(first);
}

void Session::Unlock(bool fromStdin, Vault::Access access) {
    if (!vault_.HasPassword()) {
        throw CliError("The vault in \"" + DataDir() +
                       "\" has no password yet; choose one with \"quillmoor-cli init\"");
    }
    vault_.Open(access);
    TellRecovery();
    const int tries = fromStdin ? 1 : 3;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        std::string password = ReadPassword(fromStdin, "Enter your password below:\n");
        if (password.empty()) {
            if (attempt == tries) throw CliError("Please enter a password!");
            std::cerr << "Please enter a password!\n";
            continue;
        }
        const bool right = vault_.Unlock(password);
        platform::SecureWipe(password);
        if (right) return;
        if (attempt == tries) break;
        std::cerr << "Wrong password!\nPlease try again.\n";
    }
    throw CliError("Wrong password!");
}

void Session::TellRecovery() {
    const RecoveryReport& report = vault_.vault().Recovered();
    if (report.operation.empty()) return;
    std::cerr << "quillmoor-cli: finished what a cut-off " << report.operation << " left:\n";
    for (const std::string& action : report.actions) std::cerr << "  " << EscapedName(action) << '\n';
}

const FolderNode& Session::Tree() {
    if (!tree_) tree_ = BuildFolderTree(DataDir());
    return *tree_;
}

void Session::Refresh() {
    tree_.reset();
    names_.clear();
    nameSets_.clear();
}

FolderRef Session::Folder(const std::string& treePath) {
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
        found = names_.emplace(folder.diskPath, PairedThumbnailNames(folder.diskPath)).first;
        nameSets_.emplace(folder.diskPath, std::set<std::string>(found->second.begin(), found->second.end()));
    }
    return found->second;
}

bool Session::IsPicture(const std::string& reference) {
    const auto slash = reference.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string stamp = reference.substr(slash + 1);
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
