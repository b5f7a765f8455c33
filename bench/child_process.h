#pragma once

// Runs a program as a child process and reports what it cost: wall time and
// peak resident set size, the figures /usr/bin/time -v gives.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qm::bench {

struct ChildCost {
    bool ok = false;     // ran and exited with status 0
    double seconds = 0;  // wall time from fork to exit
    double peakMiB = 0;  // the child's peak resident set size
};

// argv[0] is looked up in PATH. The child's output goes where ours goes,
// unless quiet, when it is thrown away.
inline ChildCost RunChild(const std::vector<std::string>& argv, bool quiet = true) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::fflush(nullptr);  // or the child would print our buffered output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        if (quiet) {
            if (FILE* sink = std::freopen("/dev/null", "w", stdout)) (void)sink;
            if (FILE* sink = std::freopen("/dev/null", "w", stderr)) (void)sink;
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return {};
    ChildCost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

}  // namespace qm::bench
