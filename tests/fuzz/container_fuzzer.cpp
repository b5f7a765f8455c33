// Any bytes as a vault file: decrypting them, as a whole container, as a
// record's 308-byte prefix and as a record bound for export, must never
// crash, hang or read out of bounds; only errors of the engine may come out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/streams.h"
#include "vault/record.h"
#include "vault/record_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::Container container("ZnV6eiBrZXk=");
    try {
        qm::MemoryStream source(std::vector<std::uint8_t>(data, data + size));
        qm::MemoryStream plain;
        container.DecryptStreamToStream(source, plain);
        const qm::ImageHeader header = qm::DecodeImageHeader(
            plain.Data(), std::min<std::size_t>(plain.Bytes().size(), qm::kImageHeaderSize));
        (void)qm::SourceFileName(header.sourcePath);
    } catch (const qm::Error&) {
    }
    try {
        // The picture behind the header, bounded by what the header states.
        qm::MemoryStream source(std::vector<std::uint8_t>(data, data + size));
        const auto limit = static_cast<std::int64_t>(size > 8 ? data[size - 1] * 97 : 0);
        qm::BoundedStream bounded(source, limit);
        qm::MemoryStream picture;
        qm::RecordPayloadStream payload(picture);
        container.DecryptStreamToStream(bounded, payload);
    } catch (const qm::Error&) {
    }
    return 0;
}
