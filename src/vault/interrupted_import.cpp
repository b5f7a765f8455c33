/*
 * Keeps a set of digests of files that cut-off imports brought in, as one line each in a file of
 * the data folder. Digest names a file by its target folder, path, size and modification time,
 * under a key derived from the vault key. Remember and Forget each load the whole set, change it
 * and store it back whole; Store deletes the file once the set is empty.
 */
#include "vault/interrupted_import.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/hex.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

// More than any rerun needs; keeps the file small whatever happens.
constexpr std::size_t kMaxRemembered = 200'000;

}  // namespace

InterruptedImports::InterruptedImports(std::string dataDir)
    : path_(platform::JoinPath(dataDir, kInterruptedImportsFileName)) {}

std::string InterruptedImports::Digest(const VaultKey& key, const std::string& destFolder,
                                       const std::string& sourcePath) {
    // A file that stat cannot reach gives an empty digest, which Remember skips and Load never
    // yields, since it drops empty lines.
    struct stat st {};
    if (::stat(sourcePath.c_str(), &st) != 0) return {};
    // sodium_init runs once per process through the static's initialisation; if it failed, this
    // and every later call return empty.
    static const bool ready = sodium_init() >= 0;
    if (!ready) return {};
    // Fields are joined by NUL bytes and the time keeps its nanoseconds, so a file rewritten at
    // the same size still gets a new digest. For example, size 2048 and mtime 100 s 7 ns end the
    // identity with 2048, NUL, 100.7.
    const std::string identity = destFolder + '\0' + sourcePath + '\0' + std::to_string(st.st_size) + '\0' +
                                 std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    // The list's own key: BLAKE2b of the vault's key under a name of its own,
    // so that it gives away nothing of the key itself.
    constexpr std::string_view kPurpose = "quillmoor interrupted imports";
    unsigned char listKey[crypto_generichash_KEYBYTES];
    crypto_generichash(listKey, sizeof listKey, reinterpret_cast<const unsigned char*>(key.Text().data()),
                       key.Text().size(), reinterpret_cast<const unsigned char*>(kPurpose.data()),
                       kPurpose.size());
    std::uint8_t digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(identity.data()),
                       identity.size(), listKey, sizeof listKey);
    sodium_memzero(listKey, sizeof listKey);
    return platform::HexText(digest, sizeof digest);
}

std::unordered_set<std::string> InterruptedImports::Load() const {
    std::unordered_set<std::string> digests;
    if (!platform::Exists(path_)) return digests;
    try {
        FileStream file(path_, FileStream::Mode::OpenRead);
        std::string text(static_cast<std::size_t>(file.Size()), '\0');
        file.ReadBuffer(text.data(), file.Size());
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            // Blank lines are skipped; every other line is taken as it stands, unchecked.
            if (end > start) digests.insert(text.substr(start, end - start));
            start = end + 1;
        }
    } catch (const Error&) {
        // Only a convenience: without it a rerun imports everything again.
    }
    return digests;
}

void InterruptedImports::Remember(const std::vector<std::string>& digests) const {
    // With nothing to add, the file is neither read nor rewritten.
    if (digests.empty()) return;
    std::unordered_set<std::string> all = Load();
    for (const std::string& digest : digests) {
        // Once the set holds kMaxRemembered digests, further new ones are dropped.
        if (!digest.empty() && all.size() < kMaxRemembered) all.insert(digest);
    }
    Store(all);
}

void InterruptedImports::Forget(const std::vector<std::string>& digests) const {
    // Without the file there is nothing to forget, and Store is not reached.
    if (!platform::Exists(path_)) return;
    std::unordered_set<std::string> all = Load();
    const std::size_t before = all.size();
    for (const std::string& digest : digests) all.erase(digest);
    // Only an actual removal rewrites the file; a set emptied here is deleted by Store.
    if (all.size() != before) Store(all);
}

void InterruptedImports::Store(const std::unordered_set<std::string>& digests) const {
    // An empty set deletes the file instead of leaving an empty one; RemoveFile's result is not
    // checked.
    if (digests.empty()) {
        platform::RemoveFile(path_);
        return;
    }
    // Sorted so that one set always gives the same file contents, whatever the hash set's order.
    std::vector<std::string> sorted(digests.begin(), digests.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (const std::string& digest : sorted) text += digest + '\n';
    FileStream file(path_, FileStream::Mode::Create);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit();
}

}  // namespace qm
