// The plaintext of a container read as a stream, in pieces of any size,
// against what Container itself decrypts (itself checked against OpenSSL).

#include "vault/container_reader.h"

#include <gtest/gtest.h>

#include "password_vault.h"
#include "platform/errors.h"

namespace qm {
namespace {

using test::TempDir;

TEST(ContainerReader, GivesThePlaintextInPiecesOfAnySize) {
    TempDir dir;
    const std::string key = "c2VjcmV0";
    // Lengths around the block and the tail rule; read sizes that split
    // blocks, end on them, and outrun the file.
    for (const std::size_t length : {0u, 5u, 8u, 13u, 16u, 8192u * 2 + 3}) {
        const std::string path = dir / ("plain" + std::to_string(length));
        test::EncryptTo(path, test::Noise(length, static_cast<std::uint32_t>(length) + 7), key);
        const std::vector<std::uint8_t> expected = test::Decrypted(path, key);
        ASSERT_EQ(expected.size(), length);
        for (const std::int64_t piece : {1, 3, 7, 8, 9, 1000, 1 << 20}) {
            ContainerReader reader(path, key);
            EXPECT_EQ(reader.Size(), static_cast<std::int64_t>(length));
            std::vector<std::uint8_t> got;
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece));
            for (;;) {
                const std::int64_t n = reader.Read(buffer.data(), piece);
                if (n == 0) break;
                got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            }
            EXPECT_EQ(got, expected) << "length " << length << ", pieces of " << piece;
            EXPECT_EQ(reader.Position(), static_cast<std::int64_t>(length));
        }
    }
}

TEST(ContainerReader, RefusesAFileTooShortToBeAContainerOrReadOutOfOrder) {
    TempDir dir;
    test::WriteText(dir / "short", "fifteen bytes..");
    EXPECT_THROW(ContainerReader(dir / "short", "key"), ReadError);
    EXPECT_THROW(ContainerReader(dir / "missing", "key"), FileOpenError);

    test::EncryptTo(dir / "c", test::Noise(100, 1), "key");
    ContainerReader reader(dir / "c", "key");
    std::uint8_t byte = 0;
    reader.Read(&byte, 1);
    reader.SetPosition(1);  // where it is: fine
    EXPECT_THROW(reader.SetPosition(0), ReadError);
    EXPECT_THROW(reader.Write(&byte, 1), WriteError);
}

}  // namespace
}  // namespace qm
