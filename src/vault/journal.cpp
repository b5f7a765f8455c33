#include "vault/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/streams.h"

namespace qm {
namespace {

constexpr std::string_view kHeaderLine = "quillmoor-journal 1";

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string RecordLine(const JournalRecord& record) {
    std::string line;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += EscapeJournalField(record.fields[i]);
    }
    return line + '\n';
}

JournalRecord ParseLine(std::string_view line) {
    JournalRecord record;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        record.fields.push_back(UnescapeJournalField(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return record;
}

}  // namespace

std::string EscapeJournalField(std::string_view field) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(field.size());
    for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (NeedsEscape(byte)) {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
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
        if (field[i] == '%' && i + 2 < field.size()) {
            const int high = HexValue(field[i + 1]);
            const int low = HexValue(field[i + 2]);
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
    std::string text(kHeaderLine);
    text += '\n';
    for (const JournalRecord& record : records) text += RecordLine(record);
    FileStream file(path_, FileStream::Mode::Create);
    file.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Commit();  // synced, renamed into place, folder synced
}

void Journal::Append(const JournalRecord& record) {
    const std::string line = RecordLine(record);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;  // a progress note only: the operation goes on without it
    if (platform::BeforeStep("journal") == 0) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
    }
    ::close(fd);
}

void Journal::End() {
    const int error = platform::RemoveFile(path_);
    if (error != 0 && error != ENOENT) {
        throw Error("Cannot delete file \"" + path_ + "\". " + platform::SystemReason(error));
    }
    platform::SyncDirectory(platform::FolderOf(path_));
}

std::optional<std::vector<JournalRecord>> Journal::Read() const {
    if (!platform::Exists(path_)) return std::nullopt;
    FileStream file(path_, FileStream::Mode::OpenRead);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadBuffer(text.data(), file.Size());
    return ParseJournalText(text);
}

std::vector<JournalRecord> ParseJournalText(std::string_view text) {
    std::vector<JournalRecord> records;
    std::size_t start = text.find('\n');
    if (start == std::string_view::npos || text.substr(0, start) != kHeaderLine) return records;
    ++start;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;  // a line cut short by a crash
        records.push_back(ParseLine(text.substr(start, end - start)));
        start = end + 1;
    }
    return records;
}

}  // namespace qm
