#pragma once
// Bitmap, region and font helpers shared by the skin engine and the
// controls: loading pictures into bitmaps, reading whole files and
// resources, window regions from the non-transparent pixels of a bitmap,
// plain, stretched and colour-keyed drawing, and a parent's background
// behind a child.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"
#include "platform/win/Window.h"

namespace ui::skin {

using platform::gdi::CDC;
using platform::gdi::CFont;
using platform::gdi::COLORREF;
using platform::gdi::HBITMAP;
using platform::gdi::HRGN;
using platform::win::HWND;

// Pictures (BMP, JPEG, GIF, PNG) as bitmaps; null on failure. The caller
// owns the bitmap (DeleteObject). Its dimension is its own size.
HBITMAP LoadPictureFile(const std::string& path);
HBITMAP LoadPictureFromMemory(const void* bytes, size_t size);
// The first frame of a decoded picture over black, as a bitmap.
HBITMAP PictureFromDecoded(const platform::gdi::DecodedImage& image);
HBITMAP LoadPictureFromResource(uint32_t id, const std::string& type);
void StoreBitmapDimension(HBITMAP bitmap);

// Whole files and resources; on failure the buffer is null and the size 0.
bool ReadFileBytes(const std::string& path, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);
bool LoadResourceBytes(uint32_t id, const std::string& type, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// Rebuilds `font` from its own description with the face name (when not
// empty) and height (when not -1) and makes it the window's font. The font
// file's faces are already available; its bytes are not read here.
bool ApplySkinFont(HWND window, CFont& font, const void* fontData, uint32_t fontDataSize, const std::string& faceName,
                   int height);

// A region of the pixels whose red, green and blue each lie outside
// [transparent, transparent + tolerance]; null for a null bitmap.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF transparent, COLORREF tolerance);

// Draws at natural size or, with both width and height, stretched; with a
// transparent colour its pixels leave the target as it was. Only one of
// width and height: nothing is drawn.
void DrawBitmapEx(CDC* dc, HBITMAP bitmap, std::optional<COLORREF> transparent, int x, int y,
                  std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);
void DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y);
void DrawBitmapStretched(CDC* dc, HBITMAP bitmap, int x, int y, int width, int height);
void DrawTransparentBitmap(CDC* dc, HBITMAP bitmap, COLORREF transparent, int x, int y);
void DrawTransparentBitmapStretched(CDC* dc, HBITMAP bitmap, COLORREF transparent, int x, int y, int width, int height);

// Paints the parent's client area that lies behind the child into the
// child's context (the parent answers WM_PRINTCLIENT).
void DrawParentBackground(HWND child, CDC* dc, HWND parent);

// A monochrome mask (white where the bitmap has the transparent colour);
// the transparent pixels of the bitmap become black.
HBITMAP CreateMaskBitmap(HBITMAP bitmap, int width, int height, COLORREF transparent);
// A grey copy; pixels of the colour to keep stay as they are.
HBITMAP CreateGrayscaleBitmap(HBITMAP bitmap, std::optional<COLORREF> keep = std::nullopt);

// UTF-16 text in the system code page (UTF-8 here).
std::string WideToAnsi(const std::u16string& text);

}  // namespace ui::skin
