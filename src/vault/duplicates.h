#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace qm {

class Container;
class VaultKey;

// Tells whether a file to be imported is a picture a vault folder holds
// already: one whose record carries the same bytes. Cheap where nothing
// matches: a folder's records are looked at once, by their lengths alone
// (a record is exactly its container header, the 276-byte picture header and
// the picture's bytes long). Only a record of the file's length has its
// header decrypted, to compare the file's name and size, and only a record
// that passes that is decrypted whole and compared byte for byte.
class DuplicateFinder {
public:
    explicit DuplicateFinder(const VaultKey& key);
    ~DuplicateFinder();
    DuplicateFinder(const DuplicateFinder&) = delete;
    DuplicateFinder& operator=(const DuplicateFinder&) = delete;

    // True when folder holds a listed picture (both files of its pair there)
    // imported from a file of file's name whose bytes equal file's. False
    // for anything that cannot be read: the import itself reports it.
    bool AlreadyIn(const std::string& folder, const std::string& file);

private:
    // The records of a folder by their lengths: record file names.
    using RecordsBySize = std::unordered_multimap<std::int64_t, std::string>;
    const RecordsBySize& Records(const std::string& folder);
    bool SamePicture(const std::string& recordPath, const std::string& file, std::int64_t size);

    std::unique_ptr<Container> container_;
    std::map<std::string, RecordsBySize> folders_;
};

}  // namespace qm
