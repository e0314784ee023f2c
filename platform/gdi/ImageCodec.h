#pragma once
// Reading and writing picture files: PNG, JPEG, GIF (every frame, with its
// delay) and BMP.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace platform::gdi {

struct BitmapDeleter {
    void operator()(Bitmap* bitmap) const { DeleteObject(bitmap); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

struct DecodedImage {
    int width = 0;
    int height = 0;
    // Each frame as a whole picture of width x height (a GIF's frames are
    // composed as its disposal methods say).
    std::vector<BitmapPtr> frames;
    // A GIF's frame delays in hundredths of a second, one per frame; empty
    // for other formats.
    std::vector<uint32_t> delays;
};

// False for bytes that are no complete picture of a known format.
bool DecodeImage(const void* data, size_t size, DecodedImage* out);

enum class ImageFormat { Bmp, Gif, Jpeg, Png, Tiff };
// False when the format cannot be written here (GIF and TIFF) or on failure.
bool EncodeImage(HBITMAP bitmap, ImageFormat format, std::string* bytes);

}  // namespace platform::gdi
