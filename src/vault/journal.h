#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// other control characters written as %XX (names may hold any byte). Paths
// are relative to the data folder ("Images/Trips"), so a moved data folder
// keeps its journal.
struct JournalRecord {
    std::vector<std::string> fields;  // fields[0] says what the record is
};

class Journal {
public:
    explicit Journal(std::string dataDir);

    // Writes records as the operation in progress, synced to the disk.
    void Begin(const std::vector<JournalRecord>& records);
    // Adds a record to the operation in progress without waiting for the
    // disk: what a kill must not lose, a power cut may (progress notes).
    void Append(const JournalRecord& record);
    // The operation has ended: the journal goes, synced.
    void End();

    // What the journal holds; nothing when there is none. A journal that
    // cannot be parsed gives its readable records up to the damage.
    std::optional<std::vector<JournalRecord>> Read() const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The journal file of a data folder and the name the operations use.
inline constexpr const char* kJournalFileName = "quillmoor.journal";

// The records of a journal's text; nothing for text that is not a journal,
// and the records up to the damage of one that was cut short.
std::vector<JournalRecord> ParseJournalText(std::string_view text);

// Field text as it is stored, and back.
std::string EscapeJournalField(std::string_view field);
std::string UnescapeJournalField(std::string_view field);

}  // namespace qm
