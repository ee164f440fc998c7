/*
 * Hands a step's number to the installed test seam's hook; without either, it does nothing.
 */
#include "checking/CheckSteps.h"

#include "platform/TestSeam.h"

namespace checking {

void CheckStepReached(TCheckStep step) {
    const std::shared_ptr<const platform::TTestSeam> seam = platform::InstalledTestSeam();
    if (seam && seam->CheckStep) seam->CheckStep(static_cast<int>(step));
}

}  // namespace checking
