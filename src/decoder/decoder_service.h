#pragma once

// The decoder helper's work once it is confined: requests in, answers out,
// on the socket it was started with (imaging/decoder_protocol.h).

namespace qm::decoding {

struct ServiceOptions {
    unsigned processorSeconds = 120;  // what one request may use
    bool testRequests = false;        // the requests only tests send are taken
};

// Answers requests until the other end closes the socket (0) or breaks the
// protocol (not 0).
int Serve(const ServiceOptions& options);

}  // namespace qm::decoding
