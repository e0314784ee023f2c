#include "ui/controls/ParentBackground.h"

namespace ui::controls {

using namespace platform::win;

bool PaintParentBackground(HWND hwnd, CDC& dc, const RECT& client) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return false;
    // A parent that still waits for its paint (one shown after its children
    // were made) is painted first: its picture is not yet what it shows.
    MSG pending;
    if (PeekMessage(&pending, parent, WM_PAINT, WM_PAINT, PM_NOREMOVE)) UpdateWindow(parent);
    HBITMAP behind = GetWindowBackBuffer(parent);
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
