#include "platform/gdi/ImageCodec.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <setjmp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bytes/Bytes.h"
#include "platform/gdi/GdiInternal.h"

namespace platform::gdi {

namespace {

constexpr int kMaxSide = 16384;

bool SizeOk(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide; }

// ------------------------------------------------------------------ PNG

struct ReadCursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->size - c->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, c->data + c->at, length);
    c->at += length;
    return CAIRO_STATUS_SUCCESS;
}

bool DecodePng(const uint8_t* data, size_t size, DecodedImage* out) {
    ReadCursor cursor{data, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&ReadPng, &cursor);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    BitmapPtr bitmap(CreateBitmap(w, h));
    if (!bitmap) {
        cairo_surface_destroy(s);
        return false;
    }
    const bool hasAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    cairo_surface_flush(s);
    const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int srcStride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[static_cast<size_t>(y) * srcStride + x];
            if (!hasAlpha) p |= 0xFF000000u;
            bitmap->Pixels()[static_cast<size_t>(y) * bitmap->Stride() + x] = p;
        }
    cairo_surface_mark_dirty(bitmap->surface);
    cairo_surface_destroy(s);
    out->width = w;
    out->height = h;
    out->frames.push_back(std::move(bitmap));
    return true;
}

// ----------------------------------------------------------------- JPEG

struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = &JpegFail;
    error.base.emit_message = &JpegQuiet;
    // Everything that must be released after a jump lives outside it.
    Bitmap* volatile bitmap = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        if (bitmap != nullptr) DeleteObject(bitmap);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    if (!SizeOk(w, h) || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    bitmap = CreateBitmap(w, h);
    if (bitmap == nullptr) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The row lives in libjpeg's own pool: an error jumps past every
    // destructor here, and jpeg_destroy_decompress frees the pool.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(w) * 3, 1);
    const JSAMPROW row = rows[0];
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        uint32_t* p = bitmap->Pixels() + static_cast<size_t>(y) * bitmap->Stride();
        for (int x = 0; x < w; ++x)
            p[x] = 0xFF000000u | (uint32_t{row[x * 3]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(bitmap->surface);
    out->width = w;
    out->height = h;
    out->frames.emplace_back(bitmap);
    return true;
}

// ------------------------------------------------------------------ GIF

int ReadGif(GifFileType* gif, GifByteType* bytes, int length) {
    auto* c = static_cast<ReadCursor*>(gif->UserData);
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), c->size - c->at);
    std::memcpy(bytes, c->data + c->at, n);
    c->at += n;
    return static_cast<int>(n);
}

bool DecodeGif(const uint8_t* data, size_t size, DecodedImage* out) {
    ReadCursor cursor{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, &ReadGif, &error);
    if (gif == nullptr) return false;
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return false;
    const int w = gif->SWidth;
    const int h = gif->SHeight;
    if (!SizeOk(w, h)) return false;
    // The canvas starts transparent; each frame is drawn over the canvas
    // that the previous frame's disposal left.
    std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (map == nullptr) return false;
        const std::vector<uint32_t> before = canvas;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int cx = d.Left + x;
                const int cy = d.Top + y;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
                if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                canvas[static_cast<size_t>(cy) * w + cx] =
                    0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        }
        BitmapPtr frame(CreateBitmapFromPixels(w, h, canvas.data()));
        if (!frame) return false;
        out->frames.push_back(std::move(frame));
        out->delays.push_back(static_cast<uint32_t>(std::max(gcb.DelayTime, 0)));
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(h, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(w, d.Left + d.Width); ++x)
                    canvas[static_cast<size_t>(y) * w + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    out->width = w;
    out->height = h;
    return true;
}

