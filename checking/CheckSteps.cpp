#include "checking/CheckSteps.h"

#include <atomic>

namespace checking {

namespace {
std::atomic<TCheckStepHook> stepHook{nullptr};
}

void SetCheckStepHook(TCheckStepHook hook) { stepHook.store(hook); }

void CheckStepReached(TCheckStep step) {
    if (TCheckStepHook hook = stepHook.load()) hook(step);
}

}  // namespace checking
