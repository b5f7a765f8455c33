#pragma once

#include <cstddef>

namespace qm::imaging::protocol {

// Sends size bytes as one message on socket (a SOCK_SEQPACKET end), with
// descriptor beside it when it is not negative (SCM_RIGHTS). True when the
// whole message went. Used by both ends of the decoder helper's socket.
bool SendWithDescriptor(int socket, const void* data, std::size_t size, int descriptor);

}  // namespace qm::imaging::protocol
