#include "platform/gdi/ImageCodec.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <setjmp.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bytes/Bytes.h"
#include "platform/files/SharedLibrary.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/text/Format.h"

namespace platform::gdi {

namespace {

using platform::text::Format;

// Why `frames` frames of w x h are beyond the limits; empty when they are not.
std::string SizeRefusal(int64_t w, int64_t h, uint64_t frames, const ImageLimits& limits) {
    if (w <= 0 || h <= 0)
        return Format("%lld x %lld pixels: no picture", static_cast<long long>(w), static_cast<long long>(h));
    if (w > limits.maxSide || h > limits.maxSide)
        return Format("%lld x %lld pixels: a side longer than %d", static_cast<long long>(w), static_cast<long long>(h),
                      limits.maxSide);
    const uint64_t area = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (area > limits.maxFramePixels)
        return Format("%lld x %lld pixels: more than %llu a frame", static_cast<long long>(w),
                      static_cast<long long>(h), static_cast<unsigned long long>(limits.maxFramePixels));
    if (frames > limits.maxPixels / area)
        return Format("%llu frames of %lld x %lld pixels: more than %llu pixels in all",
                      static_cast<unsigned long long>(frames), static_cast<long long>(w), static_cast<long long>(h),
                      static_cast<unsigned long long>(limits.maxPixels));
    return {};
}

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

bool DecodePng(const uint8_t* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string& reason) {
    // The size from the header (IHDR comes first) before anything is decoded.
    bytes::Reader header(data, size);
    uint32_t declaredWidth = 0, declaredHeight = 0;
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0 || !header.Skip(16) || !header.Be32(declaredWidth) ||
        !header.Be32(declaredHeight)) {
        reason = "damaged PNG";
        return false;
    }
    reason = SizeRefusal(declaredWidth, declaredHeight, 1, limits);
    if (!reason.empty()) return false;
    ReadCursor cursor{data, size};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(&ReadPng, &cursor);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        reason = "damaged PNG";
        return false;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    BitmapPtr bitmap(w == static_cast<int64_t>(declaredWidth) && h == static_cast<int64_t>(declaredHeight)
                         ? CreateBitmap(w, h)
                         : nullptr);
    if (!bitmap) {
        cairo_surface_destroy(s);
        reason = "damaged PNG";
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

bool DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string& reason) {
    reason = "damaged JPEG";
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
    // The size from the header before anything is decoded.
    const std::string refusal = SizeRefusal(info.image_width, info.image_height, 1, limits);
    if (!refusal.empty()) {
        reason = refusal;
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    if (!SizeRefusal(w, h, 1, limits).empty() || info.output_components != 3) {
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
    reason.clear();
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

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The frame's colour indexes, row by row (an interlaced frame comes in four
// passes).
bool ReadGifRaster(GifFileType* gif, const GifImageDesc& d, std::vector<uint8_t>& raster) {
    raster.assign(static_cast<size_t>(d.Width) * static_cast<size_t>(d.Height), 0);
    const auto readRow = [&](int y) {
        return DGifGetLine(gif, raster.data() + static_cast<size_t>(y) * static_cast<size_t>(d.Width), d.Width) ==
               GIF_OK;
    };
    if (!d.Interlace) {
        for (int y = 0; y < d.Height; ++y)
            if (!readRow(y)) return false;
        return true;
    }
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < d.Height; y += kStep[pass])
            if (!readRow(y)) return false;
    return true;
}

// The canvas that a GIF's frames are drawn over in turn, and the frames it
// makes. Each frame is checked against the screen and the limits before
// its pixels are read.
class CGifComposer {
public:
    CGifComposer(GifFileType* gif, const ImageLimits& limits, DecodedImage* out)
        : m_gif(gif),
          m_limits(limits),
          m_out(out),
          m_w(gif->SWidth),
          m_h(gif->SHeight),
          m_canvas(static_cast<size_t>(m_w) * static_cast<size_t>(m_h), 0) {
        ResetControl();
    }

    // Reads the records up to the end; false with the reason on a fault.
    bool Run(std::string& reason) {
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(m_gif, &type) != GIF_OK) return Damaged(reason);
            if (type == TERMINATE_RECORD_TYPE) break;
            if (type == EXTENSION_RECORD_TYPE && !ReadExtension()) return Damaged(reason);
            if (type == IMAGE_DESC_RECORD_TYPE && !ReadFrame(reason)) return false;
        }
        if (m_out->frames.empty()) {
            reason = "a GIF without a frame";
            return false;
        }
        return true;
    }

private:
    static bool Damaged(std::string& reason) {
        reason = "damaged GIF";
        return false;
    }

    void ResetControl() {
        m_control = GraphicsControlBlock{};
        m_control.DisposalMode = DISPOSAL_UNSPECIFIED;
        m_control.TransparentColor = NO_TRANSPARENT_COLOR;
    }

    bool ReadExtension() {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(m_gif, &code, &block) != GIF_OK) return false;
        // The graphic control block applies to the next frame.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) DGifExtensionToGCB(block[0], block + 1, &m_control);
        while (block != nullptr)
            if (DGifGetExtensionNext(m_gif, &block) != GIF_OK) return false;
        return true;
    }

