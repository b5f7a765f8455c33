#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder, sorted, hidden ones included.
    std::vector<std::string> Names() const;

private:
    std::string path_;
};

// Deterministic bytes that differ per seed.
Bytes PatternBytes(std::size_t count, std::uint32_t seed);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes Hex(const std::string& hex);
// Open file descriptors of this process.
int OpenFileCount();

}  // namespace qm::test
