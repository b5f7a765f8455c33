/*
 * Finishes a vault operation that its journal shows was cut off, and keeps listings from showing
 * pictures such an operation is taking away. FinishInterruptedWork reads the journal, Recovery
 * picks a handler by the type of its first record, which carries the work forward or clears
 * half-done files and logs every action in a report, and the journal is then ended. JournalScope
 * brackets a live operation: it finishes any journal left behind, begins a new one, and on leaving
 * ends it, or recovers it while an exception is in flight. ChangeInProgress and ListedPictureNames
 * only read the journal, to hide pairs being moved or deleted and folders being removed.
 */
#include "vault/recovery.h"

#include <cerrno>
#include <exception>
#include <unordered_set>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/streams.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/interrupted_import.h"
#include "vault/record.h"
#include "vault/vault.h"

namespace qm {
namespace {

// Null unless the record holds that alternative, so each handler can pick its own entries out of
// the mixed journal.
template <typename Record>
const Record* As(const JournalRecord& record) {
    return std::get_if<Record>(&record);
}

// The journal's folders are relative and are joined to dataDir; report gets one line per action,
// failures included, since recovery logs errors rather than raising them.
struct Recovery {
    std::string dataDir;
    RecoveryReport report;

    std::string Absolute(const std::string& relative) const { return platform::JoinPath(dataDir, relative); }

    void Did(std::string action) { report.actions.push_back(std::move(action)); }

    void Move(const std::string& from, const std::string& to) {
        // A failed move is logged with its reason and recovery goes on with the next file.
        const int error = platform::MoveNoReplace(from, to);
        if (error == 0)
            Did("moved \"" + from + "\" to \"" + to + "\"");
        else
            Did("could not move \"" + from + "\" to \"" + to + "\": " + platform::SystemReason(error));
    }

    void Remove(const std::string& path) {
        const int error = platform::RemoveFile(path);
        if (error == 0)
            Did("deleted \"" + path + "\"");
        else if (error != ENOENT)
            Did("could not delete \"" + path + "\": " + platform::SystemReason(error));
    }

    void CleanFolder(const std::string& folder) {
        for (const std::string& path : RemoveLeftovers(folder)) Did("removed the leftover \"" + path + "\"");
        for (const std::string& path : RemoveHalfPairs(folder)) Did("removed the half pair \"" + path + "\"");
        // The folder is synced only when it is a real directory, so the removals reach the disk
        // without touching a missing path or a link.
        if (platform::IsRealDirectory(folder)) platform::SyncDirectory(folder);
    }

    // A record whose thumbnail did not reach the disk gets an empty one (a
    // container without plaintext is its salt and IV alone, the same under
    // any key), so that it is listed again; the record holds the picture.
    void GiveEmptyThumbnail(const std::string& thumbnailPath) {
        std::uint8_t header[Container::HeaderSize];
        platform::RandomBytes(header, sizeof header);
        FileStream file(thumbnailPath, FileStream::Mode::Create);
        file.WriteBuffer(header, sizeof header);
        // The action is logged only when the commit reports success.
        if (file.CommitNoReplace(thumbnailPath))
            Did("gave the record without a thumbnail an empty one: \"" + thumbnailPath + "\"");
    }

    // The pairs in place stay and are remembered, so that the same import
    // run again does not bring them in twice; the pair in hand is undone.
    void Import(const std::vector<JournalRecord>& records) {
        std::vector<const SourceRecord*> sources;
        std::vector<std::string> done;
        // Sources are collected in journal order so that a DoneRecord's index can name one of
        // them.
        for (const JournalRecord& record : records) {
            if (const auto* source = As<SourceRecord>(record)) {
                sources.push_back(source);
                if (source->stamp.empty()) continue;  // an earlier version's: see DoneRecord
                const std::string folder = Absolute(source->folder);
                const std::string recordPath = platform::JoinPath(folder, source->stamp + kRecordExt);
                // Without its record file the pair is not counted as imported.
                if (!platform::IsRegularFile(recordPath)) continue;
                const std::string thumbnailPath = platform::JoinPath(folder, source->stamp + kThumbnailExt);
                if (!platform::Exists(thumbnailPath)) GiveEmptyThumbnail(thumbnailPath);
                done.push_back(source->digest);
            } else if (const auto* progress = As<DoneRecord>(record)) {
                // An index beyond the sources read so far is ignored, such as index 3 when only
                // two sources precede it.
                if (progress->index < sources.size()) done.push_back(sources[progress->index]->digest);
            }
        }
        // Each folder named in the journal loses its .part leftovers and its thumbnails without a
        // record, which undoes a pair cut off halfway.
        for (const JournalRecord& record : records) {
            if (const auto* folder = As<FolderRecord>(record)) CleanFolder(Absolute(folder->folder));
        }
        try {
            InterruptedImports(dataDir).Remember(done);
        } catch (const Error& error) {
            // Only a convenience for a rerun (a full disk refuses it too):
            // without it, the rerun brings these pictures in again.
            Did(std::string("could not note which files were imported: ") + error.what());
        }
    }

