#include "imaging/decoder_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "imaging/decoder_location.h"
#include "imaging/decoder_process.h"
#include "imaging/picture_requests.h"

namespace qm::imaging {
namespace {

// More threads than this decoding at once wait for a helper: the import's
// workers, the viewer's two and a check all fit.
constexpr std::size_t kMaxHelpers = 8;

class DecoderPool {
public:
    std::optional<DecoderProcess::Answer> Ask(const protocol::Request& request, int descriptor,
                                              const AnswerCheck& check) {
        // A helper found gone before it took the request is no fault of the
        // picture's: a fresh one tries once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<DecoderProcess> helper = Acquire();
            if (!helper) return std::nullopt;
            DecoderProcess::Answer answer;
            const DecoderProcess::Outcome outcome = helper->Ask(request, descriptor, answer);
            if (outcome == DecoderProcess::Outcome::Answered && check && !check(answer)) helper->Break();
            const bool answered = outcome == DecoderProcess::Outcome::Answered && !helper->Broken();
            Release(std::move(helper));
            if (answered) return answer;
            if (outcome != DecoderProcess::Outcome::Unreachable) return std::nullopt;
        }
        return std::nullopt;
    }

    // Starts helpers until there are count, without waiting for them: they
    // load their libraries while the program goes on.
    void Prepare(std::size_t count) {
        std::unique_lock lock(mutex_);
        while (busy_ + idle_.size() < std::min(count, kMaxHelpers)) {
            ++busy_;
            lock.unlock();
            Release(StartHelper());
            lock.lock();
        }
    }

    void Configure(const DecoderSettings& settings) {
        std::vector<std::unique_ptr<DecoderProcess>> ending;
        {
            std::lock_guard lock(mutex_);
            settings_ = settings;
            ++generation_;
            ending.swap(idle_);
        }
        changed_.notify_all();
    }

    DecoderSettings Settings() {
        std::lock_guard lock(mutex_);
        return settings_;
    }

    void Stop() {
        std::vector<std::unique_ptr<DecoderProcess>> ending;
        {
            std::lock_guard lock(mutex_);
            ending.swap(idle_);
        }
        changed_.notify_all();
    }

    std::uint64_t Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::unique_ptr<DecoderProcess> Acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !idle_.empty() || busy_ + idle_.size() < kMaxHelpers; });
        ++busy_;
        if (!idle_.empty()) {
            std::unique_ptr<DecoderProcess> helper = std::move(idle_.back());
            idle_.pop_back();
            return helper;
        }
        lock.unlock();
        std::unique_ptr<DecoderProcess> helper = StartHelper();
        if (!helper) {
            lock.lock();
            --busy_;
            lock.unlock();
            changed_.notify_one();
        }
        return helper;
    }

    // Counted as busy by the caller.
    std::unique_ptr<DecoderProcess> StartHelper() {
        DecoderSettings settings;
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            settings = settings_;
            generation = generation_;
        }
        const std::string program = settings.helperPath.empty() ? FindDecoderHelper() : settings.helperPath;
        if (program.empty()) return nullptr;
        std::unique_ptr<DecoderProcess> helper = DecoderProcess::Start(program, settings);
        if (helper) {
            helper->SetGeneration(generation);
            std::lock_guard lock(mutex_);
            ++started_;
        }
        return helper;
    }

    // Puts a helper back for the next request, or ends it (outside the lock:
    // ending waits for the process).
    void Release(std::unique_ptr<DecoderProcess> helper) {
        std::unique_ptr<DecoderProcess> ending;
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (helper && !helper->Broken() && helper->Generation() == generation_) {
                idle_.push_back(std::move(helper));
            } else {
                ending = std::move(helper);
            }
        }
        changed_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<DecoderProcess>> idle_;  // guarded by mutex_, as is what follows
    std::size_t busy_ = 0;
    DecoderSettings settings_;
    std::uint64_t generation_ = 0;
    std::uint64_t started_ = 0;
};

// Made once and never destroyed: helpers see their socket close when the
// process ends, and end too; nothing waits on them at exit.
DecoderPool& Pool() {
    static DecoderPool* pool = new DecoderPool;
    return *pool;
}

}  // namespace

std::optional<DecoderProcess::Answer> AskDecoder(const protocol::Request& request, int descriptor,
                                                 const AnswerCheck& check) {
    return Pool().Ask(request, descriptor, check);
}

void Initialize() {
    // As many as the import decodes at once, one per processor.
    cpu_set_t processors;
    CPU_ZERO(&processors);
    const std::size_t count =
        ::sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 2;
    Pool().Prepare(std::clamp<std::size_t>(count, 1, 4));
}

void ConfigureDecoders(const DecoderSettings& settings) {
    Pool().Configure(settings);
}

DecoderSettings CurrentDecoderSettings() {
    return Pool().Settings();
}

void StopDecoders() {
    Pool().Stop();
}

std::uint64_t DecodersStarted() {
    return Pool().Started();
}

std::string DecoderHelperPath() {
    const DecoderSettings settings = CurrentDecoderSettings();
    return settings.helperPath.empty() ? FindDecoderHelper() : settings.helperPath;
}

std::optional<std::array<int, protocol::kProbeAttempts>> ProbeDecoderConfinement(const std::string& path) {
    protocol::Request request;
    request.kind = protocol::RequestKind::Probe;
    if (path.size() >= sizeof request.probePath) return std::nullopt;
    path.copy(request.probePath, path.size());
    const std::optional<DecoderProcess::Answer> answer = AskDecoder(request, -1, {});
    if (!answer || answer->reply.status != protocol::ReplyStatus::Decoded) return std::nullopt;
    std::array<int, protocol::kProbeAttempts> outcomes{};
    for (int i = 0; i < protocol::kProbeAttempts; ++i) outcomes[i] = answer->reply.probe[i];
    return outcomes;
}

}  // namespace qm::imaging
