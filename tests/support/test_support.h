#pragma once

#include "temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

using Bytes = std::vector<std::uint8_t>;

// Deterministic bytes that differ per seed.
Bytes PatternBytes(std::size_t count, std::uint32_t seed);
Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes Hex(const std::string& hex);
// Open file descriptors of this process.
int OpenFileCount();

}  // namespace qm::test
