#pragma once
// The parent's pixels behind a child window, for controls that look
// transparent over a skinned background.
#include "platform/win/WindowDisplay.h"

namespace ui::controls {

// Copies what the parent drew behind `hwnd` into `dc` over `client`;
// false when the parent has no picture yet.
bool PaintParentBackground(platform::win::HWND hwnd, platform::gdi::CDC& dc, const platform::gdi::RECT& client);

}  // namespace ui::controls
