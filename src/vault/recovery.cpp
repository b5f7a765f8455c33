#include "vault/recovery.h"

#include <cerrno>
#include <unordered_set>

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "vault/folder_ops.h"
#include "vault/interrupted_import.h"
#include "vault/record.h"

namespace qm {
namespace {

namespace r = journal_records;

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool IsLeftoverName(std::string_view name) {
    return name.size() > 6 && name.front() == '.' && EndsWith(name, ".part");
}

struct Recovery {
    std::string dataDir;
    RecoveryReport report;

    std::string Absolute(const std::string& relative) const { return platform::JoinPath(dataDir, relative); }

    void Did(std::string action) { report.actions.push_back(std::move(action)); }

    void Move(const std::string& from, const std::string& to) {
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
        platform::SyncDirectory(folder);
    }

    // The pair in hand is undone; what was done stays, and is remembered so
    // that the same import run again does not bring it in twice.
    void Import(const std::vector<JournalRecord>& records) {
        std::vector<std::string> sources;
        std::vector<std::string> done;
        for (const JournalRecord& record : records) {
            const auto& f = record.fields;
            if (f[0] == r::kFolder && f.size() >= 2) CleanFolder(Absolute(f[1]));
            if (f[0] == r::kSource && f.size() >= 2) sources.push_back(f[1]);
            if (f[0] == r::kDone && f.size() >= 2) {
                const std::size_t index = std::strtoull(f[1].c_str(), nullptr, 10);
                if (index < sources.size()) done.push_back(sources[index]);
            }
        }
        InterruptedImports(dataDir).Remember(done);
    }

    // Every pair is moved the rest of the way; the thumbnail always went first.
    void MovePairs(const std::vector<JournalRecord>& records) {
        std::string target;
        for (const JournalRecord& record : records) {
            const auto& f = record.fields;
            if (f[0] == r::kMove && f.size() >= 2) target = Absolute(f[1]);
            if (f[0] != r::kPair || f.size() < 4 || target.empty()) continue;
            const std::string from = Absolute(f[1]);
            const std::string fromThumbnail = platform::JoinPath(from, f[2] + kThumbnailExt);
            const std::string fromRecord = platform::JoinPath(from, f[2] + kRecordExt);
            const std::string toThumbnail = platform::JoinPath(target, f[3] + kThumbnailExt);
            const std::string toRecord = platform::JoinPath(target, f[3] + kRecordExt);
            if (platform::Exists(fromThumbnail) && platform::Exists(fromRecord) &&
                !platform::Exists(toThumbnail) && !platform::Exists(toRecord)) {
                Move(fromThumbnail, toThumbnail);
            }
            if (platform::Exists(toThumbnail) && platform::Exists(fromRecord) &&
                !platform::Exists(fromThumbnail) && !platform::Exists(toRecord)) {
                Move(fromRecord, toRecord);
            }
            platform::SyncDirectory(from);
        }
        if (!target.empty()) platform::SyncDirectory(target);
    }

    // Every pair is deleted the rest of the way: record first, then thumbnail.
    void DeletePairs(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            const auto& f = record.fields;
            if (f[0] != r::kPair || f.size() < 3) continue;
            const std::string folder = Absolute(f[1]);
            Remove(platform::JoinPath(folder, f[2] + kRecordExt));
            Remove(platform::JoinPath(folder, f[2] + kThumbnailExt));
            platform::SyncDirectory(folder);
        }
    }

    void RemoveFolder(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            const auto& f = record.fields;
            if (f[0] != r::kFolder || f.size() < 2) continue;
            const std::string folder = Absolute(f[1]);
            if (!platform::IsRealDirectory(folder)) continue;
            const std::vector<Problem> left = RemoveFolderTree(folder);
            Did("finished deleting the folder \"" + folder + "\"");
            for (const Problem& problem : left)
                Did("could not delete \"" + problem.path + "\": " + problem.reason);
        }
    }

    void MakeFolder(const std::vector<JournalRecord>& records) {
        for (const JournalRecord& record : records) {
            const auto& f = record.fields;
            if (f[0] == r::kFolder && f.size() >= 2) CleanFolder(Absolute(f[1]));
        }
    }
};

}  // namespace

std::vector<std::string> RemoveLeftovers(const std::string& folder) {
    std::vector<std::string> removed;
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        if (!IsLeftoverName(entry.name) || entry.isSymlink) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        // A temporary folder is removed only while it is empty: it is made
        // and renamed away before anything goes into it.
        const int error = entry.isDirectory ? platform::RemoveFolder(path) : platform::RemoveFile(path);
        if (error == 0) removed.push_back(path);
    }
    return removed;
}

std::vector<std::string> RemoveHalfPairs(const std::string& folder) {
    std::vector<std::string> removed;
    const std::vector<platform::DirEntry> entries = platform::ListDirectory(folder);
    std::unordered_set<std::string> names;
    for (const platform::DirEntry& entry : entries) names.insert(entry.name);
    for (const platform::DirEntry& entry : entries) {
        if (entry.isDirectory || entry.isSymlink || !EndsWith(entry.name, kThumbnailExt)) continue;
        if (entry.name.front() == '.' || names.contains(ReplaceExtension(entry.name, kRecordExt))) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        if (platform::RemoveFile(path) == 0) removed.push_back(path);
    }
    return removed;
}

RecoveryReport FinishInterruptedWork(const std::string& dataDir) {
    Journal journal(dataDir);
    const auto records = journal.Read();
    if (!records) return {};

    Recovery recovery{dataDir, {}};
    if (!records->empty() && !records->front().fields.empty()) {
        const std::string& kind = records->front().fields[0];
        recovery.report.operation = kind;
        if (kind == r::kImport)
            recovery.Import(*records);
        else if (kind == r::kMove)
            recovery.MovePairs(*records);
        else if (kind == r::kDelete)
            recovery.DeletePairs(*records);
        else if (kind == r::kRemoveFolder)
            recovery.RemoveFolder(*records);
        else if (kind == r::kMakeFolder)
            recovery.MakeFolder(*records);
    } else {
        // Cut off while the journal itself was written: nothing had started.
        recovery.report.operation = "unknown";
    }
    journal.End();
    return recovery.report;
}

}  // namespace qm
