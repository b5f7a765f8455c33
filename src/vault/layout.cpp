#include "vault/layout.h"

#include "platform/attributes.h"
#include "platform/filesystem.h"

namespace qm {

std::string VaultRootPath(const std::string& dataDir) {
    return dataDir + "/" + kRootFolderName;
}

std::string VerifierFilePath(const std::string& dataDir) {
    return dataDir + "/" + kVerifierFileName;
}

std::string SettingsFilePath(const std::string& dataDir) {
    return dataDir + "/" + kSettingsFileName;
}

int PrepareDataDir(const std::string& dataDir) {
    if (const int error = platform::CreateDirectories(dataDir)) return error;
    const std::string root = VaultRootPath(dataDir);
    const int error = platform::CreateDirectories(root);
    // Every start, so a root whose hidden bit was cleared is hidden again. A
    // link in place of the root is left alone (attributes are never set
    // through a link).
    platform::AddHiddenAttribute(root);
    return error;
}

}  // namespace qm
