#pragma once
// Pictures the program draws for itself at run time, registered as PNG
// resources for the controls that load pictures by resource id.
#include <cstdint>
#include <functional>

#include "platform/gdi/Gdi.h"

namespace platform::win {

// Registers a PNG resource drawn by `draw` on a clear (transparent) picture
// of the size, unless one with the id is registered already.
void RegisterDrawnPng(uint32_t id, int width, int height, const std::function<void(gdi::CDC&)>& draw);

}  // namespace platform::win
