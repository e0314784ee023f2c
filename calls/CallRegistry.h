#pragma once
// The program's calls as the kernel's operations by id reach them
// (CKernel::SetCalls): the calls and click-to-calls in the call router's
// slots, the call groups of the calls' kernel port, and the kernel's one
// conference, made when the first call joins it.
#include <memory>

#include "kernel/session/KernelCallRegistry.h"

namespace calls {

std::unique_ptr<IKernelCalls> MakeCallRegistry();

}  // namespace calls
