#pragma once
// The framework reference of a module (translation unit): include this
// header before the module's own globals. Taking the reference at static
// construction builds the framework's root, its system table and every
// framework singleton, so they exist before the module's globals and are
// destroyed after them.
#include "framework/core/startup/Tav.h"

namespace {
[[maybe_unused]] CTav* const s_pTav = CTav::GetInstance();
}  // namespace
