#include "platform/fault_injection.h"

#include <atomic>

namespace qm::platform {
namespace {

std::atomic<StepHook> gHook{nullptr};

}  // namespace

void SetStepHook(StepHook hook) {
    gHook.store(hook);
}

int BeforeStep(std::string_view step) {
    const StepHook hook = gHook.load();
    return hook != nullptr ? hook(step) : 0;
}

}  // namespace qm::platform
