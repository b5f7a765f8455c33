/*
 * Stores the state of one vault operation in a journal file in the data folder: a fixed header
 * line, then one line per record, each a tab-separated list of fields whose first names the record
 * kind. Begin writes the whole journal at once, End deletes it, and Read parses it with
 * ParseJournalText. Each record struct turns itself into fields (Fields) and back (FromFields),
 * while EncodeJournalRecord and DecodeJournalRecord add escaping and dispatch on the kind. A
 * header or line that cannot be read marks the contents as coming from a newer version.
 */
#include "vault/journal.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/hex.h"
#include "platform/paths.h"
#include "platform/streams.h"

namespace qm {
namespace {

// Any other first line, a different version number included, makes ParseJournalText report a newer
// version.
constexpr std::string_view kHeaderLine = "quillmoor-journal 1";

// Tab, newline, other control bytes, DEL and the escape sign itself are escaped, so a field can
// never split a line or a field in two.
bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%';
}

// The fields of a line, unescaped.
std::vector<std::string> SplitLine(std::string_view line) {
    // An empty line still yields one empty field, so DecodeAny can always read fields[0]. Once no
    // tab is left, the npos length makes substr take the rest of the line; for example, x, tab, y
    // gives x and y.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(UnescapeJournalField(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

// A record of a kind without fields of its own. Fields added by a later
// version go at the end and are not needed here.
template <typename Record>
std::optional<Record> KindOnly(std::span<const std::string> fields) {
    if (fields.empty() || fields[0] != Record::kKind) return std::nullopt;
    return Record{};
}

template <typename Record>
std::optional<JournalRecord> DecodeAs(std::span<const std::string> fields) {
    if (std::optional<Record> record = Record::FromFields(fields)) return JournalRecord(std::move(*record));
    return std::nullopt;
}

template <typename... Records>
std::optional<JournalRecord> DecodeAny(std::span<const std::string> fields, std::variant<Records...>*) {
    std::optional<JournalRecord> record;
    // The kind picks the struct; its decoder checks the shape.
    ((!record && fields[0] == Records::kKind ? (void)(record = DecodeAs<Records>(fields)) : (void)0), ...);
    return record;
}

}  // namespace

std::vector<std::string> ImportRecord::Fields() const {
    return {std::string(kKind)};
}

std::optional<ImportRecord> ImportRecord::FromFields(std::span<const std::string> fields) {
    return KindOnly<ImportRecord>(fields);
}

std::vector<std::string> MoveRecord::Fields() const {
    return {std::string(kKind), target};
}

std::optional<MoveRecord> MoveRecord::FromFields(std::span<const std::string> fields) {
    // The target is the second field; any fields after it are ignored.
    if (fields.size() < 2 || fields[0] != kKind) return std::nullopt;
    return MoveRecord{fields[1]};
}

std::vector<std::string> DeleteRecord::Fields() const {
    return {std::string(kKind)};
}

std::optional<DeleteRecord> DeleteRecord::FromFields(std::span<const std::string> fields) {
    return KindOnly<DeleteRecord>(fields);
}

std::vector<std::string> RemoveFolderRecord::Fields() const {
    return {std::string(kKind)};
}

std::optional<RemoveFolderRecord> RemoveFolderRecord::FromFields(std::span<const std::string> fields) {
    return KindOnly<RemoveFolderRecord>(fields);
}

std::vector<std::string> MakeFolderRecord::Fields() const {
    return {std::string(kKind)};
}

std::optional<MakeFolderRecord> MakeFolderRecord::FromFields(std::span<const std::string> fields) {
    return KindOnly<MakeFolderRecord>(fields);
}

std::vector<std::string> FolderRecord::Fields() const {
    return {std::string(kKind), folder};
}

std::optional<FolderRecord> FolderRecord::FromFields(std::span<const std::string> fields) {
    if (fields.size() < 2 || fields[0] != kKind) return std::nullopt;
    return FolderRecord{fields[1]};
}

std::vector<std::string> PairRecord::Fields() const {
    std::vector<std::string> fields{std::string(kKind), folder, stamp};
    // The fourth field appears only with a target stamp, so an empty targetStamp and a three-field
    // line are the same record.
    if (!targetStamp.empty()) fields.push_back(targetStamp);
    return fields;
}

std::optional<PairRecord> PairRecord::FromFields(std::span<const std::string> fields) {
    if (fields.size() < 3 || fields[0] != kKind) return std::nullopt;
    return PairRecord{fields[1], fields[2], fields.size() > 3 ? fields[3] : std::string()};
}

std::vector<std::string> SourceRecord::Fields() const {
    std::vector<std::string> fields{std::string(kKind), digest};
    // Folder and stamp go out together, and only with a stamp; a line of two or three fields
    // decodes with both empty.
    if (!stamp.empty()) {
        fields.push_back(folder);
        fields.push_back(stamp);
    }
    return fields;
}

std::optional<SourceRecord> SourceRecord::FromFields(std::span<const std::string> fields) {
    if (fields.size() < 2 || fields[0] != kKind) return std::nullopt;
    SourceRecord record{fields[1], {}, {}};
    if (fields.size() >= 4) {
        record.folder = fields[2];
        record.stamp = fields[3];
    }
    return record;
}

std::vector<std::string> DoneRecord::Fields() const {
    return {std::string(kKind), std::to_string(index)};
}

std::optional<DoneRecord> DoneRecord::FromFields(std::span<const std::string> fields) {
    if (fields.size() < 2 || fields[0] != kKind) return std::nullopt;
    DoneRecord record;
    const std::string& text = fields[1];
    // The whole field must be a number that fits index: "12" gives 12, while "", "12x" or an
    // overflowing value rejects the line.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), record.index);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return record;
}

std::string EncodeJournalRecord(const JournalRecord& record) {
    // Each alternative lists its own fields; they are escaped, joined by tabs, and the line ends
    // with a newline.
    const std::vector<std::string> fields = std::visit([](const auto& r) { return r.Fields(); }, record);
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += EscapeJournalField(fields[i]);
    }
    return line + '\n';
}

