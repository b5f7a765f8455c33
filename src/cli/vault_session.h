#pragma once

#include <string>
#include <vector>

#include "platform/errors.h"
#include "vault/record.h"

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

// The vault the tool works on: its data folder and, once the password has
// been checked, the key string of its files.
class VaultSession {
public:
    explicit VaultSession(std::string dataDir);

    const std::string& DataDir() const { return dataDir_; }
    const std::string& UserKey() const { return userKey_; }

    // The initial configuration: stores the verifier of a new password. The
    // password comes from one line of standard input, or is typed twice on
    // the terminal. Raises CliError when the vault has a password already.
    void ChoosePassword(bool fromStdin);

    // The password gate: reads the password (one line of standard input, or
    // typed without echo on the terminal, three tries) and checks it against
    // the stored verifier. Raises CliError when there is no password yet or
    // it is wrong.
    void Unlock(bool fromStdin);

    // The folder with that tree path, matched ignoring the case of A-Z as the
    // window does. Raises CliError when there is none.
    FolderRef Folder(const std::string& treePath) const;
    bool HasFolder(const std::string& treePath) const;

    // "FOLDER/STAMP": a picture whose thumbnail and record files are both
    // there. Raises CliError otherwise. The tag's source path is left empty;
    // ReadRecordHeader gives it where it is needed.
    ItemTag Picture(const std::string& reference) const;
    // True when reference names a picture rather than a folder.
    bool IsPicture(const std::string& reference) const;

private:
    std::string phrase() const;

    std::string dataDir_;
    std::string userKey_;
};

}  // namespace qm::cli
