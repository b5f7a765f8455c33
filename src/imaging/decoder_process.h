#pragma once

// One running decoder helper and the socket to it.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "imaging/decoder_pool.h"
#include "imaging/decoder_protocol.h"

namespace qm::imaging {

// A descriptor closed when it goes.
class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
    ~OwnedDescriptor() { Reset(); }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int Get() const { return fd_; }
    void Reset(int fd = -1);

private:
    int fd_;
};

class DecoderProcess {
public:
    // Starts the helper program with the settings; null when it cannot be
    // started.
    static std::unique_ptr<DecoderProcess> Start(const std::string& program, const DecoderSettings& settings);
    // Ends the helper (SIGKILL: it holds nothing worth a goodbye) and waits
    // for it.
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    enum class Outcome {
        Answered,     // a well-formed reply came
        Unreachable,  // the helper was gone before it took the request
        Failed,       // it died, overran its time or answered nonsense
    };
    struct Answer {
        protocol::Reply reply;
        // The memfd of the payload (reply.payloadSize bytes, sealed against
        // shrinking), when the reply has one.
        OwnedDescriptor payload;
    };
    // Sends request with descriptor (a picture; -1 for none) and waits for the
    // reply. Any outcome but Answered leaves the helper broken.
    Outcome Ask(const protocol::Request& request, int descriptor, Answer& answer);

    // Marks the helper as one not to use again (its answer made no sense).
    void Break() { broken_ = true; }
    bool Broken() const { return broken_; }
    std::uint64_t Generation() const { return generation_; }
    void SetGeneration(std::uint64_t generation) { generation_ = generation; }

private:
    DecoderProcess(pid_t pid, OwnedDescriptor socket, std::chrono::milliseconds clockLimit)
        : pid_(pid), socket_(std::move(socket)), clockLimit_(clockLimit) {}

    bool Send(const protocol::Request& request, int descriptor);
    Outcome Receive(Answer& answer);

    pid_t pid_;
    OwnedDescriptor socket_;
    std::chrono::milliseconds clockLimit_;
    bool broken_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace qm::imaging