std::optional<JournalRecord> DecodeJournalRecord(std::string_view line) {
    const std::vector<std::string> fields = SplitLine(line);
    return DecodeAny(fields, static_cast<JournalRecord*>(nullptr));
}

JournalContents ParseJournalText(std::string_view text) {
    JournalContents contents;
    // An empty text has no header and no records, and is not taken for a newer version.
    if (text.empty()) return contents;
    std::size_t start = text.find('\n');
    if (start == std::string_view::npos || text.substr(0, start) != kHeaderLine) {
        contents.fromNewerVersion = true;
        return contents;
    }
    ++start;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without its newline is dropped; the records before it are kept.
        if (end == std::string_view::npos) break;  // a line cut short
        std::optional<JournalRecord> record = DecodeJournalRecord(text.substr(start, end - start));
        // One unreadable line discards every record, so a caller never acts on part of a journal
        // it cannot fully read.
        if (!record) {
            contents.fromNewerVersion = true;
            contents.records.clear();
            return contents;
        }
        contents.records.push_back(std::move(*record));
        start = end + 1;
    }
    return contents;
}

std::string EscapeJournalField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            text += '%';
            // Written as % and the byte in hex, which UnescapeJournalField reads back as exactly
            // two hex digits.
            platform::AppendHex(text, byte);
        } else {
            text += c;
        }
    }
    return text;
}

std::string UnescapeJournalField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A % is decoded only when two hex digits follow it: "%41" gives A, while "%4G", or a %
        // too near the end, is kept literally.
        if (field[i] == '%' && i + 2 < field.size()) {
            const int high = platform::HexDigitValue(field[i + 1]);
            const int low = platform::HexDigitValue(field[i + 2]);
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

Journal::Journal(std::string dataDir) : path_(platform::JoinPath(dataDir, kJournalFileName)) {}

void Journal::Begin(const std::vector<JournalRecord>& records) {
    // The header goes first so that ParseJournalText can check the version before any record.
    std::string text(kHeaderLine);
    text += '\n';
    for (const JournalRecord& record : records) text += EncodeJournalRecord(record);
    // Whole or not at all: written beside, synced, renamed into place and
    // the folder synced; every failure raised names the file.
    FileStream file(path_, FileStream::Mode::Create);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit();
}

void Journal::End() {
    const int error = platform::RemoveFile(path_);
    // A journal that is already gone counts as ended; any other failure is raised and names the
    // file.
    if (error != 0 && error != ENOENT) {
        throw Error("Cannot delete file \"" + path_ + "\". " + platform::SystemReason(error));
    }
    // The folder is synced so that the removal itself is on disk before End returns.
    platform::SyncDirectory(platform::FolderOf(path_));
}

std::optional<JournalContents> Journal::Read() const {
    // No journal means no operation was under way.
    if (!platform::Exists(path_)) return std::nullopt;
    std::string text;
    try {
        FileStream file(path_, FileStream::Mode::OpenRead);
        text.resize(static_cast<std::size_t>(file.Size()));
        file.ReadBuffer(text.data(), file.Size());
    } catch (const FileOpenError&) {
        // A reader may find it gone meanwhile: its operation has ended.
        if (!platform::Exists(path_)) return std::nullopt;
        throw;
    }
    // A file that is read but not understood gives contents flagged fromNewerVersion, not nullopt.
    return ParseJournalText(text);
}

}  // namespace qm