    bool ReadFrame(std::string& reason) {
        if (DGifGetImageDesc(m_gif) != GIF_OK) return Damaged(reason);
        const GifImageDesc d = m_gif->Image;
        const size_t number = m_out->frames.size() + 1;
        if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Left > m_w - d.Width ||
            d.Top > m_h - d.Height) {
            reason = Format("frame %zu (%d x %d at %d,%d) lies outside the %d x %d screen", number, d.Width, d.Height,
                            d.Left, d.Top, m_w, m_h);
            return false;
        }
        if (number > m_limits.maxFrames) {
            reason = Format("more than %u frames", m_limits.maxFrames);
            return false;
        }
        reason = SizeRefusal(m_w, m_h, number, m_limits);
        if (!reason.empty()) return false;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : m_gif->SColorMap;
        if (map == nullptr || !ReadGifRaster(m_gif, d, m_raster)) return Damaged(reason);
        const std::vector<uint32_t> before =
            m_control.DisposalMode == DISPOSE_PREVIOUS ? m_canvas : std::vector<uint32_t>{};
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index =
                    m_raster[static_cast<size_t>(y) * static_cast<size_t>(d.Width) + static_cast<size_t>(x)];
                if (index == m_control.TransparentColor || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                m_canvas[static_cast<size_t>(d.Top + y) * static_cast<size_t>(m_w) + static_cast<size_t>(d.Left + x)] =
                    0xFF000000u | (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        }
        BitmapPtr frame(CreateBitmapFromPixels(m_w, m_h, m_canvas.data()));
        if (!frame) return Damaged(reason);
        m_out->frames.push_back(std::move(frame));
        m_out->delays.push_back(static_cast<uint32_t>(std::max(m_control.DelayTime, 0)));
        if (m_control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top; y < d.Top + d.Height; ++y)
                for (int x = d.Left; x < d.Left + d.Width; ++x)
                    m_canvas[static_cast<size_t>(y) * static_cast<size_t>(m_w) + static_cast<size_t>(x)] = 0;
        } else if (m_control.DisposalMode == DISPOSE_PREVIOUS) {
            m_canvas = before;
        }
        ResetControl();
        return true;
    }

    GifFileType* m_gif;
    const ImageLimits& m_limits;
    DecodedImage* m_out;
    const int m_w, m_h;
    std::vector<uint32_t> m_canvas;
    std::vector<uint8_t> m_raster;
    GraphicsControlBlock m_control{};
};

// Walks the records without decoding a pixel: each frame must lie on the
// screen, and all of them within the limits.
bool CheckGifFrames(const uint8_t* data, size_t size, const ImageLimits& limits, std::string& reason) {
    ReadCursor cursor{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, &ReadGif, &error);
    if (gif == nullptr) {
        reason = "damaged GIF";
        return false;
    }
    const GifCloser closer{gif};
    uint64_t frames = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        int code = 0;
        GifByteType* block = nullptr;
        bool ok = DGifGetRecordType(gif, &type) == GIF_OK;
        if (ok && type == TERMINATE_RECORD_TYPE) break;
        if (ok && type == EXTENSION_RECORD_TYPE) {
            ok = DGifGetExtension(gif, &code, &block) == GIF_OK;
            while (ok && block != nullptr) ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
        }
        if (ok && type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) {
                ok = false;
            } else {
                const GifImageDesc& d = gif->Image;
                ++frames;
                if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Left > gif->SWidth - d.Width ||
                    d.Top > gif->SHeight - d.Height) {
                    reason = Format("frame %llu (%d x %d at %d,%d) lies outside the %d x %d screen",
                                    static_cast<unsigned long long>(frames), d.Width, d.Height, d.Left, d.Top,
                                    gif->SWidth, gif->SHeight);
                    return false;
                }
                if (frames > limits.maxFrames) {
                    reason = Format("more than %u frames", limits.maxFrames);
                    return false;
                }
                // The frame's data skipped, block by block, undecoded.
                ok = DGifGetCode(gif, &code, &block) == GIF_OK;
                while (ok && block != nullptr) ok = DGifGetCodeNext(gif, &block) == GIF_OK;
            }
        }
        if (!ok) {
            reason = "damaged GIF";
            return false;
        }
    }
    reason = SizeRefusal(gif->SWidth, gif->SHeight, frames, limits);
    return reason.empty();
}

