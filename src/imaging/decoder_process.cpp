/*
 * Starts a decoder helper and exchanges one request and one reply at a time with it over a
 * SOCK_SEQPACKET socket pair. Start launches the helper with /dev/null as its input and output,
 * its end of the socket at kChannelDescriptor, signals reset and an environment cut down to
 * sanitizer options. Ask sends a request, which may carry a descriptor, then Receive waits until
 * the clock limit for a single reply and checks its size, magic, status and payload memfd. Any
 * failure sets broken_, and every later Ask returns Unreachable without sending. The destructor
 * closes the socket, then kills and reaps the helper.
 */
#include "imaging/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/decoder_channel.h"

extern char** environ;

namespace qm::imaging {
namespace {

namespace p = protocol;

// The environment a helper starts with: none of ours (it holds paths), but
// the sanitizers' options of a build that uses them.
std::vector<std::string> HelperEnvironment() {
    std::vector<std::string> kept;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view entry(*variable);
        for (std::string_view name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS="})
            if (entry.starts_with(name)) kept.emplace_back(entry);
    }
    return kept;
}

// The pointers point into texts, so texts must outlive them and stay unchanged; the final null
// ends the list as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Closes every descriptor that came with a message but the one wanted.
int TakeDescriptors(msghdr& message) {
    int kept = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The count comes from the header's length, e.g. cmsg_len of CMSG_LEN(8) gives 8 / 4 = 2
        // descriptors.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // The first SCM_RIGHTS descriptor is kept and the rest are closed so none leaks; the
            // result is -1 when none came.
            if (kept < 0) {
                kept = fd;
            } else {
                ::close(fd);
            }
        }
    }
    return kept;
}

// A payload the program can map safely: a memfd of at least size bytes that
// can no longer shrink.
bool UsablePayload(int fd, std::uint64_t size) {
    struct stat info {};
    // Mapping size bytes of a file shorter than that would fault past its end.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) < size)
        return false;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // Without the shrink seal the helper could truncate the memfd while this process has it
    // mapped.
    return seals >= 0 && (seals & F_SEAL_SHRINK) != 0;
}

}  // namespace

void OwnedDescriptor::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::unique_ptr<DecoderProcess> DecoderProcess::Start(const std::string& program,
                                                      const DecoderSettings& settings) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    // These close both ends on every return; once the helper is started, theirs closes here, so
    // the helper's exit reads as end of file on ours.
    OwnedDescriptor ours(ends[0]);
    OwnedDescriptor theirs(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The dup2 copy has close-on-exec cleared, so only descriptors 0 to 2 and the channel reach
    // the helper.
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), p::kChannelDescriptor);
    // Nothing else this process has open reaches the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, p::kChannelDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask and default actions for every signal stop the helper from inheriting blocked
    // or ignored signals.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments{
        program, "--processor-seconds=" + std::to_string(settings.processorTimeLimit.count())};
    if (settings.testRequests) arguments.emplace_back(p::kTestRequestsArgument);
    std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns an error number rather than setting errno.
    if (spawned != 0) return nullptr;
    return std::unique_ptr<DecoderProcess>(new DecoderProcess(pid, std::move(ours), settings.clockTimeLimit));
}

DecoderProcess::~DecoderProcess() {
    socket_.Reset();
    ::kill(pid_, SIGKILL);
    // waitpid is retried after EINTR so the killed helper is always reaped.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool DecoderProcess::Send(const p::Request& request, int descriptor) {
    return p::SendWithDescriptor(socket_.Get(), &request, sizeof request, descriptor);
}

DecoderProcess::Outcome DecoderProcess::Receive(Answer& answer) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait; each poll is capped at 60 s and the remaining time is
    // worked out again, e.g. a limit of 90 s polls 60000 ms and then about 30000 ms.
    const Clock::time_point deadline = Clock::now() + clockLimit_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Outcome::Failed;  // overran its time
        pollfd wait{socket_.Get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        // EINTR and timeouts loop back to the deadline check.
        if (ready < 0 && errno != EINTR) return Outcome::Failed;
        if (ready > 0) break;
    }
    // The buffer has room for four descriptors; if more arrive, MSG_CTRUNC is set and the reply
    // fails.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    iovec part{&answer.reply, sizeof answer.reply};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // Poll has already reported the socket readable, so the read does not block.
        got = ::recvmsg(socket_.Get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    // Descriptors are taken even from a bad reply, so that Ask's Reset closes them.
    if (got > 0) answer.payload.Reset(TakeDescriptors(message));
    // Nothing (the helper died), or not one whole reply.
    if (got != static_cast<ssize_t>(sizeof answer.reply) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return Outcome::Failed;
    const p::Reply& reply = answer.reply;
    if (reply.magic != p::kReplyMagic) return Outcome::Failed;
    if (reply.status == p::ReplyStatus::NotDecodable)
        return reply.payloadSize == 0 && answer.payload.Get() < 0 ? Outcome::Answered : Outcome::Failed;
    if (reply.status != p::ReplyStatus::Decoded) return Outcome::Failed;
    if (reply.payloadSize == 0) return answer.payload.Get() < 0 ? Outcome::Answered : Outcome::Failed;
    return UsablePayload(answer.payload.Get(), reply.payloadSize) ? Outcome::Answered : Outcome::Failed;
}

DecoderProcess::Outcome DecoderProcess::Ask(const p::Request& request, int descriptor, Answer& answer) {
    // A helper that has broken is never asked again.
    if (broken_) return Outcome::Unreachable;
    if (!Send(request, descriptor)) {
        broken_ = true;
        return Outcome::Unreachable;
    }
    const Outcome outcome = Receive(answer);
    if (outcome != Outcome::Answered) {
        broken_ = true;
        answer.payload.Reset();
    }
    return outcome;
}

}  // namespace qm::imaging
