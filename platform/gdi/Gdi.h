#pragma once
// Drawing: device contexts, bitmaps, pens, brushes, fonts and regions over
// cairo image surfaces. Every drawing surface is a 32-bit bitmap in memory,
// so that what a window shows on screen and what a test draws headless are
// the same pixels.
//
// Coordinates follow the usual device-context model with the text mapping
// mode only: device = logical - window origin + viewport origin. Colours are
// COLORREF values 0x00BBGGRR.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdi {

using COLORREF = uint32_t;
using BOOL = int;
using UINT = uint32_t;
using DWORD = uint32_t;

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};
struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int32_t px, int32_t py) { x = px, y = py; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int32_t w, int32_t h) { cx = w, cy = h; }
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l, top = t, right = r, bottom = b; }
    CRect(const RECT& r) : RECT(r) {}  // NOLINT: converts as RECT does
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    CPoint TopLeft() const { return {left, top}; }
    CPoint BottomRight() const { return {right, bottom}; }
    CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int32_t dx, int32_t dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void DeflateRect(int32_t dx, int32_t dy) { left += dx, right -= dx, top += dy, bottom -= dy; }
    // The overlap of a and b; empty (all zero) when they do not overlap.
    bool IntersectRect(const RECT& a, const RECT& b);
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};

// ---------------------------------------------------------------- bitmaps

// A bitmap: premultiplied 32-bit pixels (cairo's ARGB32), or a monochrome
// bitmap whose pixels are black or white. Handles are owned by the caller
// that made them and freed with DeleteObject.
class Bitmap;
using HBITMAP = Bitmap*;

HBITMAP CreateBitmap(int width, int height, bool monochrome = false);
// A bitmap of `scale` x `scale` device pixels for each of its pixels (a
// window's picture on a screen of that scale): what is drawn into it is
// drawn at the finer pixels (text and shapes stay sharp), pictures drawn
// into it are enlarged by whole pixels. Its size and every coordinate on
// it stay in its own pixels.
inline constexpr int kMaxBitmapScale = 8;
HBITMAP CreateScaledBitmap(int width, int height, int scale, bool monochrome = false);
class CDC;
// A bitmap of the scale of the one selected into `dc` (an off-screen copy
// of what goes there).
HBITMAP CreateCompatibleBitmap(const CDC* dc, int width, int height);
int GetBitmapScale(HBITMAP bitmap);
// The device pixels of a scaled bitmap as a plain bitmap of their size.
HBITMAP CopyDevicePixels(HBITMAP bitmap);
// A bitmap over 32-bit pixels 0xAARRGGBB (not premultiplied), row by row.
HBITMAP CreateBitmapFromPixels(int width, int height, const uint32_t* argb);
HBITMAP CopyBitmap(HBITMAP bitmap);
BOOL DeleteObject(HBITMAP bitmap);

struct BITMAP {
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;
    uint16_t bmPlanes = 1;
    uint16_t bmBitsPixel = 32;
};
BOOL GetBitmapInfo(HBITMAP bitmap, BITMAP* info);
BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* old);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);
// A pixel as 0xAARRGGBB (not premultiplied); 0 outside the bitmap. On a
// scaled bitmap: the first of its device pixels, and all of them are set.
uint32_t GetBitmapPixel(HBITMAP bitmap, int x, int y);
void SetBitmapPixel(HBITMAP bitmap, int x, int y, uint32_t argb);
bool IsMonochrome(HBITMAP bitmap);
// Direct access to a bitmap's premultiplied pixels (0xAARRGGBB), `stride`
// pixels per row; EndPixelAccess after writing. These are device pixels:
// GetBitmapScale of them to a side for each pixel of a scaled bitmap.
uint32_t* BeginPixelAccess(HBITMAP bitmap, int* stride);
void EndPixelAccess(HBITMAP bitmap);
// Writes the bitmap (its device pixels) as a PNG file; false when it cannot.
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);

// ------------------------------------------------------- pens and brushes

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

struct PenObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};
using HPEN = PenObject*;

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    HPEN GetSafeHandle() { return m_pen ? m_pen.get() : nullptr; }

private:
    std::unique_ptr<PenObject> m_pen;
};

