#pragma once

// A vault with a password and a few pictures whose plaintexts the tests
// know byte for byte, for the tests of the verifier, the session and the
// change of password.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "vault/layout.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

namespace qm::test {

inline std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The key of a password: its verifier text under the default phrase.
inline std::string KeyOfPassword(const std::string& password) {
    return GetEncryptedText(password, kDefaultVerifierPhrase);
}

// A picture's files and what they must decrypt to. An absent file has no
// plaintext (record-only pictures exist: a thumbnail lost to damage).
struct KnownPicture {
    std::string thumbnailPath;
    std::string recordPath;
    bool hasThumbnail = true;
    std::vector<std::uint8_t> thumbnail;
    std::vector<std::uint8_t> record;
};

inline std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// What a thumbnail holds: a JPEG's start and end markers around noise.
inline std::vector<std::uint8_t> FakeJpeg(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes = Noise(size, seed);
    bytes[0] = 0xFF, bytes[1] = 0xD8, bytes[2] = 0xFF, bytes[3] = 0xE0;
    bytes[size - 2] = 0xFF, bytes[size - 1] = 0xD9;
    return bytes;
}

inline std::vector<std::uint8_t> RecordPlaintext(const std::string& source,
                                                 const std::vector<std::uint8_t>& picture) {
    ImageHeader header;
    header.sourcePath = source;
    header.sourceSize = static_cast<std::uint32_t>(picture.size());
    const auto bytes = EncodeImageHeader(header);
    std::vector<std::uint8_t> plain(bytes.size() + picture.size());
    std::copy(bytes.begin(), bytes.end(), plain.begin());
    std::copy(picture.begin(), picture.end(), plain.begin() + static_cast<std::ptrdiff_t>(bytes.size()));
    return plain;
}

inline void EncryptTo(const std::string& path, const std::vector<std::uint8_t>& plain, std::string_view key) {
    fs::create_directories(fs::path(path).parent_path());
    MemoryStream source(plain);
    Container(key).EncryptStreamToFile(source, path);
}

// Writes four pictures under key into the vault of dataDir: two whole ones
// (one of them in a subfolder), one with an empty thumbnail (a file that
// was no picture), and one whose thumbnail is missing.
inline std::vector<KnownPicture> WriteKnownPictures(const std::string& dataDir, const std::string& key) {
    const std::string root = VaultRootPath(dataDir);
    struct Shape {
        std::string folder;
        std::string stem;
        std::size_t thumbnail;  // 0: empty; SIZE_MAX: none
        std::size_t picture;
    };
    const Shape shapes[] = {{root, "1001", 600, 20000},
                            {root + "/Trips", "1002", 1003, 9001},
                            {root + "/Trips", "1003", 0, 5},
                            {root + "/Trips/Deeper", "1004", SIZE_MAX, 100}};
    std::vector<KnownPicture> pictures;
    std::uint32_t seed = 1;
    for (const Shape& shape : shapes) {
        KnownPicture picture;
        picture.thumbnailPath = shape.folder + "/" + shape.stem + ".tmb";
        picture.recordPath = shape.folder + "/" + shape.stem + ".dat";
        picture.hasThumbnail = shape.thumbnail != SIZE_MAX;
        if (shape.thumbnail > 0 && picture.hasThumbnail)
            picture.thumbnail = FakeJpeg(shape.thumbnail, ++seed);
        picture.record = RecordPlaintext("/home/ann/" + shape.stem + ".jpg", Noise(shape.picture, ++seed));
        if (picture.hasThumbnail) EncryptTo(picture.thumbnailPath, picture.thumbnail, key);
        EncryptTo(picture.recordPath, picture.record, key);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// A classic vault in dataDir, as older versions made it: its pictures keyed
// with the password's verifier text, whose hash the verifier file holds
// (cheap), and the four pictures above.
inline std::vector<KnownPicture> MakeVaultWithPictures(const std::string& dataDir,
                                                       const std::string& password) {
    PrepareDataDir(dataDir);
    PasswordVerifier(dataDir, kDefaultVerifierPhrase)
        .Store(KeyOfPassword(password), false, kCheapestVerifierHashCost);
    return WriteKnownPictures(dataDir, KeyOfPassword(password));
}

// A strong vault in dataDir, made by the initial configuration with
// password, and the four pictures keyed as it keys them: with the verifier
// text of its recovery key.
struct StrongVault {
    std::string recoveryKey;
    std::vector<KnownPicture> pictures;
};

inline StrongVault MakeStrongVaultWithPictures(const std::string& dataDir, const std::string& password) {
    StrongVault vault;
    {
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        vault.recoveryKey = session.ChoosePassword(password);
    }
    vault.pictures = WriteKnownPictures(dataDir, KeyOfPassword(vault.recoveryKey));
    return vault;
}

inline bool DecryptsTo(const std::string& path, const std::string& key,
                       const std::vector<std::uint8_t>& plain) {
    return Decrypted(path, key) == plain;
}

// Every file of every picture decrypts under key to what it held.
inline void ExpectAllUnder(const std::vector<KnownPicture>& pictures, const std::string& key) {
    for (const KnownPicture& picture : pictures) {
        if (picture.hasThumbnail) {
            EXPECT_TRUE(DecryptsTo(picture.thumbnailPath, key, picture.thumbnail)) << picture.thumbnailPath;
        }
        EXPECT_TRUE(DecryptsTo(picture.recordPath, key, picture.record)) << picture.recordPath;
    }
}

// Every file lies where the vault lists it, and no other file is in the
// vault's folders (no leftover of a cut-off write).
inline std::vector<std::string> StrayFiles(const std::string& dataDir,
                                           const std::vector<KnownPicture>& pictures) {
    std::set<std::string> expected;
    for (const KnownPicture& picture : pictures) {
        if (picture.hasThumbnail) expected.insert(picture.thumbnailPath);
        expected.insert(picture.recordPath);
    }
    std::vector<std::string> stray;
    for (const auto& entry : fs::recursive_directory_iterator(VaultRootPath(dataDir))) {
        if (entry.is_regular_file() && !expected.contains(entry.path().string()))
            stray.push_back(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(dataDir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".part") || name == "quillmoor.password-change" || name == "quillmoor.rekey" ||
            name == "quillmoor.journal")
            stray.push_back(entry.path());
    }
    return stray;
}

}  // namespace qm::test
