#pragma once

// Runs a program as a child process and reports what it cost: wall time and
// peak resident set size, the figures /usr/bin/time -v gives.

#include <fcntl.h>
#include <sched.h>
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

// How a child runs beyond its arguments.
struct ChildSetup {
    bool quiet = true;      // its output is thrown away (else it goes where ours goes)
    std::string stdinPath;  // read as its standard input (empty: ours)
    int onlyCpu = -1;       // pinned to this one processor (-1: any)
};

// argv[0] is looked up in PATH.
inline ChildCost RunChild(const std::vector<std::string>& argv, const ChildSetup& setup) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::fflush(nullptr);  // or the child would print our buffered output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        if (setup.quiet) {
            if (FILE* sink = std::freopen("/dev/null", "w", stdout)) (void)sink;
            if (FILE* sink = std::freopen("/dev/null", "w", stderr)) (void)sink;
        }
        if (!setup.stdinPath.empty()) {
            const int fd = ::open(setup.stdinPath.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, 0) < 0) _exit(126);
            ::close(fd);
        }
        if (setup.onlyCpu >= 0) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            CPU_SET(setup.onlyCpu, &cpus);
            if (::sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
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

// The child's output goes where ours goes, unless quiet, when it is thrown away.
inline ChildCost RunChild(const std::vector<std::string>& argv, bool quiet = true) {
    ChildSetup setup;
    setup.quiet = quiet;
    return RunChild(argv, setup);
}

}  // namespace qm::bench
