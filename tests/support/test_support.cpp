/*
 * Helpers the tests share for bytes and files: seeded pseudo-random content, whole-file reads and
 * writes that throw std::runtime_error naming the path, hex text turned into bytes, and a count of
 * this process's open descriptors.
 */
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <stdlib.h>

namespace qm::test {

namespace fs = std::filesystem;

Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
    // Each draw is cut to its low byte, and one seed always gives the same sequence.
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    return bytes;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes Hex(const std::string& hex) {
    Bytes bytes;
    // Two digits at a time; an odd trailing digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

int OpenFileCount() {
    int count = 0;
    // One entry per open descriptor, the one this iteration holds open included.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace qm::test
