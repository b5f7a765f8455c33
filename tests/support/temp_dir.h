#pragma once

// The one scratch folder of the tests and the benchmarks. A header of its
// own, so that a benchmark takes it without the tests' library.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qm::test {

// A fresh folder below the system's temporary folder ($TMPDIR, else /tmp),
// named prefix-XXXXXX, removed with all it holds when the object goes (links
// in it are removed, never followed).
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qm-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // A path in the folder: dir / "name" or dir / "sub/name".
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted, hidden ones included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

}  // namespace qm::test
