#include "decoder/confinement.h"

#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "imaging/decoder_protocol.h"
#include "platform/locked_memory.h"

namespace qm::decoding {
namespace {

// The system calls decoding makes on what the process holds already: memory,
// threads and their synchronisation, time, signals to itself, and reading
// and writing descriptors it has (a picture, a memfd, its socket). Opening
// anything by name, sockets, running programs, new processes and tracing
// are not among them.
constexpr const char* kAllowed[] = {
    "read",
    "write",
    "readv",
    "writev",
    "pread64",
    "pwrite64",
    "preadv",
    "preadv2",
    "lseek",
    "close",
    "fstat",
    "newfstatat",
    "statx",
    "fcntl",
    "dup",
    "ftruncate",
    "memfd_create",
    "mmap",
    "munmap",
    "mremap",
    "mprotect",
    "madvise",
    "brk",
    "futex",
    "set_robust_list",
    "get_robust_list",
    "rseq",
    "sched_yield",
    "sched_getaffinity",
    "getpid",
    "gettid",
    "getuid",
    "geteuid",
    "getgid",
    "getegid",
    "rt_sigaction",
    "rt_sigprocmask",
    "rt_sigreturn",
    "sigaltstack",
    "restart_syscall",
    "clock_gettime",
    "clock_getres",
    "gettimeofday",
    "time",
    "clock_nanosleep",
    "nanosleep",
    "getrusage",
    "getrlimit",
    "getrandom",
    "sysinfo",
    "uname",
    "eventfd2",
    "times",
    "exit",
    "exit_group",
};

int Syscall(const char* name) {
    return seccomp_syscall_resolve_name(name);
}

// Adds rule; a system call this architecture does not have is left out.
bool Add(scmp_filter_ctx filter, std::uint32_t action, const char* name,
         std::initializer_list<scmp_arg_cmp> conditions = {}) {
    const int number = Syscall(name);
    if (number == __NR_SCMP_ERROR) return true;
    return seccomp_rule_add_array(filter, action, number, static_cast<unsigned>(conditions.size()),
                                  conditions.begin()) == 0;
}

bool InstallFilter() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return false;
    // Threads that libraries started already get the filter too.
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    for (const char* name : kAllowed) ok = ok && Add(filter, SCMP_ACT_ALLOW, name);
    // Threads, never processes: glibc falls back from clone3, whose flags a
    // filter cannot see, to clone.
    ok =
        ok && Add(filter, SCMP_ACT_ALLOW, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    ok = ok && Add(filter, SCMP_ACT_ERRNO(ENOSYS), "clone3");
    // Limits and names of this process only; signals to itself only.
    ok = ok && Add(filter, SCMP_ACT_ALLOW, "prlimit64", {SCMP_A0(SCMP_CMP_EQ, 0)});
    ok = ok && Add(filter, SCMP_ACT_ALLOW, "setrlimit");
    ok = ok && Add(filter, SCMP_ACT_ALLOW, "prctl", {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    ok = ok && Add(filter, SCMP_ACT_ALLOW, "prctl", {SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)});
    ok = ok &&
         Add(filter, SCMP_ACT_ALLOW, "tgkill", {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(::getpid()))});
    // Messages on the socket the helper was started with, and nowhere else.
    for (const char* name : {"sendmsg", "recvmsg"}) {
        ok = ok &&
             Add(filter, SCMP_ACT_ALLOW, name,
                 {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(imaging::protocol::kChannelDescriptor))});
    }
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

// Every access to the file system that this kernel's Landlock knows of,
// with no exception: the helper needs no file by name.
bool DenyFileSystem() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    std::uint64_t access = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // the first version's rights
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) access |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) access |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
    struct {
        std::uint64_t handledAccessFs;
    } attributes{access};
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0) return false;
    const bool restricted = ::syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
    ::close(static_cast<int>(ruleset));
    return restricted;
}

}  // namespace

std::uint64_t DefaultAddressSpace() {
    constexpr std::uint64_t kAtLeast = std::uint64_t{2} << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kAtLeast;
    return std::max(kAtLeast, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
}

ConfinementOutcome EnterConfinement(std::uint64_t addressSpace) {
    ConfinementOutcome outcome;
    platform::ForbidCoreDumps();
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return outcome;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's shadow memory spans terabytes of address space, which
    // no limit of a picture's size leaves room for: sanitizer builds, which
    // are test builds, decode without it.
    static_cast<void>(addressSpace);
#else
    const struct rlimit memory { addressSpace, addressSpace };
    if (::setrlimit(RLIMIT_AS, &memory) != 0) return outcome;
#endif
    outcome.fileSystemDenied = DenyFileSystem();
    outcome.filtered = InstallFilter();
    return outcome;
}

void LimitProcessorTime(unsigned seconds) {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    limit.rlim_cur =
        limit.rlim_max == RLIM_INFINITY ? used + seconds : std::min(used + seconds, limit.rlim_max);
    ::setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace qm::decoding
