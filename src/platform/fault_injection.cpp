/*
 * Keeps both test hooks in atomics, so a hook set on one thread is seen by steps on every other;
 * with no hook each step goes on.
 */
#include "platform/fault_injection.h"

#include <atomic>

namespace qm::platform {
namespace {

std::atomic<StepHook> gHook{nullptr};
std::atomic<SyncHook> gSyncHook{nullptr};

}  // namespace

void SetStepHook(StepHook hook) {
    gHook.store(hook);
}

int BeforeStep(std::string_view step) {
    const StepHook hook = gHook.load();
    return hook != nullptr ? hook(step) : 0;
}

void SetSyncHook(SyncHook hook) {
    gSyncHook.store(hook);
}

void AfterSync(int fd) {
    if (const SyncHook hook = gSyncHook.load()) hook(fd);
}

}  // namespace qm::platform
