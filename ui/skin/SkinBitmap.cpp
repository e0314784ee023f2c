#include "ui/skin/SkinBitmap.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/gdi/ImageCodec.h"
#include "platform/text/Utf8.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowDisplay.h"

namespace ui::skin {

namespace gdi = platform::gdi;
namespace win = platform::win;

HBITMAP LoadPictureFromMemory(const void* bytes, size_t size) {
    gdi::DecodedImage image;
    if (bytes == nullptr || !gdi::DecodeImage(bytes, size, &image)) return nullptr;
    return PictureFromDecoded(image);
}

HBITMAP PictureFromDecoded(const gdi::DecodedImage& image) {
    if (image.frames.empty()) return nullptr;
    // The first frame, over black where it is transparent.
    HBITMAP bitmap = gdi::CreateBitmap(image.width, image.height);
    if (bitmap == nullptr) return nullptr;
    CDC dc;
    dc.AttachToBitmap(bitmap);
    const gdi::RECT all{0, 0, image.width, image.height};
    dc.AlphaDraw(image.frames[0].get(), all, all);
    StoreBitmapDimension(bitmap);
    return bitmap;
}

HBITMAP LoadPictureFile(const std::string& path) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!ReadFileBytes(path, buffer, size)) return nullptr;
    return LoadPictureFromMemory(buffer.get(), size);
}

HBITMAP LoadPictureFromResource(uint32_t id, const std::string& type) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!LoadResourceBytes(id, type, buffer, size)) return nullptr;
    return LoadPictureFromMemory(buffer.get(), size);
}

void StoreBitmapDimension(HBITMAP bitmap) {
    gdi::BITMAP info;
    if (bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info)) return;
    gdi::SetBitmapDimensionEx(bitmap, info.bmWidth, info.bmHeight, nullptr);
}

bool ReadFileBytes(const std::string& path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
    buffer.reset();
    size = 0;
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff length = in.tellg();
    if (length < 0 || length > 0x7FFFFFFF) return false;
    in.seekg(0);
    auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(length) + 1);
    in.read(reinterpret_cast<char*>(bytes.get()), length);
    if (in.gcount() != length) return false;
    buffer = std::move(bytes);
    size = static_cast<uint32_t>(length);
    return true;
}

bool LoadResourceBytes(uint32_t id, const std::string& type, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
    buffer.reset();
    size = 0;
    std::string_view bytes;
    if (!win::FindResourceBytes(id, type, &bytes) || bytes.size() > 0x7FFFFFFF) return false;
    buffer = std::make_unique<uint8_t[]>(bytes.size() + 1);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool ApplySkinFont(HWND window, CFont& font, const void*, uint32_t, const std::string& faceName, int height) {
    gdi::LOGFONT lf;
    if (!font.GetLogFont(&lf)) return false;
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    if (height != -1) lf.lfHeight = height;
    if (!faceName.empty()) {
        std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
        std::strncpy(lf.lfFaceName, faceName.c_str(), gdi::LF_FACESIZE - 1);
    }
    CFont trial;
    if (!trial.CreateFontIndirect(&lf)) return false;
    trial.DeleteObject();
    font.DeleteObject();
    if (!font.CreateFontIndirect(&lf)) return false;
    win::SendMessage(window, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(font.GetSafeHandle()), 1);
    return true;
}

HRGN BitmapToRegion(HBITMAP bitmap, COLORREF transparent, COLORREF tolerance) {
    gdi::BITMAP info;
    if (bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info)) return nullptr;
    const unsigned low[3] = {gdi::GetRValue(transparent), gdi::GetGValue(transparent), gdi::GetBValue(transparent)};
    const unsigned add[3] = {gdi::GetRValue(tolerance), gdi::GetGValue(tolerance), gdi::GetBValue(tolerance)};
    unsigned high[3];
    for (int i = 0; i < 3; ++i) high[i] = std::min(255u, low[i] + add[i]);
    auto isTransparent = [&](uint32_t argb) {
        const unsigned c[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
        for (int i = 0; i < 3; ++i)
            if (c[i] < low[i] || c[i] > high[i]) return false;
        return true;
    };
    HRGN result = gdi::CreateRectRgn(0, 0, 0, 0);
    std::vector<gdi::RECT> runs;
    auto flush = [&] {
        HRGN part = gdi::CreateRegionFromRects(runs);
        gdi::CombineRgn(result, result, part, gdi::RGN_OR);
        gdi::DeleteObject(part);
        runs.clear();
    };
    for (int y = 0; y < info.bmHeight; ++y) {
        int x = 0;
        while (x < info.bmWidth) {
            while (x < info.bmWidth && isTransparent(gdi::GetBitmapPixel(bitmap, x, y))) ++x;
            const int start = x;
            while (x < info.bmWidth && !isTransparent(gdi::GetBitmapPixel(bitmap, x, y))) ++x;
            if (x > start) {
                runs.push_back(gdi::RECT{start, y, x, y + 1});
                if (runs.size() == 2000) flush();
            }
        }
    }
    flush();
    return result;
}

void DrawBitmapEx(CDC* dc, HBITMAP bitmap, std::optional<COLORREF> transparent, int x, int y, std::optional<int> width,
                  std::optional<int> height) {
    gdi::BITMAP info;
    if (dc == nullptr || bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info)) return;
    if (width.has_value() != height.has_value()) return;
    const bool stretch = width.has_value();
    const int w = stretch ? *width : info.bmWidth;
    const int h = stretch ? *height : info.bmHeight;
    const COLORREF oldBk = dc->SetBkColor(0xFFFFFF);
    const COLORREF oldText = dc->SetTextColor(0);
    CDC image;
    image.CreateCompatibleDC(dc);
    HBITMAP oldImage = image.SelectObject(bitmap);
    auto blit = [&](CDC* source, gdi::DWORD rop) {
        if (stretch)
            dc->StretchBlt(x, y, w, h, source, 0, 0, info.bmWidth, info.bmHeight, rop);
        else
            dc->BitBlt(x, y, w, h, source, 0, 0, rop);
    };
    if (transparent.has_value()) {
        image.SetBkColor(*transparent);
        HBITMAP mask = gdi::CreateBitmap(info.bmWidth, info.bmHeight, true);
        CDC maskDc;
        maskDc.CreateCompatibleDC(dc);
        HBITMAP oldMask = maskDc.SelectObject(mask);
        maskDc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &image, 0, 0, gdi::SRCCOPY);
        blit(&image, gdi::SRCINVERT);
        blit(&maskDc, gdi::SRCAND);
        blit(&image, gdi::SRCINVERT);
        maskDc.SelectObject(oldMask);
        gdi::DeleteObject(mask);
    } else {
        blit(&image, gdi::SRCCOPY);
    }
    image.SelectObject(oldImage);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);
}

void DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y) { DrawBitmapEx(dc, bitmap, std::nullopt, x, y); }
void DrawBitmapStretched(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height) {
    DrawBitmapEx(dc, bitmap, std::nullopt, x, y, width, height);
}
void DrawTransparentBitmap(CDC* dc, HBITMAP bitmap, COLORREF transparent, int x, int y) {
    DrawBitmapEx(dc, bitmap, transparent, x, y);
}
void DrawTransparentBitmapStretched(CDC* dc, HBITMAP bitmap, COLORREF transparent, int x, int y, int width,
                                    int height) {
    DrawBitmapEx(dc, bitmap, transparent, x, y, width, height);
}

void DrawParentBackground(HWND child, CDC* dc, HWND parent) {
    if (dc == nullptr) return;
    gdi::POINT origin{0, 0};
    win::MapWindowPoints(child, parent, &origin, 1);
    gdi::RECT clip;
    dc->GetClipBox(&clip);
    const gdi::CPoint old = dc->SetViewportOrg(-(origin.x + clip.left), -(origin.y + clip.top));
    if (win::IsWindow(parent))
        win::SendMessage(parent, win::WM_PRINTCLIENT, reinterpret_cast<win::WPARAM>(dc), win::PRF_CLIENT);
    dc->SetViewportOrg(old.x, old.y);
}

HBITMAP CreateMaskBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent) {
    if (bitmap == nullptr) return nullptr;
    HBITMAP mask = gdi::CreateBitmap(width, height, true);
    if (mask == nullptr) return nullptr;
    CDC source, target;
    source.CreateCompatibleDC(nullptr);
    target.CreateCompatibleDC(nullptr);
    HBITMAP oldSource = source.SelectObject(bitmap);
    HBITMAP oldTarget = target.SelectObject(mask);
    source.SetBkColor(transparent);
    target.BitBlt(0, 0, width, height, &source, 0, 0, gdi::SRCCOPY);
    source.SetTextColor(0xFFFFFF);
    source.SetBkColor(0);
    source.BitBlt(0, 0, width, height, &target, 0, 0, gdi::SRCAND);
    source.SelectObject(oldSource);
    target.SelectObject(oldTarget);
    return mask;
}

HBITMAP CreateGrayscaleBitmap(HBITMAP bitmap, std::optional<COLORREF> keep) {
    gdi::BITMAP info;
    if (bitmap == nullptr || !gdi::GetBitmapInfo(bitmap, &info)) return nullptr;
    HBITMAP grey = gdi::CreateBitmap(info.bmWidth, info.bmHeight, gdi::IsMonochrome(bitmap));
    if (grey == nullptr) return nullptr;
    for (int y = 0; y < info.bmHeight; ++y) {
        for (int x = 0; x < info.bmWidth; ++x) {
            const uint32_t p = gdi::GetBitmapPixel(bitmap, x, y);
            const COLORREF c = gdi::RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            if (keep.has_value() && c == *keep) {
                gdi::SetBitmapPixel(grey, x, y, 0xFF000000u | (p & 0xFFFFFF));
                continue;
            }
            const double g = 0.299 * gdi::GetRValue(c) + 0.587 * gdi::GetGValue(c) + 0.114 * gdi::GetBValue(c);
            const uint32_t v = static_cast<uint32_t>(std::clamp(g, 0.0, 255.0));
            gdi::SetBitmapPixel(grey, x, y, 0xFF000000u | (v << 16) | (v << 8) | v);
        }
    }
    return grey;
}

std::string WideToAnsi(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        platform::text::AppendUtf8(out, c);
    }
    return out;
}

}  // namespace ui::skin
