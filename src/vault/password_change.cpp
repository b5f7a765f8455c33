/*
 * Keeps the state file that lets a re-encryption of every picture be finished after a cut-off, and
 * carries that re-encryption out. Begin seals the old, new and optional recovery key under each
 * given password. Read parses the file in the current or an older format, and Keys recovers the
 * keys for a password. FinishReencryption collects every thumbnail and record pair under the vault
 * root. A KeyJudge decides for each file which key decrypts it into something plausible, and files
 * found under the old key are rewritten under the new one. Only after the last pair does it remove
 * the large thumbnails, call switchVerifier, delete the state file and sync the data directory, in
 * that order. MeasureReencryption walks the same tree to size the work beforehand.
 */
#include "vault/password_change.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "crypto/base64.h"
#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/container_reader.h"
#include "vault/large_thumbnails.h"
#include "vault/layout.h"
#include "vault/record.h"
#include "vault/recovery.h"
#include "vault/sealed_secret.h"
#include "vault/secret_text.h"

namespace qm {
namespace {

// The state file: a heading, then one line "keys <seal>" for each password
// that may finish the work. The seal holds the old key, the new key and the
// recovery key (empty for a change of password), one a line.
constexpr const char* kStateHeading = "quillmoor-reencryption 2";
// Read collects every line under this name into seals_, one seal for each password.
constexpr const char* kSealField = "keys";
// A change of password begun by an older version.
constexpr const char* kOlderStateHeading = "quillmoor-password-change 1";
// Field names of the older format; Read fills the matching members only under kOlderStateHeading.
constexpr const char* kOldHash = "old-verifier";
constexpr const char* kNewHash = "new-verifier";
constexpr const char* kOldKey = "old-key";
constexpr const char* kNewKey = "new-key";

// Reported in the result's failures for a file judged Unknown, which FinishReencryption never
// rewrites.
constexpr const char* kLeftAsItWas =
    "damaged: it reads as a picture under neither password, so it was left as it was";

// A key an older version wrapped: a container under wrapping, as Base64 text.
std::unique_ptr<VaultKey> UnwrapKey(const std::string& wrapped, std::string_view wrapping) {
    // Text too short to hold a container header yields nullptr, which OlderVersionKeys turns into
    // a damaged-file error.
    const std::string bytes = FromBase64Text(wrapped);
    if (bytes.size() < static_cast<std::size_t>(Container::HeaderSize)) return nullptr;
    MemoryStream sealed(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    MemoryStream plain;
    Container(wrapping).DecryptStreamToStream(sealed, plain);
    const auto* text = reinterpret_cast<const char*>(plain.Data());
    return std::make_unique<VaultKey>(std::string_view(text, static_cast<std::size_t>(plain.Size())));
}

// How well a thumbnail's plaintext looks like a JPEG: 0 not at all, 1 its
// start marker, 2 its start and end markers. Under a wrong key the bytes
// are random, and match the start (24 bits) once in sixteen million times.
int JpegLikeness(const std::vector<std::uint8_t>& plain, bool whole) {
    // Needs the three start bytes FF D8 FF. Only a thumbnail decrypted whole can reach 2, and only
    // when it also ends in FF D9. A prefix alone tops out at 1.
    if (plain.size() < 3 || plain[0] != 0xFF || plain[1] != 0xD8 || plain[2] != 0xFF) return 0;
    const std::size_t n = plain.size();
    return whole && n >= 5 && plain[n - 2] == 0xFF && plain[n - 1] == 0xD9 ? 2 : 1;
}

// How well a record's first bytes (decrypted) agree with the file's length:
// 2 when the header states exactly the picture bytes there are (modulo
// 4 GiB, the field's width), 1 when it states no more than there are (a
// record with bytes after its picture), 0 otherwise. Its source path must
// end within its field.
int RecordLikeness(const std::vector<std::uint8_t>& prefix, std::int64_t fileLength) {
    // The decrypted source path field must hold a terminating zero byte; without one the prefix
    // scores 0 before any size is compared.
    if (prefix.size() < kImageHeaderSize || !std::memchr(prefix.data(), 0, kSourcePathField)) return 0;
    ImageHeader header = DecodeImageHeader(prefix.data(), kImageHeaderSize);
    // The decoded path is plaintext that is not needed for scoring, so it is wiped at once.
    platform::SecureWipe(header.sourcePath);
    // For example, 5000 bytes present with 5000 stated scores 2, and 5000 + 2^32 present also
    // scores 2. With 4000 stated it scores 1, since 1000 is no multiple of 2^32. With 6000 stated
    // it scores 0.
    const std::int64_t present =
        fileLength - Container::HeaderSize - static_cast<std::int64_t>(kImageHeaderSize);
    const std::int64_t stated = header.sourceSize;
    if (present < stated) return 0;
    return (present - stated) % (std::int64_t{1} << 32) == 0 ? 2 : 1;
}

// A tie is Unknown, whether both scores are 0 or both are 2. A file that looks plausible under
// both keys is therefore never rewritten.
KeyOfFile Better(int oldScore, int newScore) {
    if (oldScore > newScore) return KeyOfFile::Old;
    if (newScore > oldScore) return KeyOfFile::New;
    return KeyOfFile::Unknown;
}

std::int64_t FileLength(const std::string& path) {
    return FileStream(path, FileStream::Mode::OpenRead).Size();
}

// Tells which key a file is under, with a container for each key made once.
class KeyJudge {
public:
    // The two containers are built once. FinishReencryption reuses one judge for every pair, while
    // KeyOfRecord and KeyOfThumbnail build a fresh judge per call.
    KeyJudge(std::string_view oldKey, std::string_view newKey) : old_(oldKey), new_(newKey) {}

    KeyOfFile Record(const std::string& path) {
        const std::int64_t length = FileLength(path);
        // A file shorter than a container header plus an image header cannot be a record under
        // either key, so nothing is decrypted.
        if (length < Container::HeaderSize + static_cast<std::int64_t>(kImageHeaderSize))
            return KeyOfFile::Unknown;
        // Only the record's prefix is decrypted under each key, and both plaintexts are wiped once
        // scored.
        std::vector<std::uint8_t> underOld = old_.DecryptFilePrefix(path, kRecordPrefixSize);
        std::vector<std::uint8_t> underNew = new_.DecryptFilePrefix(path, kRecordPrefixSize);
        const KeyOfFile key = Better(RecordLikeness(underOld, length), RecordLikeness(underNew, length));
        platform::SecureWipe(underOld);
        platform::SecureWipe(underNew);
        return key;
    }

    KeyOfFile Thumbnail(const std::string& path) {
        const std::int64_t length = FileLength(path);
        // A thumbnail shorter than a container header is Unknown. One exactly that long has no
        // ciphertext and is Either, which FinishReencryption counts as done without rewriting it.
        if (length < Container::HeaderSize) return KeyOfFile::Unknown;
        if (length == Container::HeaderSize) return KeyOfFile::Either;
        // A thumbnail is small; one too large to be one is judged by its start.
        const bool whole = length <= Container::HeaderSize + static_cast<std::int64_t>(kMaxThumbnailFileSize);
        std::vector<std::uint8_t> underOld = Decrypt(old_, path, whole);
        std::vector<std::uint8_t> underNew = Decrypt(new_, path, whole);
        const KeyOfFile key = Better(JpegLikeness(underOld, whole), JpegLikeness(underNew, whole));
        platform::SecureWipe(underOld);
        platform::SecureWipe(underNew);
        return key;
    }

private:
    static std::vector<std::uint8_t> Decrypt(Container& container, const std::string& path, bool whole) {
        // A file too large to be a thumbnail yields only a short decrypted prefix, enough for the
        // start marker.
        if (!whole) return container.DecryptFilePrefix(path, Container::HeaderSize + 8);
        MemoryStream plain;
        container.DecryptFileToStream(path, plain);
        return plain.TakeBytes();
    }

    // Built from the old key and the new key respectively; Record and Thumbnail decrypt each file
    // under both.
    Container old_;
    Container new_;
};

// A picture's files in one folder, by their common name.
struct PairFiles {
    // Folder and stem together give both file paths. The flags say which of the two files exist,
    // since a pair may lack one of them.
    std::string folder;
    std::string stem;
    bool thumbnail = false;
    bool record = false;
};

// Every pair of the vault below folder, in listing order; leftovers of
// writes that were cut off (a change's own among them) are removed first.
void CollectPairs(const std::string& folder, std::vector<PairFiles>& pairs) {
    // Leftovers are removed before listing, so half-written files of an earlier run are never
    // judged or rewritten.
    RemoveLeftovers(folder);
    std::map<std::string, std::size_t> byStem;
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        // Non-regular entries and names starting with a dot are skipped, both here and for
        // subfolders below.
        if (!entry.isRegular || entry.name.front() == '.') continue;
        const bool thumbnail = entry.name.ends_with(kThumbnailExt);
        if (!thumbnail && !entry.name.ends_with(kRecordExt)) continue;
        // The stem drops the last four characters of the name. byStem maps it to its index in
        // pairs, so a stem's thumbnail and record share one entry whichever is listed first.
        const std::string stem = entry.name.substr(0, entry.name.size() - 4);
        auto [found, added] = byStem.emplace(stem, pairs.size());
        if (added) pairs.push_back({folder, stem});
        (thumbnail ? pairs[found->second].thumbnail : pairs[found->second].record) = true;
    }
    std::vector<std::string> subfolders = platform::ListSubfolders(folder);
    // Subfolders are sorted into listing order before descending, while the files of one folder
    // keep ListDirectory's order.
    std::sort(subfolders.begin(), subfolders.end(), platform::ListingOrderLess);
    for (const std::string& name : subfolders) {
        if (name.front() != '.') CollectPairs(platform::JoinPath(folder, name), pairs);
    }
}

std::string ReadWholeStateFile(const std::string& path) {
    FileStream file(path, FileStream::Mode::OpenRead);
    // Reads at most 64 KiB. Anything beyond that never reaches Read's parser.
    std::string text(static_cast<std::size_t>(std::min<std::int64_t>(file.Size(), 64 * 1024)), '\0');
    file.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    return text;
}

}  // namespace

std::string PasswordChangeFilePath(const std::string& dataDir) {
    return platform::JoinPath(dataDir, kPasswordChangeFileName);
}

std::string RekeyFilePath(const std::string& dataDir) {
    return platform::JoinPath(dataDir, kRekeyFileName);
}

namespace {

// Thrown by Read, Keys and OlderVersionKeys whenever the file's content cannot yield both keys.
std::string DamagedStateMessage(const std::string& path) {
    return "The file \"" + path +
           "\", which a change of password or a re-keying that was cut off left, is damaged: the work "
           "cannot be finished";
}

}  // namespace

std::optional<ReencryptionState> ReencryptionState::Read(const std::string& path) {
    // A missing file means no re-encryption is under way. An unreadable one raises from FileStream
    // instead.
    if (!platform::Exists(path)) return std::nullopt;
    const std::string text = ReadWholeStateFile(path);

    ReencryptionState state;
    state.path_ = path;
    // Maps each older field name to the member that receives its value. A repeated field keeps its
    // last value.
    std::map<std::string, std::string*> olderFields = {{kOldHash, &state.oldHash_},
                                                       {kNewHash, &state.newHash_},
                                                       {kOldKey, &state.oldKeyUnderNew_},
                                                       {kNewKey, &state.newKeyUnderOld_}};
    std::string heading;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first line is the heading. Any other heading stops parsing; the completeness check
        // then fails and the file is reported damaged.
        if (heading.empty()) {
            heading = line;
            if (heading != kStateHeading && heading != kOlderStateHeading) break;
            continue;
        }
        const std::size_t space = line.find(' ');
        // Lines without a space are ignored, as are names that do not belong to the file's
        // heading.
        if (space == std::string::npos) continue;
        const std::string name = line.substr(0, space);
        if (heading == kStateHeading && name == kSealField) {
            state.seals_.push_back(line.substr(space + 1));
        } else if (const auto field = olderFields.find(name);
                   heading == kOlderStateHeading && field != olderFields.end()) {
            *field->second = line.substr(space + 1);
        }
    }
    // A current file needs at least one seal; an older one needs all four fields. An empty file
    // has an empty heading and is damaged.
    const bool whole = heading == kStateHeading
                           ? !state.seals_.empty()
                           : heading == kOlderStateHeading && !state.oldHash_.empty() &&
                                 !state.newHash_.empty() && !state.oldKeyUnderNew_.empty() &&
                                 !state.newKeyUnderOld_.empty();
    if (!whole) throw Error(DamagedStateMessage(path));
    return state;
}