struct BrushObject {
    bool hollow = false;
    COLORREF colour = 0;
};
using HBRUSH = BrushObject*;

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateHollowBrush();
    HBRUSH GetSafeHandle() { return m_brush ? m_brush.get() : nullptr; }

private:
    std::unique_ptr<BrushObject> m_brush;
};

// ------------------------------------------------------------------ fonts

inline constexpr int LF_FACESIZE = 32;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t ANSI_CHARSET = 0;

struct LOGFONT {
    int32_t lfHeight = 0;  // < 0: character height in pixels; > 0: cell height
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_NORMAL;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = ANSI_CHARSET;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// A font made from a LOGFONT, through fontconfig; shared by the CFont
// objects and device contexts that use it.
class FontObject;
using HFONT = FontObject*;

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // False when the description names no usable font (an empty or
    // unterminated face name is taken as the default face).
    BOOL CreateFontIndirect(const LOGFONT* logFont);
    // Height in tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointSizeTenths, const std::string& face);
    BOOL GetLogFont(LOGFONT* logFont) const;
    BOOL DeleteObject();
    HFONT GetSafeHandle() const { return m_font.get(); }
    std::shared_ptr<FontObject> Shared() const { return m_font; }

private:
    std::shared_ptr<FontObject> m_font;
};

// The description a font handle was made from; false for a null handle.
BOOL GetFontLogFont(HFONT font, LOGFONT* logFont);

// Fonts from memory (the bytes of a font file, such as one shipped with a
// skin): every face in them can then be chosen by its family name in this
// process, until it ends. The bytes are copied. Returns the number of faces
// added (0 for bytes that are no font, or beyond the size bound) and, when
// asked, the family of the first.
inline constexpr size_t kMaxMemoryFontBytes = 32u << 20;
int AddFontMemResource(const void* data, size_t size, std::string* family = nullptr);
bool IsMemoryFontFamily(const std::string& family);

// Frees the system's font configuration and font list, which looking up a
// face by its family (or a face for a character a face lacks) loads; the
// fonts made so far draw on as before, and the next lookup loads it again.
// False when it was not loaded.
bool ReleaseFontConfiguration();

// Pixels per logical inch of every device context here.
inline constexpr int kLogicalPixelsPerInch = 96;
int MulDiv(int a, int b, int c);

struct TEXTMETRIC {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmAveCharWidth = 0;
};

// ---------------------------------------------------------------- regions

class RegionObject;
using HRGN = RegionObject*;

inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// A region from a list of rectangles (their union).
HRGN CreateRegionFromRects(const std::vector<RECT>& rects);
BOOL DeleteObject(HRGN region);
// dest = a op b (b unused for RGN_COPY); returns the kind of the result.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, RECT* box);
BOOL EqualRgn(HRGN a, HRGN b);
int OffsetRgn(HRGN region, int dx, int dy);
// The region's rectangles, in bands top to bottom.
std::vector<RECT> GetRegionRects(HRGN region);

class CRgn {
public:
    CRgn() = default;
    ~CRgn() { DeleteObject(); }
    CRgn(const CRgn&) = delete;
    CRgn& operator=(const CRgn&) = delete;
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    void Attach(HRGN region) {
        DeleteObject();
        m_region = region;
    }
    HRGN Detach() {
        HRGN r = m_region;
        m_region = nullptr;
        return r;
    }
    BOOL DeleteObject() {
        BOOL ok = m_region != nullptr ? gdi::DeleteObject(m_region) : 0;
        m_region = nullptr;
        return ok;
    }
    HRGN GetSafeHandle() const { return m_region; }

private:
    HRGN m_region = nullptr;
};

// ----------------------------------------------------------- device context

// Raster operations of BitBlt and StretchBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int MM_TEXT = 1;

// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// DrawText's prefixes (without DT_NOPREFIX): "&x" underlines x, "&&" is
// one '&', a lone '&' at the end is dropped. The text as drawn, and where
// the character that the first prefix marks lies in it (its first byte and
// its length in bytes; npos and 0 when there is none).
struct PrefixedText {
    std::string text;
    size_t marked = std::string::npos;
    size_t markedLength = 0;
};
PrefixedText ParsePrefixes(const std::string& text);
// The text as drawn with its prefixes taken out.
inline std::string StripPrefixes(const std::string& text) { return ParsePrefixes(text).text; }

