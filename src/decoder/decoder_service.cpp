/*
 * Runs the confined helper's request loop. Serve reads one fixed-size request and at most one
 * descriptor from the channel socket, sets a processor-time limit for that request, and dispatches
 * on its kind. It then sends one reply with at most one payload descriptor. Descriptor and Mapping
 * tie a file descriptor and a mapping to a scope, so every early return closes or unmaps what it
 * made. Answers go into memfds that are sealed against resizing before they are handed over, and a
 * pixel decode that fails is tried once more with damage tolerated.
 */
#include "decoder/decoder_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "decoder/confinement.h"
#include "decoder/decoding.h"
#include "decoder/picture_input.h"
#include "imaging/decoder_channel.h"
#include "imaging/decoder_protocol.h"

namespace qm::decoding {
namespace {

namespace p = imaging::protocol;

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller without closing it, and leaves this object empty.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the one already held first, so a second descriptor arriving in the same message
    // replaces the first without leaking it.
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A memory mapping undone when it goes.
class Mapping {
public:
    Mapping(int fd, std::size_t size, int protection) : size_(size) {
        // A zero size maps nothing and leaves Data null, which callers treat as a failure.
        if (size == 0) return;
        // Populated at once, rather than page by page as it is written.
        void* at = ::mmap(nullptr, size, protection, MAP_SHARED | MAP_POPULATE, fd, 0);
        // On failure data_ stays null, so the destructor has nothing to undo.
        if (at != MAP_FAILED) data_ = static_cast<std::uint8_t*>(at);
    }
    ~Mapping() {
        if (data_) ::munmap(data_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    std::uint8_t* Data() const { return data_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

// One request and the descriptor that came with it; false at the end of the
// conversation, or when what came is no request.
enum class Received {
    Request,
    End,
    Nonsense
};
Received Receive(p::Request& request, Descriptor& descriptor) {
    // Room for exactly one int descriptor; more arrive truncated and set MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec part{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // MSG_CMSG_CLOEXEC marks a received descriptor close-on-exec; interrupted calls are
        // retried.
        got = ::recvmsg(p::kChannelDescriptor, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // Zero bytes means the other end closed; any other error (got < 0) fails the size check below
    // and counts as Nonsense.
    if (got == 0) return Received::End;
    // A descriptor is adopted even when the message is then judged Nonsense, so the caller's
    // Descriptor still closes it.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            descriptor.Reset(fd);
        }
    }
    if (got != static_cast<ssize_t>(sizeof request) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        request.magic != p::kRequestMagic)
        return Received::Nonsense;
    // Forces termination, so string_view and open never read past these fixed buffers.
    request.extension[sizeof request.extension - 1] = '\0';
    request.probePath[sizeof request.probePath - 1] = '\0';
    return Received::Request;
}

bool Send(const p::Reply& reply, int payload) {
    return p::SendWithDescriptor(p::kChannelDescriptor, &reply, sizeof reply, payload);
}

// A memfd of size bytes, for an answer; -1 when none can be made.
int NewPayload(std::size_t size) {
    // MFD_ALLOW_SEALING is required for Seal to add seals later.
    const int fd = ::memfd_create("quillmoor-decoded", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Its size can no longer change: the program maps it safely.
bool Seal(int fd) {
    // F_SEAL_SEAL stops any further seal from being added afterwards.
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

bool WriteAt(int fd, const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // pwrite may write less than asked, so this loops; a zero or negative result, EINTR
        // included, is a failure rather than a retry.
        const ssize_t n =
            ::pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(at + written));
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void AnswerThumbnail(const PictureInput& input, const p::Request& request, p::Reply& reply,
                     Descriptor& payload) {
    // The payload holds the JPEG at offset 0 with the large thumbnail right after it; largeBytes
    // lets the reader split them. For example, a 12000-byte JPEG and an 80000-byte large thumbnail
    // give a 92000-byte payload, with the large one starting at byte 12000.
    Thumbnail thumbnail = MakeThumbnail(input, request.largeSide);
    if (thumbnail.jpeg.empty()) return;
    const std::size_t size = thumbnail.jpeg.size() + thumbnail.large.size();
    Descriptor fd(NewPayload(size));
    if (fd.Get() < 0) return;
    if (!WriteAt(fd.Get(), thumbnail.jpeg, 0) || !WriteAt(fd.Get(), thumbnail.large, thumbnail.jpeg.size()))
        return;
    if (!Seal(fd.Get())) return;
    // Reply fields are set only once every step has succeeded, so an early return leaves them as
    // they came in.
    reply.status = p::ReplyStatus::Decoded;
    reply.width = thumbnail.pictureWidth;
    reply.height = thumbnail.pictureHeight;
    reply.payloadSize = size;
    reply.largeBytes = thumbnail.large.size();
    // Copies at most sizeof - 1 characters, so the last byte of dateTaken is never written here.
    thumbnail.dateTaken.copy(reply.dateTaken, sizeof reply.dateTaken - 1);
    // Ownership passes to the caller's payload only at the very end, so failed attempts close
    // their memfd.
    payload.Reset(fd.Release());
}

// The picture's pixels into a memfd; false when it does not decode under
// that tolerance.
bool AnswerPixels(const PictureInput& input, const p::Request& request, bool tolerateDamage, p::Reply& reply,
                  Descriptor& payload) {
    std::optional<ViewerPixels> decoded =
        DecodeForViewer(input, request.maxWidth, request.maxHeight, tolerateDamage);
    if (!decoded) return false;
    VipsImage* rgba = decoded->rgba.get();
    // The whole image's bytes: 1920 x 1080 RGBA at 8 bits is 1920 * 1080 * 4 = 8294400.
    const std::size_t size = VIPS_IMAGE_SIZEOF_IMAGE(rgba);
    Descriptor fd(NewPayload(size));
    if (fd.Get() < 0) return false;
    {
        // The pixels are decoded straight into the memory the program reads.
        Mapping memory(fd.Get(), size, PROT_READ | PROT_WRITE);
        // The block ends before sealing, so the mapping is undone before the memfd is handed over.
        if (!memory.Data() || !WritePixels(rgba, memory.Data(), size)) return false;
    }
    if (!Seal(fd.Get())) return false;
    reply.status = p::ReplyStatus::Decoded;
    reply.width = decoded->upright.width;
    reply.height = decoded->upright.height;
    // The pixel size can be smaller than the upright size when the picture is fitted within
    // maxWidth x maxHeight.
    reply.pixelWidth = static_cast<std::uint32_t>(rgba->Xsize);
    reply.pixelHeight = static_cast<std::uint32_t>(rgba->Ysize);
    reply.payloadSize = size;
    reply.partial = tolerateDamage ? 1 : 0;
    payload.Reset(fd.Release());
    return true;
}

// A truncated or damaged file shows what decodes of it, as other viewers do.
void AnswerPixels(const PictureInput& input, const p::Request& request, p::Reply& reply,
                  Descriptor& payload) {
    // The strict attempt sets nothing on failure, so the tolerant attempt starts from an untouched
    // reply and payload.
    if (!AnswerPixels(input, request, false, reply, payload))
        AnswerPixels(input, request, true, reply, payload);
}

int Outcome(long result) {
    // Reads errno, so it must be called straight after the call whose result it gets.
    return result < 0 ? errno : 0;
}

// What the helper must not be able to do, tried.
void Probe(const p::Request& request, p::Reply& reply) {
    // Each probe records 0 when the call was allowed and its errno otherwise; calls the filter
    // denies give EPERM.
    const auto tryOpen = [](const char* path, int flags) {
        const int fd = ::open(path, flags, 0600);
        const int outcome = Outcome(fd);
        if (fd >= 0) ::close(fd);
        return outcome;
    };
    reply.probe[p::kOpenSystemFile] = tryOpen("/etc/passwd", O_RDONLY | O_CLOEXEC);
    reply.probe[p::kOpenGivenPath] = tryOpen(request.probePath, O_RDONLY | O_CLOEXEC);
    reply.probe[p::kCreateFile] =
        tryOpen("/tmp/quillmoor-decoder-probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        reply.probe[p::kUnixSocket] = Outcome(fd);
        if (fd >= 0) ::close(fd);
    }
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int outcome = Outcome(fd);
        if (fd >= 0) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(9);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A refused connection still means the call was allowed.
            const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            outcome = connected == 0 || errno == ECONNREFUSED ? 0 : errno;
            ::close(fd);
        }
        reply.probe[p::kInternetSocket] = outcome;
    }
    {
        char shell[] = "/bin/sh";
        char option[] = "-c";
        char command[] = "exit 0";
        char* arguments[] = {shell, option, command, nullptr};
        char* environment[] = {nullptr};
        // execve returns only when it fails.
        reply.probe[p::kExec] = Outcome(::execve(shell, arguments, environment));
    }
    {
        const pid_t child = ::fork();
        // The child, if one is made, leaves at once; the parent waits so no zombie remains.
        if (child == 0) ::_exit(0);
        reply.probe[p::kFork] = Outcome(child);
        if (child > 0) ::waitpid(child, nullptr, 0);
    }
    reply.probe[p::kTrace] = Outcome(::ptrace(PTRACE_ATTACH, ::getppid(), nullptr, nullptr));
    // Marks the reply answered, so the program reads the probe results.
    reply.status = p::ReplyStatus::Decoded;
}

// Tests only: a picture that asks the helper to misbehave. False when the
// bytes ask nothing; true when the answer is to be nonsense.
bool Misbehave(std::span<const std::uint8_t> head) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (!text.starts_with(p::kTestMarker)) return false;
    const std::string_view action = text.substr(sizeof p::kTestMarker - 1);
    if (action.starts_with(p::kTestCrash)) {
        // Restores the default action, so the raised signal ends the process as a crash would,
        // whatever handler was installed.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (action.starts_with(p::kTestKill)) std::raise(SIGKILL);
    if (action.starts_with(p::kTestSpin)) {
        // volatile keeps the endless loop from being optimised away.
        volatile std::uint64_t turns = 0;
        for (;;) turns = turns + 1;
    }
    if (action.starts_with(p::kTestStall)) {
        for (;;) ::pause();
    }
    return action.starts_with(p::kTestGarble);
}

}  // namespace

int Serve(const ServiceOptions& options) {
    for (;;) {
        p::Request request;
        Descriptor picture;
        const Received received = Receive(request, picture);
        if (received == Received::End) return 0;
        if (received == Received::Nonsense) return 1;
        // Each request's limit counts from the processor time used so far, not from zero.
        LimitProcessorTime(options.processorSeconds);

        p::Reply reply;
        // New for each request; the picture and payload descriptors close at the end of the
        // iteration, after the send.
        Descriptor payload;
        const std::string_view extension(request.extension);
        switch (request.kind) {
            case p::RequestKind::Thumbnail: {
                std::optional<PictureInput> input = PictureInput::FromDescriptor(picture.Get(), extension);
                if (!input) break;
                if (options.testRequests && Misbehave(input->Head()))
                    reply.magic = 0;
                else
                    AnswerThumbnail(*input, request, reply, payload);
                break;
            }
            case p::RequestKind::Pixels: {
                struct stat info {};
                // A Pixels request needs a descriptor to a non-empty file, since the whole file is
                // mapped.
                if (picture.Get() < 0 || ::fstat(picture.Get(), &info) != 0 || info.st_size <= 0) break;
                const auto size = static_cast<std::size_t>(info.st_size);
                const Mapping bytes(picture.Get(), size, PROT_READ);
                if (!bytes.Data()) break;
                const PictureInput input = PictureInput::FromMemory(bytes.Data(), size, extension);
                if (options.testRequests && Misbehave(input.Head()))
                    reply.magic = 0;
                else
                    AnswerPixels(input, request, reply, payload);
                break;
            }
            case p::RequestKind::Probe:
                // Without testRequests, a Probe gets the untouched reply.
                if (options.testRequests) Probe(request, reply);
                break;
            default: return 1;
        }
        // A reply goes out for every handled request, failed ones included; only a failed send
        // ends the loop.
        if (!Send(reply, payload.Get())) return 1;
    }
}

}  // namespace qm::decoding