void ReencryptionState::Begin(const std::string& path, const ReencryptionKeys& keys,
                              const std::vector<std::string_view>& passwords, const VerifierHashCost& cost) {
    SecretText content;
    // The sealed content is the old key, a newline, the new key, a newline, then the recovery key
    // or nothing. Keys splits on exactly these two newlines.
    content.Text().reserve(keys.oldKey->Text().size() + keys.newKey->Text().size() + 64);
    content.Text().append(keys.oldKey->Text()).append("\n").append(keys.newKey->Text()).append("\n");
    if (keys.recoveryKey) content.Text().append(keys.recoveryKey->Text());
    std::string text = std::string(kStateHeading) + "\n";
    // Every password seals the same content, so any one of them is enough for Keys to recover the
    // keys.
    for (const std::string_view password : passwords)
        text += std::string(kSealField) + " " + SealSecret(content.View(), password, cost) + "\n";
    // The state file must be committed before any picture file changes; FinishReencryption relies
    // on it existing throughout.
    FileStream file(path, FileStream::Mode::Create);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit();
}

std::optional<ReencryptionKeys> ReencryptionState::Keys(std::string_view password,
                                                        std::string_view verifierText) const {
    // Read guarantees that a current-format file has seals. None therefore means the older format,
    // which is keyed by verifier text rather than by password.
    if (seals_.empty()) return OlderVersionKeys(verifierText);
    SecretText content;
    for (const std::string& seal : seals_) {
        // Seals are tried in file order. A seal this password does not open is skipped, and the
        // first one that opens decides.
        if (!UnsealSecret(seal, password, content.Text())) continue;
        const std::string_view text = content.View();
        const std::size_t first = text.find('\n');
        const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
        // Both newlines must be present and both keys non-empty. For example, "a\nb\n" gives old
        // "a", new "b" and no recovery key, "a\nb\nr" adds recovery "r", and "\nb\n" is damaged.
        if (second == std::string_view::npos || first == 0 || second == first + 1)
            throw Error(DamagedStateMessage(path_));
        ReencryptionKeys keys;
        keys.oldKey = std::make_unique<VaultKey>(text.substr(0, first));
        keys.newKey = std::make_unique<VaultKey>(text.substr(first + 1, second - first - 1));
        if (second + 1 < text.size()) keys.recoveryKey = std::make_unique<VaultKey>(text.substr(second + 1));
        return keys;
    }
    // No seal opened: the password is not one the work may be finished with.
    return std::nullopt;
}

