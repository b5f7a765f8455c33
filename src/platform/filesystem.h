#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    bool isRegular;  // a plain file: not a folder, link, FIFO, socket or device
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

// What a folder's own listing says an entry is; links are never followed.
enum class EntryType : std::uint8_t {
    Regular,
    Directory,
    Symlink,
    Other  // a FIFO, socket or device
};

struct NamedEntry {
    std::string name;
    EntryType type;
};

// The entries of the folder at path, without "." and "..", in the order the
// file system gives them: nothing sorted, no attributes read, each type taken
// from the listing itself (an lstat only where the file system does not say).
// For a folder of thousands of pictures, where ListDirectory's work per entry
// would cost more than the reading. A folder that cannot be read gives none;
// one whose reading fails part way gives what was read.
std::vector<NamedEntry> ListEntries(const std::string& path);

// The same entries handed to visit one by one as they are read, so that a
// caller keeping only some of them never holds them all. The name is valid
// only during the call.
void ForEachEntry(const std::string& path,
                  const std::function<void(std::string_view name, EntryType type)>& visit);

// Reads the first bytes of the regular file at path into buffer, up to
// count: for a reader that needs only a file's start (a record's header),
// in one open, one read and one close. The file is opened as FileStream
// opens it, so a FIFO, device, socket or folder is refused at once and never
// waited on. Returns how many bytes were read, fewer than count only for a
// shorter file. Raises FileOpenError ("Cannot open file "%s". %s") or
// ReadError ("Cannot read file "%s". %s") naming path.
std::size_t ReadFileStart(const std::string& path, void* buffer, std::size_t count);

// The system's text for an errno value: "No space left on device".
std::string SystemReason(int error);
// Why a file of this mode cannot be read as a picture or record: "Is a
// directory", "A FIFO, not a regular file", and so on.
std::string NotARegularFileReason(unsigned mode);

// The steps below change the disk. Each returns 0 when it was done, or the
// errno value of its failure, and passes through the test hook of
// fault_injection.h first.

// Moves a file or folder; never replaces what is at the target (EEXIST).
int MoveNoReplace(const std::string& from, const std::string& to);

// Removes a file or symbolic link (ENOENT when nothing is there).
int RemoveFile(const std::string& path);

// Removes an empty folder (ENOENT when nothing is there).
int RemoveFolder(const std::string& path);

// Creates one folder, private to the user (0700). EEXIST when something
// is there already.
int MakeFolder(const std::string& path);

// Takes the rights of group and others off a folder or file that has any
// (a vault made by an older version, or by hand). Links are left alone.
int MakePrivate(const std::string& path);

// Creates path with any missing parents, each private to the user (0700).
// 0 when path is a directory afterwards (also when it already was one),
// else the errno value of the first step that failed (ENOTDIR when a file
// stands in the way).
int CreateDirectories(const std::string& path);

// The names of the real folders directly inside path (links are not
// folders here), in no particular order: a walk that needs folders only and
// must not pay for the pictures beside them. On the file systems whose
// folders count their sub-folders in their link count (ext2/3/4, XFS,
// tmpfs), a folder whose count says it has none is not read at all, so a
// folder of thousands of pictures costs one stat.
std::vector<std::string> ListSubfolders(const std::string& path);

// True when path is a directory itself, not a link to one.
bool IsRealDirectory(const std::string& path);

// True when path leads to an existing entry that is not a directory (links
// are followed, as the usual file-exists test does).
bool FileExists(const std::string& path);

// True when path is a regular file itself (not a link, FIFO, device...).
bool IsRegularFile(const std::string& path);

// True when anything at all is at path (a dangling link included).
bool Exists(const std::string& path);

// Flushes the folder's own entries (names added, removed or renamed) to the
// disk: what an operation put in place stays there through a power cut only
// once its folder is synced. Raises WriteError ("Cannot sync the folder
// "%s". %s") when the folder cannot be opened or synced; a file system
// that has no sync for folders (EINVAL) has nothing to wait for. Passes
// through the test hooks of fault_injection.h.
void SyncDirectory(const std::string& path);

}  // namespace qm::platform
