// Fuzzes the picture readers (PNG, JPEG, GIF with its frames, BMP) on any
// bytes: a picture that is accepted must have the size it reports in every
// frame, and one delay per frame when it has delays at all.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"

using namespace platform::gdi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodedImage image;
    if (!DecodeImage(data, size, &image)) {
        if (!image.frames.empty()) __builtin_trap();
        return 0;
    }
    if (image.frames.empty() || (!image.delays.empty() && image.delays.size() != image.frames.size())) __builtin_trap();
    for (const BitmapPtr& frame : image.frames) {
        BITMAP info;
        if (!GetBitmapInfo(frame.get(), &info) || info.bmWidth != image.width || info.bmHeight != image.height)
            __builtin_trap();
        (void)GetBitmapPixel(frame.get(), image.width - 1, image.height - 1);
    }
    return 0;
}