std::optional<ReencryptionKeys> ReencryptionState::OlderVersionKeys(std::string_view verifierText) const {
    ReencryptionKeys keys;
    // The verifier text is tried as the new key first, then as the old key. The other key is
    // unwrapped with it and must match its own hash. Otherwise it is dropped, and the check below
    // reports the file damaged.
    if (VerifierMatches(newHash_, verifierText)) {
        keys.newKey = std::make_unique<VaultKey>(verifierText);
        keys.oldKey = UnwrapKey(oldKeyUnderNew_, verifierText);
        if (!keys.oldKey || !VerifierMatches(oldHash_, keys.oldKey->Text())) keys.oldKey.reset();
    } else if (VerifierMatches(oldHash_, verifierText)) {
        keys.oldKey = std::make_unique<VaultKey>(verifierText);
        keys.newKey = UnwrapKey(newKeyUnderOld_, verifierText);
        if (!keys.newKey || !VerifierMatches(newHash_, keys.newKey->Text())) keys.newKey.reset();
    } else {
        return std::nullopt;
    }
    if (!keys.oldKey || !keys.newKey) throw Error(DamagedStateMessage(path_));
    return keys;
}

namespace {

// Sums the sizes of record and thumbnail files and counts the record files as pictures. A file
// stat cannot read adds no bytes but is still counted. Unlike CollectPairs, it neither sorts
// subfolders nor removes leftovers.
void Measure(const std::string& folder, ReencryptionWork& work) {
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        if (!entry.isRegular || entry.name.front() == '.') continue;
        const bool record = entry.name.ends_with(kRecordExt);
        if (!record && !entry.name.ends_with(kThumbnailExt)) continue;
        struct stat st {};
        if (::stat(platform::JoinPath(folder, entry.name).c_str(), &st) == 0)
            work.bytes += static_cast<std::uint64_t>(st.st_size);
        work.pictures += record;
    }
    for (const std::string& name : platform::ListSubfolders(folder)) {
        if (name.front() != '.') Measure(platform::JoinPath(folder, name), work);
    }
}

}  // namespace

