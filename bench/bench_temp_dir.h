/*
 * Makes a uniquely named folder under the system temporary directory and removes it, contents
 * included, when destroyed; copying is deleted so no second object removes it.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::bench {

// A private folder for one benchmark run, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* prefix = "qm-bench") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        // mkdtemp rewrites the XXXXXX in place, hence the writable copy; if it fails, the process
        // exits with status 2.
        if (!::mkdtemp(pattern.data())) std::exit(2);
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace qm::bench
