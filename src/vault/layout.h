#pragma once

#include <string>

namespace qm {

inline constexpr const char* kRootFolderName = "Images";
inline constexpr const char* kVerifierFileName = "userdata.dat";
inline constexpr const char* kSettingsFileName = "quillmoor.ini";

// dataDir + "/Images"
std::string VaultRootPath(const std::string& dataDir);
// dataDir + "/userdata.dat", dataDir + "/quillmoor.ini"
std::string VerifierFilePath(const std::string& dataDir);
std::string SettingsFilePath(const std::string& dataDir);

// Creates dataDir and the vault root "Images" below it (with missing parents)
// and adds the hidden attribute to the root, keeping its other attributes.
// Runs at every start; failures are ignored, as the start-up goes on anyway.
void PrepareDataDir(const std::string& dataDir);

}  // namespace qm