bool DecodeGif(const uint8_t* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string& reason) {
    // The screen's size from the header before anything is allocated.
    if (size < 10) {
        reason = "damaged GIF";
        return false;
    }
    reason = SizeRefusal(data[6] | (data[7] << 8), data[8] | (data[9] << 8), 1, limits);
    if (!reason.empty() || !CheckGifFrames(data, size, limits, reason)) return false;
    ReadCursor cursor{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, &ReadGif, &error);
    if (gif == nullptr) {
        reason = "damaged GIF";
        return false;
    }
    const GifCloser closer{gif};
    CGifComposer composer(gif, limits, out);
    if (!composer.Run(reason)) return false;
    out->width = gif->SWidth;
    out->height = gif->SHeight;
    return true;
}

// ------------------------------------------------------------------ BMP

bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string& reason) {
    reason = "damaged BMP";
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
    const int64_t signedHeight = static_cast<int32_t>(height);
    const bool topDown = signedHeight < 0;
    const int64_t absoluteHeight = topDown ? -signedHeight : signedHeight;
    const std::string refusal = SizeRefusal(static_cast<int32_t>(width), absoluteHeight, 1, limits);
    if (!refusal.empty()) {
        reason = refusal;
        return false;
    }
    const int w = static_cast<int32_t>(width);
    const int h = static_cast<int>(absoluteHeight);
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) return false;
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
    reason.clear();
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

namespace {

// libtiff (with the libraries it brings: WebP, LERC, JBIG, libdeflate) is
// loaded when a TIFF picture is first decoded: most sessions never show one.
struct TTiff {
    decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) openOptionsSetErrorHandler;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) openOptionsSetWarningHandler;
    decltype(&TIFFOpenOptionsFree) openOptionsFree;
    decltype(&TIFFClientOpenExt) clientOpen;
    decltype(&TIFFClose) close;
    decltype(&TIFFGetField) getField;
    decltype(&TIFFGetFieldDefaulted) getFieldDefaulted;
    decltype(&TIFFNumberOfStrips) numberOfStrips;
    decltype(&TIFFGetStrileOffset) strileOffset;
    decltype(&TIFFGetStrileByteCount) strileByteCount;
    decltype(&TIFFReadRGBAImageOriented) readRgbaImage;
};

using TLoadedTiff = platform::files::TLoadedLibrary<TTiff>;

TLoadedTiff LoadTiff() {
    return platform::files::LoadLibrary<TTiff>(
        "libtiff.so.6", "the TIFF library", [](platform::files::CLibraryFunctions& f, TTiff& t) {
            f("TIFFOpenOptionsAlloc", t.openOptionsAlloc)("TIFFOpenOptionsSetErrorHandlerExtR",
                                                          t.openOptionsSetErrorHandler)(
                "TIFFOpenOptionsSetWarningHandlerExtR", t.openOptionsSetWarningHandler)(
                "TIFFOpenOptionsFree", t.openOptionsFree)("TIFFClientOpenExt", t.clientOpen)("TIFFClose", t.close)(
                "TIFFGetField", t.getField)("TIFFGetFieldDefaulted", t.getFieldDefaulted)(
                "TIFFNumberOfStrips", t.numberOfStrips)("TIFFGetStrileOffset", t.strileOffset)(
                "TIFFGetStrileByteCount", t.strileByteCount)("TIFFReadRGBAImageOriented", t.readRgbaImage);
        });
}

// Kept until the process ends: pictures decode in any thread.
const TLoadedTiff& Tiff() {
    static const TLoadedTiff* const loaded = new TLoadedTiff(LoadTiff());
    return *loaded;
}

// A TIFF read from memory: libtiff's client procedures over the bytes.
struct TiffSource {
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
    if (length < 0 || source->at >= source->size) return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(length), source->size - source->at);
    std::memcpy(buffer, source->data + source->at, n);
    source->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    const uint64_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->size : 0;
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    source->at = base + offset;
    return source->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// More than any of TIFF's codings packs into a byte of a picture's data.
constexpr uint64_t kMaxTiffPacking = 4096;

