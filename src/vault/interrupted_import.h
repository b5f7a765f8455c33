#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace qm {

class VaultKey;

// What imports that were cut off (killed, cancelled, or ended with files
// they could not read) had already brought in, so that running the same
// import again adds each file once. A file is known by a digest of where it
// went in the vault and of its path, size and modification time, keyed
// with a key derived from the vault's key (so the list cannot confirm that
// a known file was imported), never by its name; the list lives in the
// data folder ("quillmoor.interrupted", private to the user).
class InterruptedImports {
public:
    explicit InterruptedImports(std::string dataDir);

    // The digest of sourcePath imported into the vault folder destFolder
    // (relative to the data folder). Empty when the file cannot be examined.
    static std::string Digest(const VaultKey& key, const std::string& destFolder,
                              const std::string& sourcePath);

    std::unordered_set<std::string> Load() const;
    // Adds digests of files an import brought in before it was cut off.
    void Remember(const std::vector<std::string>& digests) const;
    // Forgets digests an import has now covered from start to end.
    void Forget(const std::vector<std::string>& digests) const;

private:
    void Store(const std::unordered_set<std::string>& digests) const;

    std::string path_;
};

inline constexpr const char* kInterruptedImportsFileName = "quillmoor.interrupted";

}  // namespace qm
