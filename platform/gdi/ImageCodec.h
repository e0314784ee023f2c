#pragma once
// Reading and writing picture files: PNG, JPEG, GIF (every frame, with its
// delay) and BMP; TIFF is read (its first image).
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

// What a decoded picture may take. Every frame is kept as a whole picture of
// width x height, 4 bytes a pixel, so the pixels count the memory.
struct ImageLimits {
    int maxSide = 16384;                          // width and height
    uint64_t maxFramePixels = uint64_t{1} << 25;  // width x height
    uint64_t maxPixels = uint64_t{1} << 25;       // frames x width x height
    uint32_t maxFrames = 4096;                    // however small they are
};

// False for bytes that are no complete picture of a known format, or a
// picture beyond `limits` (checked before any pixel is decoded: a GIF's
// frames are counted first, each of which must lie on its screen);
// `reason` (when given) then says why.
bool DecodeImage(const void* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string* reason);
// The same within the default limits.
bool DecodeImage(const void* data, size_t size, DecodedImage* out);

enum class ImageFormat { Bmp, Gif, Jpeg, Png, Tiff };
// False when the format cannot be written here (GIF and TIFF) or on failure.
bool EncodeImage(HBITMAP bitmap, ImageFormat format, std::string* bytes);

}  // namespace platform::gdi
