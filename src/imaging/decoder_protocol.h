#pragma once

// What the programs and the decoder helper (quillmoor-decoder) say to each
// other over the socket the helper is started with. Both ends come from the
// same build, so the messages are plain structs; every message is one
// datagram of a SOCK_SEQPACKET socket pair, and descriptors travel beside it
// (SCM_RIGHTS). The helper reads pictures only from the descriptor that comes
// with a request and answers through a memfd of its own making.

#include <cstdint>

namespace qm::imaging::protocol {

// The helper's end of the socket, as the helper sees it.
inline constexpr int kChannelDescriptor = 3;

// The helper's argument that lets it take the requests only tests send (see
// RequestKind::Probe and TestAction).
inline constexpr const char* kTestRequestsArgument = "--test-requests";

inline constexpr std::uint32_t kRequestMagic = 0x31524451;  // "QDR1"
inline constexpr std::uint32_t kReplyMagic = 0x31415144;    // "DQA1"

enum class RequestKind : std::uint32_t {
    // The picture is a regular file (or a sealed memfd), open for reading:
    // its dimensions as stored and its thumbnail JPEG; with largeSide, also
    // its large thumbnail and the date it was taken.
    Thumbnail = 1,
    // The picture is a whole file held in a memfd (sealed against shrinking
    // and growing): its upright dimensions and its RGBA pixels fitted within
    // maxWidth x maxHeight.
    Pixels = 2,
    // Tests only: the confined helper tries what it must not be able to do
    // and answers with what each attempt gave (ProbeResults).
    Probe = 100,
};

struct Request {
    std::uint32_t magic = kRequestMagic;
    RequestKind kind = RequestKind::Thumbnail;
    std::uint32_t maxWidth = 0;  // Pixels: the bound, 0 for none
    std::uint32_t maxHeight = 0;
    // Thumbnail: the long side of the large thumbnail wanted, 0 for none.
    std::uint32_t largeSide = 0;
    // The file name's extension, lower case (".tga"): only the fall-back for
    // formats without a signature. Zero-terminated.
    char extension[24] = {};
    // Probe: a path the helper tries to open (the vault, say). Zero-terminated.
    char probePath[512] = {};
};

enum class ReplyStatus : std::uint32_t {
    Decoded = 1,
    NotDecodable = 2,  // the picture is not one the helper can read
};

// What the probe's attempts gave: 0 when the call succeeded, else its errno.
enum ProbeAttempt {
    kOpenSystemFile,  // /etc/passwd, for reading
    kOpenGivenPath,   // Request::probePath, for reading
    kCreateFile,      // a new file in /tmp
    kUnixSocket,      // socket(AF_UNIX)
    kInternetSocket,  // socket(AF_INET) and a connection to 127.0.0.1
    kExec,            // /bin/sh
    kFork,            // a new process
    kTrace,           // ptrace of the parent
    kProbeAttempts
};

struct Reply {
    std::uint32_t magic = kReplyMagic;
    ReplyStatus status = ReplyStatus::NotDecodable;
    // Thumbnail: the picture's dimensions as stored. Pixels: the upright
    // picture's dimensions.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Pixels: the size of the RGBA pixels in the memfd that comes with the reply.
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    // The bytes in the memfd (the thumbnail JPEG, or the pixels); 0 when none
    // comes.
    std::uint64_t payloadSize = 0;
    // Pixels: 1 when only part of the picture decoded (a truncated or
    // damaged file); the rest is the decoder's filling.
    std::uint32_t partial = 0;
    // Thumbnail with largeSide: the large thumbnail's JPEG follows the
    // thumbnail's in the memfd, this many bytes of payloadSize (0: none);
    // dateTaken is EXIF's "YYYY:MM:DD HH:MM:SS", zero-terminated, or empty.
    std::uint64_t largeBytes = 0;
    char dateTaken[20] = {};
    std::int32_t probe[kProbeAttempts] = {};
};

// Tests only: a picture whose bytes start with kTestMarker and one of these
// words makes a helper started with kTestRequestsArgument misbehave, so that
// tests can see what the programs make of it.
inline constexpr char kTestMarker[] = "quillmoor-decoder-test:";
inline constexpr const char* kTestCrash = "segv";     // dies of SIGSEGV
inline constexpr const char* kTestKill = "kill";      // dies of SIGKILL
inline constexpr const char* kTestSpin = "spin";      // computes for ever
inline constexpr const char* kTestStall = "stall";    // waits for ever
inline constexpr const char* kTestGarble = "garble";  // answers nonsense

}  // namespace qm::imaging::protocol
