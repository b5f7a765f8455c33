#pragma once

// The decoder helpers of this process: one per thread that decodes at a
// time, started when first needed and reused for picture after picture. A
// helper that dies, overruns its time or breaks the protocol is ended and
// replaced; the picture it had counts as one that does not decode.
//
// The helper program is found, in this order: at the path the
// QUILLMOOR_DECODER environment variable names; beside the running program;
// in the libexec folder the package installs it to; in the build tree, for
// programs run from it.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/decoder_protocol.h"

namespace qm::imaging {

struct DecoderSettings {
    std::string helperPath;  // empty: found as above
    // Lets the helpers take the requests only tests send (decoder_protocol.h).
    bool testRequests = false;
    // What one picture may cost a helper: processor time (counted by the
    // helper's own limit) and time on the clock (counted here, for a helper
    // that waits instead of computing).
    std::chrono::seconds processorTimeLimit{120};
    std::chrono::milliseconds clockTimeLimit{300'000};
};

// The settings helpers are started with from now on; helpers that run
// already end once they are idle.
void ConfigureDecoders(const DecoderSettings& settings);
DecoderSettings CurrentDecoderSettings();

// Ends the idle helpers and waits for them, so that their resource usage is
// the process's children's; new requests start new ones.
void StopDecoders();

// How many helpers this process has started so far.
std::uint64_t DecodersStarted();

// Tests only (the helpers must take test requests): what a confined helper
// got when it tried to open /etc/passwd and path, make a file, a socket and a
// connection, run a program, fork and trace; nullopt when no helper answered.
std::optional<std::array<int, protocol::kProbeAttempts>> ProbeDecoderConfinement(const std::string& path);

// Where the helper program was found; empty when it was not.
std::string DecoderHelperPath();

}  // namespace qm::imaging
