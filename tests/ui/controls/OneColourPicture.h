#pragma once
// A 96 x 96 picture of one colour (0xAARRGGBB), for hosts that hand out a
// contact's or the user's own picture.
#include <cstdint>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "ui/skin/GdiImage.h"

namespace tests::ui {

inline bool LoadOneColourPicture(uint32_t colour, ::ui::controls::CGdiImage& image) {
    const std::vector<uint32_t> pixels(96 * 96, colour);
    platform::gdi::HBITMAP bitmap = platform::gdi::CreateBitmapFromPixels(96, 96, pixels.data());
    const bool loaded = image.LoadFromHBitmap(bitmap);
    platform::gdi::DeleteObject(bitmap);
    return loaded;
}

}  // namespace tests::ui
