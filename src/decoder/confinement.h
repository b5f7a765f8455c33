#pragma once

// What the decoder helper gives up before it reads its first picture, once
// its libraries are loaded: new privileges, the file system (Landlock, where
// the kernel has it), every system call that decoding does not use
// (seccomp), core dumps, and memory beyond a budget. It keeps the
// descriptors it holds and those it is handed, threads, and memory.

#include <cstdint>

namespace qm::decoding {

struct ConfinementOutcome {
    bool filtered = false;          // the system call filter is in force
    bool fileSystemDenied = false;  // Landlock took the file system too
};

// addressSpace: the most memory the process may map, in bytes. Nothing may
// be decoded unless filtered comes back true.
ConfinementOutcome EnterConfinement(std::uint64_t addressSpace);

// The address space a helper may have on this machine: half its memory, at
// least 2 GiB.
std::uint64_t DefaultAddressSpace();

// The processor time the next request may use, in seconds, on top of what
// the process has used so far; past it the process is ended (SIGXCPU).
void LimitProcessorTime(unsigned seconds);

}  // namespace qm::decoding