// Why the strips (or tiles) the directory names cannot hold the w x h
// picture it declares: data outside the file, or too little of it for the
// picture's samples. Empty when they can; checked before the raster is made.
std::string TiffDataRefusal(const TTiff& lib, TIFF* tiff, uint32_t w, uint32_t h, size_t size) {
    const uint32_t pieces = lib.numberOfStrips(tiff);
    uint64_t data = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = lib.strileOffset(tiff, i), count = lib.strileByteCount(tiff, i);
        if (count == 0 || offset > size || count > size - offset)
            return Format("picture data %u lies outside the file", static_cast<unsigned>(i));
        data += count;
    }
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    lib.getFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    lib.getFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    lib.getFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t needed = (uint64_t{w} * h * bits * samples + 7) / 8;
    const uint64_t packing = compression == COMPRESSION_NONE ? 1 : kMaxTiffPacking;
    if (pieces != 0 && data >= (needed + packing - 1) / packing) return {};
    return Format("%u x %u pixels: more than %llu bytes of picture data hold", w, h,
                  static_cast<unsigned long long>(data));
}

bool DecodeTiff(const uint8_t* data, size_t size, DecodedImage* out, const ImageLimits& limits, std::string& reason) {
    const TTiff* const lib = Tiff().functions.get();
    if (lib == nullptr) {
        reason = Tiff().error;
        return false;
    }
    reason = "damaged TIFF";
    TiffSource source{data, size};
    TIFFOpenOptions* options = lib->openOptionsAlloc();
    lib->openOptionsSetErrorHandler(options, &TiffQuiet, nullptr);
    lib->openOptionsSetWarningHandler(options, &TiffQuiet, nullptr);
    TIFF* tiff = lib->clientOpen("memory", "rm", &source, &TiffRead, &TiffWrite, &TiffSeek, &TiffClose, &TiffSize,
                                 nullptr, nullptr, options);
    lib->openOptionsFree(options);
    if (tiff == nullptr) return false;
    uint32_t w = 0, h = 0;
    lib->getField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    lib->getField(tiff, TIFFTAG_IMAGELENGTH, &h);
    // The size from the directory before anything is decoded.
    std::string refusal = w == 0 || h == 0 ? reason : SizeRefusal(w, h, 1, limits);
    if (refusal.empty()) refusal = TiffDataRefusal(*lib, tiff, w, h, size);
    std::vector<uint32_t> raster;
    bool ok = refusal.empty();
    if (ok) {
        raster.resize(static_cast<size_t>(w) * h);
        ok = lib->readRgbaImage(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
    }
    lib->close(tiff);
    if (!refusal.empty()) reason = refusal;
    if (!ok) return false;
    for (uint32_t& pixel : raster)  // ABGR as libtiff packs it, to ARGB
        pixel = (TIFFGetA(pixel) << 24) | (TIFFGetR(pixel) << 16) | (TIFFGetG(pixel) << 8) | TIFFGetB(pixel);
    HBITMAP bitmap = CreateBitmapFromPixels(static_cast<int>(w), static_cast<int>(h), raster.data());
    if (bitmap == nullptr) return false;
    reason.clear();
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->frames.emplace_back(bitmap);
    return true;
}

}  // namespace

bool DecodeImage(const void* bytesIn, size_t size, DecodedImage* out, const ImageLimits& limits, std::string* reason) {
    std::string why = "not a PNG, JPEG, GIF or BMP picture";
    if (out != nullptr) *out = DecodedImage{};
    bool ok = false;
    if (bytesIn != nullptr && out != nullptr && size >= 4) {
        const auto* data = static_cast<const uint8_t*>(bytesIn);
        if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
            ok = DecodePng(data, size, out, limits, why);
        else if (data[0] == 0xFF && data[1] == 0xD8)
            ok = DecodeJpeg(data, size, out, limits, why);
        else if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
            ok = DecodeGif(data, size, out, limits, why);
        else if (data[0] == 'B' && data[1] == 'M')
            ok = DecodeBmp(data, size, out, limits, why);
        else if (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)
            ok = DecodeTiff(data, size, out, limits, why);
    }
    if (!ok && out != nullptr) *out = DecodedImage{};
    if (reason != nullptr) *reason = ok ? std::string() : why;
    return ok;
}

bool DecodeImage(const void* data, size_t size, DecodedImage* out) {
    return DecodeImage(data, size, out, ImageLimits{}, nullptr);
}

bool EncodeImage(HBITMAP bitmap, ImageFormat format, std::string* out) {
    if (bitmap == nullptr || out == nullptr) return false;
    out->clear();
    cairo_surface_flush(bitmap->surface);
    const int w = bitmap->DeviceWidth();
    const int h = bitmap->DeviceHeight();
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
                    bytes::AppendLe<uint32_t>(
                        *out, Unpremultiply(bitmap->Pixels()[static_cast<size_t>(y) * bitmap->Stride() + x]));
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
        case ImageFormat::Tiff:
            return false;
    }
    return false;
}

}  // namespace platform::gdi
