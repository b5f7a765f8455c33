// quillmoor-decoder: decodes pictures for the program that started it, and
// nothing else. It loads its libraries, confines itself (confinement.h) and
// then answers requests on descriptor 3 (imaging/decoder_protocol.h). It is
// given no path, no key and no password; it sees a picture only through the
// descriptor that comes with a request.
//
//   quillmoor-decoder [--processor-seconds=N] [--test-requests]

#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decoder/confinement.h"
#include "decoder/decoder_service.h"
#include "decoder/decoding.h"
#include "decoder/library_setup.h"
#include "imaging/decoder_protocol.h"
#include "platform/allocator.h"

namespace {

namespace p = qm::imaging::protocol;

bool IsSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// Test builds with ThreadSanitizer. The helper does not get the caller's
// environment, so its options are set here: its threads are libvips's,
// which is not built with ThreadSanitizer, so only calls from code built
// with it are checked, and a race found there ends the helper as a crash
// would, which the tests see.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1 halt_on_error=1 report_thread_leaks=0";
}
#endif

int main(int argc, char** argv) {
    qm::decoding::ServiceOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        constexpr std::string_view kSeconds = "--processor-seconds=";
        if (argument == p::kTestRequestsArgument) {
            options.testRequests = true;
        } else if (argument.starts_with(kSeconds)) {
            options.processorSeconds =
                static_cast<unsigned>(std::strtoul(argv[i] + kSeconds.size(), nullptr, 10));
        } else {
            std::fprintf(stderr, "quillmoor-decoder: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!IsSocket(p::kChannelDescriptor)) {
        std::fprintf(stderr, "quillmoor-decoder: only the programs of Quillmoor start this helper\n");
        return 2;
    }
    // Nothing the starting program had open stays open here.
    ::close_range(p::kChannelDescriptor + 1, UINT_MAX, 0);
    // The program may be gone before an answer is sent: that ends the
    // conversation, not with a signal.
    std::signal(SIGPIPE, SIG_IGN);

    qm::platform::TuneAllocatorForPictures();
    qm::decoding::Initialize();
    if (!qm::decoding::LibrariesReady()) return 3;
    const qm::decoding::ConfinementOutcome confined =
        qm::decoding::EnterConfinement(qm::decoding::DefaultAddressSpace());
    // Never decode unconfined.
    if (!confined.filtered) {
        std::fprintf(stderr, "quillmoor-decoder: the system call filter could not be installed\n");
        return 3;
    }
    const int status = qm::decoding::Serve(options);
    // Straight out: nothing that libraries registered to run at exit has
    // anything left to do.
    ::_exit(status);
}
