#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "vault/folder_tree.h"
#include "vault/record.h"
#include "vault/vault_session.h"

namespace qm::cli {

// A failure the tool reports in its own words (the vault's errors carry
// theirs).
class CliError : public Error {
public:
    using Error::Error;
};

// A vault folder named by its tree path.
struct FolderRef {
    std::string treePath;            // as the tree spells it: "Images/Trips/2019"
    std::vector<std::string> names;  // below the root; empty for the root
    std::string diskPath;
};

// One command's time with the vault: the vault session, asked for the
// password on the terminal or standard input, and the folders and pictures
// the command line names. The folder tree is read once per command and each
// folder's pictures once, however many references name them.
class Session {
public:
    explicit Session(std::string dataDir);

    const std::string& DataDir() const { return vault_.DataDir(); }
    VaultSession& vault() { return vault_; }
    Vault& opened() { return vault_.vault(); }
    const VaultKey& Key() const { return vault_.Key(); }

    // The initial configuration: opens the vault for writing and stores the
    // verifier of a new password, read from one line of standard input or
    // typed twice on the terminal. Returns the new vault's recovery key
    // (empty for a classic vault). Raises CliError when the vault has a
    // password already.
    std::string ChoosePassword(bool fromStdin);

    // Opens the vault (a writer takes its lock) and checks the password
    // (one line of standard input, or typed without echo on the terminal,
    // three tries). Raises CliError when there is no password yet or it is
    // wrong. What opening finished of a cut-off run, and a change of
    // password that unlocking finished, are told on stderr.
    void Unlock(bool fromStdin, Vault::Access access);

    // Changes the password: opens the vault for writing, asks for the
    // current password as Unlock does, then for the new one (typed twice on
    // the terminal, or the second line of standard input), and re-encrypts
    // every picture under it with a progress bar. Raises CliError when a
    // password is missing, wrong or not repeated alike. Returns the change's
    // tally.
    OperationResult ChangePassword(bool fromStdin);

    // Chooses a new password with the recovery key: opens the vault for
    // writing, reads the recovery key (the first line of standard input, or
    // typed on the terminal) and the new password (the second line, or typed
    // twice). Raises CliError when either is missing or the key is not the
    // vault's.
    void Recover(bool fromStdin);

    // Re-encrypts every picture under a fresh recovery key, which is
    // returned: opens the vault for writing and asks for the password as
    // Unlock does. Raises CliError when it is wrong.
    std::string Rekey(bool fromStdin);

    // The folder with that tree path, matched ignoring the case of A-Z as the
    // window does. Raises CliError when there is none.
    FolderRef Folder(const std::string& treePath);
    bool HasFolder(const std::string& treePath);

    // "FOLDER/STAMP": a picture whose thumbnail and record files are both
    // there. Raises CliError otherwise. The tag's source path is left empty.
    ItemTag Picture(const std::string& reference);
    // True when reference names a picture rather than a folder.
    bool IsPicture(const std::string& reference);
    // The pictures of a folder, as the listing orders them; for a reader,
    // without those another program's change is taking away.
    const std::vector<std::string>& PictureNames(const FolderRef& folder);

    // Forgets the folder tree read so far (after the command changed it).
    void Refresh();

private:
    const FolderNode& Tree();
    void TellRecovery();
    // Asks for the password until it unlocks the vault (three tries on the
    // terminal, one from standard input) and returns it.
    std::string CheckedPassword(bool fromStdin);

    VaultSession vault_;
    std::optional<FolderNode> tree_;
    std::map<std::string, std::vector<std::string>> names_;  // by disk path
    std::map<std::string, std::set<std::string>> nameSets_;  // the same, for look-ups
};

}  // namespace qm::cli
