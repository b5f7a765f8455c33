#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors.h"

namespace qm {

// The vault's intent journal: one small file in the data folder that names
// the multi-file operation in progress, written and synced before the
// operation changes anything and removed when it has ended. A run cut off
// by a kill or a power cut leaves it behind, and the next program that opens
// the vault finishes or undoes what it names (see recovery.h). There is only
// ever one operation at a time: the vault's lock keeps a second writer out.
//
// The file is text: a first line "quillmoor-journal 1", then one record per
// line, fields separated by tabs, each field with "%", tab, line ends and
// other control characters written as %XX (names may hold any byte). The
// first field says what the record is; the first record, what the operation
// is. Paths are relative to the data folder ("Images/Trips"), so a moved
// data folder keeps its journal.
//
// Each kind of record below is the one definition of its line: the
// operations write it and recovery reads it through the same struct. A
// field added later goes at the end, so that what an earlier version wrote
// still reads.

// The operations. An import is followed by the folders it writes in, then
// one SourceRecord per file in the order it imports them.
struct ImportRecord {
    static constexpr std::string_view kKind = "import";
    std::vector<std::string> Fields() const;
    static std::optional<ImportRecord> FromFields(std::span<const std::string> fields);
};

// A move into target, followed by one PairRecord per picture it moves.
struct MoveRecord {
    static constexpr std::string_view kKind = "move";
    std::string target;
    std::vector<std::string> Fields() const;
    static std::optional<MoveRecord> FromFields(std::span<const std::string> fields);
};

// A deletion, followed by one PairRecord per picture it deletes.
struct DeleteRecord {
    static constexpr std::string_view kKind = "delete";
    std::vector<std::string> Fields() const;
    static std::optional<DeleteRecord> FromFields(std::span<const std::string> fields);
};

// The deletion of the folder that the FolderRecord after it names.
struct RemoveFolderRecord {
    static constexpr std::string_view kKind = "rmdir";
    std::vector<std::string> Fields() const;
    static std::optional<RemoveFolderRecord> FromFields(std::span<const std::string> fields);
};

// A folder made in the folder that the FolderRecord after it names.
struct MakeFolderRecord {
    static constexpr std::string_view kKind = "mkdir";
    std::vector<std::string> Fields() const;
    static std::optional<MakeFolderRecord> FromFields(std::span<const std::string> fields);
};

// A folder the operation writes in.
struct FolderRecord {
    static constexpr std::string_view kKind = "folder";
    std::string folder;
    std::vector<std::string> Fields() const;
    static std::optional<FolderRecord> FromFields(std::span<const std::string> fields);
};

// A picture of a move or deletion: the pair folder/stamp, and for a move
// the stamp it gets in the target, chosen free before anything moved.
struct PairRecord {
    static constexpr std::string_view kKind = "pair";
    std::string folder;
    std::string stamp;
    std::string targetStamp;  // a move's only
    std::vector<std::string> Fields() const;
    static std::optional<PairRecord> FromFields(std::span<const std::string> fields);
};

// A file an import brings in: how a rerun knows it (interrupted_import.h),
// and where its pair goes: the folder and the stamp, chosen free before the
// import began. A pair whose record is there was brought in whole. Journals
// of earlier versions name no folder and stamp (their progress is in
// DoneRecords).
struct SourceRecord {
    static constexpr std::string_view kKind = "source";
    std::string digest;
    std::string folder;
    std::string stamp;
    std::vector<std::string> Fields() const;
    static std::optional<SourceRecord> FromFields(std::span<const std::string> fields);
};

// Written by earlier versions only: the index-th SourceRecord was brought in.
struct DoneRecord {
    static constexpr std::string_view kKind = "done";
    std::size_t index = 0;
    std::vector<std::string> Fields() const;
    static std::optional<DoneRecord> FromFields(std::span<const std::string> fields);
};

using JournalRecord = std::variant<ImportRecord, MoveRecord, DeleteRecord, RemoveFolderRecord,
                                   MakeFolderRecord, FolderRecord, PairRecord, SourceRecord, DoneRecord>;

// A record's line, its line end included; and the record of a line (without
// its end), nothing for a kind or shape this version does not know.
std::string EncodeJournalRecord(const JournalRecord& record);
std::optional<JournalRecord> DecodeJournalRecord(std::string_view line);

// What a journal file holds.
struct JournalContents {
    // Written by a newer version (a header or a record this one does not
    // know): never deleted or acted on, and the vault stays read-only.
    bool fromNewerVersion = false;
    std::vector<JournalRecord> records;  // empty: the file was empty
};

// The journal file's contents. A last line without its end (never written
// by this version, which writes the file whole) is left out.
JournalContents ParseJournalText(std::string_view text);

class Journal {
public:
    explicit Journal(std::string dataDir);

    // Writes records as the operation in progress: whole, synced, and put
    // in place before this returns. Raises (naming the file and the
    // reason) when it cannot, before the operation has changed anything.
    void Begin(const std::vector<JournalRecord>& records);
    // The operation has ended: the journal goes, synced.
    void End();

    // What the journal holds; nothing when there is none.
    std::optional<JournalContents> Read() const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The journal file of a data folder.
inline constexpr const char* kJournalFileName = "quillmoor.journal";

// What a program that meets a journal it does not know says.
inline constexpr const char* kNewerVersionMessage =
    "This vault was being changed by a newer version of Quillmoor; open it there to finish.";

// A journal of a newer version keeps this one from changing the vault.
class NewerVersionError : public Error {
public:
    NewerVersionError() : Error(kNewerVersionMessage) {}
};

// Field text as it is stored, and back.
std::string EscapeJournalField(std::string_view field);
std::string UnescapeJournalField(std::string_view field);

}  // namespace qm
