/*
 * Sends one message on a socket, passing a descriptor beside it as SCM_RIGHTS ancillary data when
 * one is given, and retries whenever a signal interrupts the send.
 */
#include "imaging/decoder_channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qm::imaging::protocol {

bool SendWithDescriptor(int socket, const void* data, std::size_t size, int descriptor) {
    // Aligned and sized for exactly one int's control message.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof descriptor);
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a closed peer an error return rather than a SIGPIPE.
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

}  // namespace qm::imaging::protocol
