#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// One entry of a directory listing. A symbolic link is reported as a link
// (isSymlink) and never as a directory, whatever it points at.
struct DirEntry {
    std::string name;
    bool isDirectory;
    bool isSymlink;
    // See attributes.h; those of the entry itself. Read for directories only
    // (only a folder's hidden and system bits matter to the vault), so that
    // listing a folder of thousands of pictures costs no attribute reads; 0
    // for everything else.
    std::uint32_t attributes;
};

// The entries of the folder at path, without "." and "..", sorted the way the
// vault's folders have always listed: names compared after ASCII
// upper-casing, ties broken byte-wise. Names are raw bytes (not necessarily
// UTF-8). Links are never followed. A folder that cannot be read gives an
// empty list; one whose reading fails part way gives what was read.
std::vector<DirEntry> ListDirectory(const std::string& path);

// The listing's order: true when a sorts before b.
bool ListingOrderLess(std::string_view a, std::string_view b);

// Moves a file or folder; never replaces what is at the target. False when
// the target exists or the move fails.
bool MoveNoReplace(const std::string& from, const std::string& to);

// Creates path with any missing parents. True when path is a directory
// afterwards (also when it already was one).
bool CreateDirectories(const std::string& path);

// True when path is a directory itself, not a link to one.
bool IsRealDirectory(const std::string& path);

// True when path leads to an existing entry that is not a directory (links
// are followed, as the usual file-exists test does).
bool FileExists(const std::string& path);

// Flushes the folder's own entries (names added, removed or renamed) to the
// disk. Failures are ignored: it only narrows the window of a crash.
void SyncDirectory(const std::string& path);

}  // namespace qm::platform