ReencryptionWork MeasureReencryption(const std::string& dataDir) {
    ReencryptionWork work;
    Measure(VaultRootPath(dataDir), work);
    return work;
}

// Builds a judge, and with it both containers, for this one file.
KeyOfFile KeyOfRecord(const std::string& path, std::string_view oldKey, std::string_view newKey) {
    return KeyJudge(oldKey, newKey).Record(path);
}

KeyOfFile KeyOfThumbnail(const std::string& path, std::string_view oldKey, std::string_view newKey) {
    return KeyJudge(oldKey, newKey).Thumbnail(path);
}

// Each pair is judged, then rewritten under the new key if needed. A read or write fault stops the
// whole run before the verifier changes, so the state file still lets the next run finish.
OperationResult FinishReencryption(const std::string& dataDir, const std::string& statePath,
                                   const ReencryptionKeys& keys, const std::function<void()>& switchVerifier,
                                   const ProgressFn& progress) {
    const std::string_view oldKey = keys.oldKey->Text();
    const std::string_view newKey = keys.newKey->Text();
    std::vector<PairFiles> pairs;
    CollectPairs(VaultRootPath(dataDir), pairs);

    OperationResult result;
    result.total = pairs.size();
    if (progress) progress(0, result.total);
    KeyJudge judge(oldKey, newKey);
    Container sealer(newKey);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const PairFiles& pair = pairs[i];
        const std::string thumbnailPath = platform::JoinPath(pair.folder, pair.stem + kThumbnailExt);
        const std::string recordPath = platform::JoinPath(pair.folder, pair.stem + kRecordExt);
        try {
            // A missing half of a pair is Either, so it is neither rewritten nor reported.
            KeyOfFile thumbnail = pair.thumbnail ? judge.Thumbnail(thumbnailPath) : KeyOfFile::Either;
            KeyOfFile record = pair.record ? judge.Record(recordPath) : KeyOfFile::Either;
            // The thumbnail of a pair goes into place before its record.
            if (record == KeyOfFile::Unknown && thumbnail == KeyOfFile::Old) record = KeyOfFile::Old;
            if (thumbnail == KeyOfFile::Unknown && record == KeyOfFile::New) thumbnail = KeyOfFile::New;

            // When both files are under the old key, one call rewrites the pair. Otherwise only
            // the file still under the old key is rewritten.
            if (thumbnail == KeyOfFile::Old && record == KeyOfFile::Old) {
                ContainerReader thumbnailPlain(thumbnailPath, oldKey), recordPlain(recordPath, oldKey);
                sealer.EncryptStreamsToFiles(thumbnailPlain, thumbnailPath, recordPlain, recordPath);
            } else if (thumbnail == KeyOfFile::Old) {
                ContainerReader plain(thumbnailPath, oldKey);
                sealer.EncryptStreamToFile(plain, thumbnailPath);
            } else if (record == KeyOfFile::Old) {
                ContainerReader plain(recordPath, oldKey);
                sealer.EncryptStreamToFile(plain, recordPath);
            }
            // A pair counts as done only when neither file stayed Unknown. Files under the new key
            // or Either count as done without a write.
            bool whole = true;
            for (const auto& [key, path] :
                 {std::pair{thumbnail, thumbnailPath}, std::pair{record, recordPath}}) {
                if (key != KeyOfFile::Unknown) continue;
                result.failures.push_back({path, kLeftAsItWas});
                whole = false;
            }
            if (whole) ++result.done;
        } catch (const StreamError& error) {
            // Going on would leave this picture under the old key while the
            // new one takes over: no password would open it any more.
            const std::string path =
                error.Path().empty() ? platform::JoinPath(pair.folder, pair.stem) : error.Path();
            // The fault's path is named, or the pair's folder and stem when the fault carries
            // none. Rethrowing as ReencryptionStopped skips switchVerifier and the state file's
            // removal.
            throw ReencryptionStopped(
                "Cannot encrypt \"" + path + "\" anew: " + error.Reason() +
                    ". Nothing else was changed and every picture still opens; once "
                    "the file can be read and written, running it again finishes the work.",
                path, error.Reason());
        }
        // The progress callback's answer is ignored; this loop cannot be cancelled.
        if (progress) progress(i + 1, result.total);
    }

    // The large thumbnails are under the old key: they are made again under
    // the new one rather than left for the old password to open.
    RemoveLargeThumbnails(dataDir);
    // switchVerifier runs only after every pair. If it throws, the state file stays and the next
    // unlock runs this function again.
    switchVerifier();
    const int error = platform::RemoveFile(statePath);
    // The verifier has already switched by now. A state file that cannot be deleted is reported
    // rather than ignored.
    if (error != 0) throw Error("Cannot delete file \"" + statePath + "\". " + platform::SystemReason(error));
    // Syncing the data directory makes the state file's removal durable.
    platform::SyncDirectory(dataDir);
    return result;
}

}  // namespace qm