    // Every pair is moved the rest of the way. The thumbnail moves first,
    // but a file system that reorders renames may have kept the record's
    // alone.
    void MovePairs(const std::vector<JournalRecord>& records) {
        std::string target;
        std::set<std::string> folders;
        for (const JournalRecord& record : records) {
            // Each pair belongs to the target of the latest MoveRecord before it; pairs before any
            // MoveRecord, or without a target stamp, are skipped.
            if (const auto* move = As<MoveRecord>(record)) target = Absolute(move->target);
            const auto* pair = As<PairRecord>(record);
            if (!pair || target.empty() || pair->targetStamp.empty()) continue;
            const std::string from = Absolute(pair->folder);
            const std::string fromThumbnail = platform::JoinPath(from, pair->stamp + kThumbnailExt);
            const std::string fromRecord = platform::JoinPath(from, pair->stamp + kRecordExt);
            const std::string toThumbnail = platform::JoinPath(target, pair->targetStamp + kThumbnailExt);
            const std::string toRecord = platform::JoinPath(target, pair->targetStamp + kRecordExt);
            const bool thumbnailThere = platform::Exists(toThumbnail);
            const bool recordThere = platform::Exists(toRecord);
            // The thumbnail moves only when nothing is at its target and the record still exists,
            // in the source or already in the target, so a lone thumbnail is never carried over.
            if (platform::Exists(fromThumbnail) && !thumbnailThere &&
                (recordThere || platform::Exists(fromRecord)))
                Move(fromThumbnail, toThumbnail);
            // The record follows only once its thumbnail is at the target, checked again after the
            // move above; if that move failed, both files stay together in the source.
            if (platform::Exists(fromRecord) && !recordThere && platform::Exists(toThumbnail))
                Move(fromRecord, toRecord);
            folders.insert(from);
        }
        // The target and every source folder are synced so that the renames reach the disk.
        if (!target.empty()) folders.insert(target);
        for (const std::string& folder : folders) {
            if (platform::IsRealDirectory(folder)) platform::SyncDirectory(folder);
        }
    }

    // Every pair is deleted the rest of the way: record first, then thumbnail.
    void DeletePairs(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            const auto* pair = As<PairRecord>(record);
            if (!pair) continue;
            const std::string folder = Absolute(pair->folder);
            // A run cut off between the two removals leaves a thumbnail without a record, which
            // the next run removes.
            Remove(platform::JoinPath(folder, pair->stamp + kRecordExt));
            Remove(platform::JoinPath(folder, pair->stamp + kThumbnailExt));
            if (platform::IsRealDirectory(folder)) platform::SyncDirectory(folder);
        }
    }

    void RemoveFolder(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            const auto* named = As<FolderRecord>(record);
            if (!named) continue;
            const std::string folder = Absolute(named->folder);
            // Folders already gone, or not real directories, are skipped; each file
            // RemoveFolderTree could not delete gets its own line.
            if (!platform::IsRealDirectory(folder)) continue;
            const std::vector<Problem> left = RemoveFolderTree(folder);
            Did("finished deleting the folder \"" + folder + "\"");
            for (const Problem& problem : left)
                Did("could not delete \"" + problem.path + "\": " + problem.reason);
        }
    }

    void MakeFolder(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            // A cut-off folder creation needs only its leftovers and half pairs cleared.
            if (const auto* folder = As<FolderRecord>(record)) CleanFolder(Absolute(folder->folder));
        }
    }

    void Run(const std::vector<JournalRecord>& records) {
        if (records.empty()) {
            // Cut off before the journal was whole: nothing had started.
            report.operation = "unknown";
            return;
        }
        // The first record's type picks the handler, and its kKind names the operation in the
        // report; for each type only the matching branch is compiled.
        std::visit(
            [&](const auto& first) {
                using Kind = std::decay_t<decltype(first)>;
                report.operation = Kind::kKind;
                if constexpr (std::is_same_v<Kind, ImportRecord>) Import(records);
                if constexpr (std::is_same_v<Kind, MoveRecord>) MovePairs(records);
                if constexpr (std::is_same_v<Kind, DeleteRecord>) DeletePairs(records);
                if constexpr (std::is_same_v<Kind, RemoveFolderRecord>) RemoveFolder(records);
                if constexpr (std::is_same_v<Kind, MakeFolderRecord>) MakeFolder(records);
            },
            records.front());
    }
};

}  // namespace

bool IsLeftoverName(std::string_view name) {
    // A leftover is a name that starts with a dot and ends in ".part", with at least one character
    // between them: ".a.part" counts, "..part" does not.
    return name.size() > 6 && name.front() == '.' && name.ends_with(".part");
}

std::vector<std::string> RemoveLeftovers(const std::string& folder) {
    std::vector<std::string> removed;
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        // Links are skipped, so nothing is removed through them.
        if (!IsLeftoverName(entry.name) || entry.isSymlink) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        // A temporary folder is removed only while it is empty: it is made
        // and renamed away before anything goes into it.
        const int error = entry.isDirectory ? platform::RemoveFolder(path) : platform::RemoveFile(path);
        // Only removals that succeeded are reported; the rest stay for a later run.
        if (error == 0) removed.push_back(path);
    }
    return removed;
}

