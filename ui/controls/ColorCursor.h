#pragma once
// Colour mouse cursors made from a bitmap with one transparent colour (the
// drag cursors; the program's pictures use magenta, 0xFF00FF).
#include <memory>

#include "platform/gdi/Gdi.h"

namespace ui::controls {

// A cursor as its two pictures: where the AND mask is white (0xFFFFFF) the
// screen shows through and the colour image is black; elsewhere the mask
// is black and the colour image holds the bitmap's pixel.
struct ColorCursorObject {
    ColorCursorObject() = default;
    ~ColorCursorObject();
    ColorCursorObject(const ColorCursorObject&) = delete;
    ColorCursorObject& operator=(const ColorCursorObject&) = delete;

    bool fIcon = false;
    int xHotspot = 0;
    int yHotspot = 0;
    platform::gdi::HBITMAP hbmMask = nullptr;
    platform::gdi::HBITMAP hbmColor = nullptr;
};
using HCOLORCURSOR = std::unique_ptr<ColorCursorObject>;

class CColorCursor {
public:
    virtual ~CColorCursor();

    // A new cursor from `bitmap` (its pixels of `transparent` colour
    // transparent) with the hot spot given; null when the bitmap is null or
    // the pictures cannot be made.
    static HCOLORCURSOR CreateCursorFromBitmap(platform::gdi::HBITMAP bitmap, platform::gdi::COLORREF transparent,
                                               int xHotspot, int yHotspot);
};

}  // namespace ui::controls
