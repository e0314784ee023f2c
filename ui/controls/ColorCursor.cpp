/*
 * Builds a cursor's mask and colour image from one bitmap, pixel by pixel. CreateCursorFromBitmap
 * compares each pixel with the transparent colour and writes both pictures; the returned object
 * owns them and deletes them with itself.
 */
#include "ui/controls/ColorCursor.h"

namespace ui::controls {

namespace gdi = platform::gdi;

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// A COLORREF (0x00BBGGRR) as the bitmap's 0xAARRGGBB, opaque.
uint32_t ToPixel(gdi::COLORREF colour) {
    // Red and blue change places: COLORREF 0x00332211 becomes 0xFF112233.
    return kOpaqueBlack | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

}  // namespace

ColorCursorObject::~ColorCursorObject() {
    if (hbmMask != nullptr) gdi::DeleteObject(hbmMask);
    if (hbmColor != nullptr) gdi::DeleteObject(hbmColor);
}

CColorCursor::~CColorCursor() = default;

HCOLORCURSOR CColorCursor::CreateCursorFromBitmap(gdi::HBITMAP bitmap, gdi::COLORREF transparent, int xHotspot,
                                                  int yHotspot) {
    gdi::BITMAP info;
    if (bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return nullptr;
    auto cursor = std::make_unique<ColorCursorObject>();
    cursor->hbmMask = gdi::CreateBitmap(info.bmWidth, info.bmHeight);
    cursor->hbmColor = gdi::CreateBitmap(info.bmWidth, info.bmHeight);
    // If only one picture could be made, the cursor object frees it on this return.
    if (cursor->hbmMask == nullptr || cursor->hbmColor == nullptr) return nullptr;
    // The alpha byte is left out on both sides of the comparison, so only the colour decides.
    const uint32_t clear = ToPixel(transparent) & 0x00FFFFFFu;
    for (int x = 0; x < info.bmWidth; ++x) {
        for (int y = 0; y < info.bmHeight; ++y) {
            const uint32_t pixel = gdi::GetBitmapPixel(bitmap, x, y);
            const bool see = (pixel & 0x00FFFFFFu) == clear;
            gdi::SetBitmapPixel(cursor->hbmMask, x, y, see ? kOpaqueWhite : kOpaqueBlack);
            // Black under a white mask adds nothing to the screen; other pixels are forced opaque
            // whatever alpha the bitmap had.
            gdi::SetBitmapPixel(cursor->hbmColor, x, y, see ? kOpaqueBlack : (pixel | kOpaqueBlack));
        }
    }
    cursor->fIcon = false;
    cursor->xHotspot = xHotspot;
    cursor->yHotspot = yHotspot;
    return cursor;
}

}  // namespace ui::controls