inline constexpr int GRADIENT_FILL_RECT_H = 0;
inline constexpr int GRADIENT_FILL_RECT_V = 1;

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory device context; it starts with a 1 x 1 monochrome bitmap
    // selected, as a new memory context does.
    BOOL CreateCompatibleDC(CDC* other);
    // A context that draws into `bitmap` (a window's back buffer), which it
    // does not own and which cannot be deselected.
    BOOL AttachToBitmap(HBITMAP bitmap);
    BOOL DeleteDC();
    bool IsValid() const;

    // Selection: each returns what was selected before.
    HBITMAP SelectObject(HBITMAP bitmap);
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    HBITMAP GetCurrentBitmap() const { return m_bitmap; }
    CFont* GetCurrentFont() const { return m_font; }
    // The font in effect (the selected one or the default face).
    void GetCurrentLogFont(LOGFONT* logFont) const;

    CPoint SetViewportOrg(int x, int y);
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_windowOrg; }
    int SetMapMode(int mode);
    int GetMapMode() const { return MM_TEXT; }
    void LPtoDP(RECT* rect) const;
    void DPtoLP(RECT* rect) const;
    void LPtoDP(POINT* point) const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }

    // Clipping: the bitmap's area, narrowed by a clip region (device
    // coordinates of the bitmap, as SelectClipRgn takes them).
    int GetClipBox(RECT* rect) const;
    int SelectClipRgn(HRGN region);
    int IntersectClipRect(int left, int top, int right, int bottom);

    // Printing contexts draw straight to their target; here only a flag.
    BOOL IsPrinting() const { return m_printing; }
    void SetPrinting(bool printing) { m_printing = printing; }
    int GetDeviceCaps(int index) const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD rop);
    void FillSolidRect(const RECT& rect, COLORREF colour);
    void FillSolidRect(int x, int y, int width, int height, COLORREF colour);
    void FillRect(const RECT& rect, CBrush* brush);
    void FrameRect(const RECT& rect, CBrush* brush);
    // Outlined with the pen, filled with the brush (right and bottom
    // excluded).
    BOOL Rectangle(int left, int top, int right, int bottom);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    // The ellipse inside the rectangle, outlined with the pen and filled
    // with the brush. A chord is the part of it cut off by the line between
    // the radials through (x1, y1) and (x2, y2), taken counter-clockwise
    // from the first; an arc is that stretch of the outline alone.
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    BOOL Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    // A two-colour gradient across the rectangle.
    BOOL GradientFill(const RECT& rect, COLORREF from, COLORREF to, int mode);
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF colour);

    // Text in UTF-8. Returns the height of the text.
    int DrawText(const std::string& text, RECT* rect, UINT format);
    CSize GetTextExtent(const std::string& text) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    // Draws the text at (x, y) (top-left of its cell).
    BOOL TextOut(int x, int y, const std::string& text);

    // Draws a 32-bit bitmap with its alpha over the context (source
    // rectangle to destination rectangle, scaled), with an optional 5 x 5
    // colour matrix (rows R, G, B, A, translation; null for none).
    BOOL AlphaDraw(HBITMAP bitmap, const RECT& source, const RECT& dest, const float* matrix = nullptr);

protected:
    // For contexts that stand in for another one (borrow its bitmap).
    void BorrowFrom(CDC* other);
    void ReleaseBorrowed();

private:
    struct Clip;
    CPoint ToDevice(int x, int y) const;
    // part: 0 the whole ellipse, 1 a chord, 2 an arc.
    BOOL DrawEllipsePart(RECT box, int part, POINT from, POINT to);
    bool DeviceClip(RECT* clip) const;

    HBITMAP m_bitmap = nullptr;
    HBITMAP m_defaultBitmap = nullptr;  // owned: the 1 x 1 one of a new memory context
    bool m_attached = false;
    bool m_valid = false;
    bool m_printing = false;
    CPoint m_viewportOrg;
    CPoint m_windowOrg;
    CPoint m_pen;
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    CFont* m_font = nullptr;
    CPen* m_penObject = nullptr;
    CBrush* m_brush = nullptr;
    std::vector<RECT> m_clip;  // device rectangles; empty: no clip region
    bool m_hasClip = false;
};

}  // namespace platform::gdi
