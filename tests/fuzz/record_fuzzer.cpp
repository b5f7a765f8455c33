// Any bytes as a record header and as a journal: parsing never fails, a
// header written back reads the same, and journal fields survive a round
// trip through their stored form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vault/journal.h"
#include "vault/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qm::ImageHeader header = qm::DecodeImageHeader(data, size);
    const auto encoded = qm::EncodeImageHeader(header);
    const qm::ImageHeader again = qm::DecodeImageHeader(encoded.data(), encoded.size());
    if (again.sourceSize != header.sourceSize || again.pictureWidth != header.pictureWidth ||
        again.pictureHeight != header.pictureHeight || again.sourcePath.size() > qm::kSourcePathField - 1) {
        std::abort();
    }
    (void)qm::SourceFileName(header.sourcePath);
    (void)qm::ShortenSourcePath(header.sourcePath);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Every record read back is written as a line that reads back the same.
    for (const qm::JournalRecord& record : qm::ParseJournalText(text).records) {
        std::string line = qm::EncodeJournalRecord(record);
        line.pop_back();
        const auto again = qm::DecodeJournalRecord(line);
        if (!again || qm::EncodeJournalRecord(*again) != line + '\n') std::abort();
    }
    if (qm::UnescapeJournalField(qm::EscapeJournalField(text)) != text) std::abort();
    return 0;
}
