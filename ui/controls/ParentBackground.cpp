#include "ui/controls/ParentBackground.h"

namespace ui::controls {

using namespace platform::win;

bool PaintParentBackground(HWND hwnd, CDC& dc, const RECT& client) {
    HWND parent = GetParent(hwnd);
    HBITMAP behind = parent != nullptr ? GetWindowBackBuffer(parent) : nullptr;
    if (behind == nullptr) return false;
    RECT rect;
    GetWindowRect(hwnd, &rect);
    MapWindowPoints(nullptr, parent, &rect);
    const RECT source{rect.left, rect.top, rect.left + (client.right - client.left),
                      rect.top + (client.bottom - client.top)};
    dc.FillSolidRect(client, kButtonFaceColour);
    dc.AlphaDraw(behind, source, client);
    return true;
}

}  // namespace ui::controls
