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

// Creates dataDir and the vault root "Images" below it (with missing
// parents, private to the user) and adds the hidden attribute to the root,
// keeping its other attributes. Runs at every start. Returns 0, or the errno
// value of the first folder that could not be made; the start-up may go on
// all the same.
int PrepareDataDir(const std::string& dataDir);

}  // namespace qm