std::vector<std::string> RemoveHalfPairs(const std::string& folder) {
    std::vector<std::string> removed;
    const std::vector<platform::DirEntry> entries = platform::ListDirectory(folder);
    std::unordered_set<std::string> names;
    // Every name is looked up in the same single listing, so "123.tmb" is removed when no
    // "123.dat" is in it; hidden names are left alone.
    for (const platform::DirEntry& entry : entries) names.insert(entry.name);
    for (const platform::DirEntry& entry : entries) {
        if (entry.isDirectory || entry.isSymlink || !entry.name.ends_with(kThumbnailExt)) continue;
        if (entry.name.front() == '.' || names.contains(ReplaceExtension(entry.name, kRecordExt))) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        if (platform::RemoveFile(path) == 0) removed.push_back(path);
    }
    return removed;
}

RecoveryReport FinishInterruptedWork(const std::string& dataDir) {
    Journal journal(dataDir);
    const std::optional<JournalContents> contents = journal.Read();
    // No journal means nothing was cut off: the report is empty.
    if (!contents) return {};
    // A journal from a newer version is not interpreted here.
    if (contents->fromNewerVersion) throw NewerVersionError();
    Recovery recovery{dataDir, {}};
    recovery.Run(contents->records);
    // The journal is ended only after Run returns; when a handler raises, it stays for the next
    // attempt.
    journal.End();
    return recovery.report;
}

JournalScope::JournalScope(Vault& vault, const std::vector<JournalRecord>& records)
    : vault_(vault), exceptions_(std::uncaught_exceptions()) {
    if (vault.ChangedByNewerVersion()) throw NewerVersionError();
    // An earlier operation of this program that could not be finished when
    // it failed: its journal is never written over.
    if (platform::Exists(vault.journal().Path())) FinishInterruptedWork(vault.DataDir());
    vault.journal().Begin(records);
}

JournalScope::~JournalScope() {
    if (ended_) return;
    try {
        // More exceptions in flight than at construction means the operation is failing, so
        // recovery finishes its journal instead of ending it as complete.
        if (std::uncaught_exceptions() > exceptions_)
            FinishInterruptedWork(vault_.DataDir());
        else
            vault_.journal().End();
    } catch (const std::exception&) {
        // The journal stays: the next program that opens the vault finishes it.
    }
}

void JournalScope::End() {
    // ended_ is set first, so the destructor does nothing more even when End raises.
    ended_ = true;
    vault_.journal().End();
}

ChangeInProgress ChangeInProgress::Read(const std::string& dataDir) {
    ChangeInProgress change;
    std::optional<JournalContents> contents;
    try {
        contents = Journal(dataDir).Read();
    } catch (const Error&) {
        // A journal that cannot be read hides nothing, and the listing shows every pair rather
        // than failing.
        return change;
    }
    if (!contents || contents->fromNewerVersion || contents->records.empty()) return change;
    const JournalRecord& first = contents->records.front();
    // Only moves and deletes take pairs out of folders, and only folder removal takes whole
    // folders; other operations hide nothing.
    const bool takesPairs = As<MoveRecord>(first) || As<DeleteRecord>(first);
    const bool removesFolder = As<RemoveFolderRecord>(first) != nullptr;
    for (const JournalRecord& record : contents->records) {
        const auto* pair = As<PairRecord>(record);
        if (takesPairs && pair) {
            // Pairs are remembered by their thumbnail path, the form in which the listing names
            // pictures.
            change.leaving_.insert(
                platform::JoinPath(platform::JoinPath(dataDir, pair->folder), pair->stamp + kThumbnailExt));
        }
        const auto* folder = As<FolderRecord>(record);
        if (removesFolder && folder)
            change.removedFolders_.push_back(platform::JoinPath(dataDir, folder->folder));
    }
    return change;
}

void ChangeInProgress::LeaveOut(const std::string& folder, std::vector<std::string>& names) const {
    const std::string path = platform::WithoutTrailingSlash(folder);
    for (const std::string& removed : removedFolders_) {
        // The trailing slash is dropped for the prefix test, and requiring "/" after the prefix
        // keeps "/v/ab" from counting as inside "/v/a".
        if (path == removed || (path.starts_with(removed) && path[removed.size()] == '/')) {
            names.clear();
            return;
        }
    }
    if (leaving_.empty()) return;
    std::erase_if(names,
                  [&](const std::string& name) { return leaving_.contains(platform::JoinPath(path, name)); });
}

std::vector<std::string> ListedPictureNames(const std::string& dataDir, const std::string& folder) {
    // The journal is read before the names and again after them: a change
    // that ends while the names are read has already taken its pictures
    // elsewhere, and one that begins meanwhile may have.
    const ChangeInProgress before = ChangeInProgress::Read(dataDir);
    std::vector<std::string> names = PairedThumbnailNames(folder);
    before.LeaveOut(folder, names);
    // The second read filters the list the first one already reduced, so a picture hidden by
    // either read stays hidden.
    ChangeInProgress::Read(dataDir).LeaveOut(folder, names);
    return names;
}

}  // namespace qm