// ------------------------------------------------------------------ BMP

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out) {
    bytes::Reader file(data, size);
    uint16_t magic = 0;
    uint32_t fileSize = 0, reserved = 0, pixelOffset = 0, headerSize = 0;
    if (!file.Le16(magic) || magic != 0x4D42 || !file.Le32(fileSize) || !file.Le32(reserved) ||
        !file.Le32(pixelOffset) || !file.Le32(headerSize) || headerSize < 40)
        return false;
    uint32_t width = 0, height = 0, compression = 0, imageSize = 0, xppm = 0, yppm = 0, used = 0, important = 0;
    uint16_t planes = 0, bits = 0;
    if (!file.Le32(width) || !file.Le32(height) || !file.Le16(planes) || !file.Le16(bits) || !file.Le32(compression) ||
        !file.Le32(imageSize) || !file.Le32(xppm) || !file.Le32(yppm) || !file.Le32(used) || !file.Le32(important))
        return false;
    const int w = static_cast<int32_t>(width);
    const int64_t signedHeight = static_cast<int32_t>(height);
    const bool topDown = signedHeight < 0;
    const int64_t absoluteHeight = topDown ? -signedHeight : signedHeight;
    if (absoluteHeight > kMaxSide) return false;
    const int h = static_cast<int>(absoluteHeight);
    if (!SizeOk(w, h) || compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const size_t colours = used != 0 ? used : (size_t{1} << bits);
        const size_t at = 14 + headerSize;
        if (colours > 256 || at > size || (size - at) / 4 < colours) return false;
        for (size_t i = 0; i < colours; ++i) {
            const uint8_t* c = data + at + i * 4;
            palette.push_back(0xFF000000u | (uint32_t{c[2]} << 16) | (uint32_t{c[1]} << 8) | c[0]);
        }
    }
    const size_t rowBytes = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    if (pixelOffset > size || (size - pixelOffset) / rowBytes < static_cast<size_t>(h)) return false;
    BitmapPtr bitmap(CreateBitmap(w, h));
    if (!bitmap) return false;
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = data + pixelOffset + static_cast<size_t>(row) * rowBytes;
        const int y = topDown ? row : h - 1 - row;
        uint32_t* dst = bitmap->Pixels() + static_cast<size_t>(y) * bitmap->Stride();
        for (int x = 0; x < w; ++x) {
            uint32_t p = 0;
            if (bits == 32 || bits == 24) {
                const uint8_t* c = src + static_cast<size_t>(x) * (bits / 8);
                p = 0xFF000000u | (uint32_t{c[2]} << 16) | (uint32_t{c[1]} << 8) | c[0];
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                p = index < palette.size() ? palette[index] : 0xFF000000u;
            }
            dst[x] = p;
        }
    }
    cairo_surface_mark_dirty(bitmap->surface);
    out->width = w;
    out->height = h;
    out->frames.push_back(std::move(bitmap));
    return true;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DecodeImage(const void* bytesIn, size_t size, DecodedImage* out) {
    if (bytesIn == nullptr || out == nullptr || size < 4) return false;
    *out = DecodedImage{};
    const auto* data = static_cast<const uint8_t*>(bytesIn);
    bool ok = false;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        ok = DecodePng(data, size, out);
    else if (data[0] == 0xFF && data[1] == 0xD8)
        ok = DecodeJpeg(data, size, out);
    else if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        ok = DecodeGif(data, size, out);
    else if (data[0] == 'B' && data[1] == 'M')
        ok = DecodeBmp(data, size, out);
    if (!ok) *out = DecodedImage{};
    return ok;
}

bool EncodeImage(HBITMAP bitmap, ImageFormat format, std::string* out) {
    if (bitmap == nullptr || out == nullptr) return false;
    out->clear();
    cairo_surface_flush(bitmap->surface);
    const int w = bitmap->width;
    const int h = bitmap->height;
    switch (format) {
    case ImageFormat::Png:
        return cairo_surface_write_to_png_stream(bitmap->surface, &WritePng, out) == CAIRO_STATUS_SUCCESS;
    case ImageFormat::Bmp: {
        const uint32_t pixelBytes = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
        bytes::AppendLe<uint16_t>(*out, 0x4D42);
        bytes::AppendLe<uint32_t>(*out, 54 + pixelBytes);
        bytes::AppendLe<uint32_t>(*out, 0);
        bytes::AppendLe<uint32_t>(*out, 54);
        bytes::AppendLe<uint32_t>(*out, 40);
        bytes::AppendLe<int32_t>(*out, w);
        bytes::AppendLe<int32_t>(*out, h);
        bytes::AppendLe<uint16_t>(*out, 1);
        bytes::AppendLe<uint16_t>(*out, 32);
        for (int i = 0; i < 6; ++i) bytes::AppendLe<uint32_t>(*out, i == 1 ? pixelBytes : 0);
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x)
                bytes::AppendLe<uint32_t>(*out, Unpremultiply(bitmap->Pixels()[static_cast<size_t>(y) * bitmap->Stride() + x]));
        return true;
    }
    case ImageFormat::Jpeg: {
        jpeg_compress_struct info;
        JpegError error;
        info.err = jpeg_std_error(&error.base);
        error.base.error_exit = &JpegFail;
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        if (setjmp(error.jump)) {
            jpeg_destroy_compress(&info);
            std::free(buffer);
            return false;
        }
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = static_cast<JDIMENSION>(w);
        info.image_height = static_cast<JDIMENSION>(h);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                    static_cast<JDIMENSION>(w) * 3, 1);
        const JSAMPROW row = rows[0];
        while (info.next_scanline < info.image_height) {
            const uint32_t* p = bitmap->Pixels() + static_cast<size_t>(info.next_scanline) * bitmap->Stride();
            for (int x = 0; x < w; ++x) {
                const uint32_t v = Unpremultiply(p[x]);
                row[x * 3] = static_cast<uint8_t>(v >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(v);
            }
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        out->assign(reinterpret_cast<const char*>(buffer), length);
        std::free(buffer);
        return true;
    }
    case ImageFormat::Gif:
    case ImageFormat::Tiff: return false;
    }
    return false;
}

}  // namespace platform::gdi
