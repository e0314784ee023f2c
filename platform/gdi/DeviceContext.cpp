// Device contexts over bitmaps: coordinates, clipping, blits, fills, text.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/text/Utf8.h"

namespace platform::gdi {

namespace {

uint32_t Opaque(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
COLORREF ToColorRef(uint32_t argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

bool Intersect(RECT& a, const RECT& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.right > a.left && a.bottom > a.top;
}

// Sets up a cairo context on the bitmap with the clip rectangles.
cairo_t* BeginCairo(HBITMAP bitmap, const std::vector<RECT>& clips) {
    cairo_t* cr = cairo_create(bitmap->surface);
    for (const RECT& r : clips) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    return cr;
}

void SetColour(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

PrefixedText ParsePrefixes(const std::string& text) {
    PrefixedText out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.text += text[i];
            continue;
        }
        if (++i == text.size()) break;
        if (text[i] != '&' && out.marked == std::string::npos) {
            out.marked = out.text.size();
            size_t end = i + 1;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            out.markedLength = end - i;
        }
        out.text += text[i];
    }
    return out;
}

CDC::CDC() = default;

CDC::~CDC() { DeleteDC(); }

bool CDC::IsValid() const { return m_valid; }

BOOL CDC::CreateCompatibleDC(CDC*) {
    DeleteDC();
    m_defaultBitmap = CreateBitmap(1, 1, true);
    m_bitmap = m_defaultBitmap;
    m_valid = true;
    return 1;
}

BOOL CDC::AttachToBitmap(HBITMAP bitmap) {
    DeleteDC();
    if (bitmap == nullptr) return 0;
    m_bitmap = bitmap;
    m_attached = true;
    m_valid = true;
    return 1;
}

BOOL CDC::DeleteDC() {
    if (!m_valid) return 0;
    if (m_defaultBitmap != nullptr) delete m_defaultBitmap;
    m_defaultBitmap = nullptr;
    m_bitmap = nullptr;
    m_attached = false;
    m_valid = false;
    m_clip.clear();
    m_hasClip = false;
    return 1;
}

void CDC::BorrowFrom(CDC* other) {
    DeleteDC();
    m_bitmap = other->m_bitmap;
    m_attached = true;
    m_valid = other->m_valid;
    m_printing = other->m_printing;
    m_viewportOrg = other->m_viewportOrg;
    m_windowOrg = other->m_windowOrg;
    m_textColour = other->m_textColour;
    m_bkColour = other->m_bkColour;
    m_bkMode = other->m_bkMode;
    m_font = other->m_font;
    m_clip = other->m_clip;
    m_hasClip = other->m_hasClip;
}

void CDC::ReleaseBorrowed() {
    m_bitmap = nullptr;
    m_attached = false;
    m_valid = false;
}

HBITMAP CDC::SelectObject(HBITMAP bitmap) {
    if (!m_valid || m_attached || bitmap == nullptr) return nullptr;
    HBITMAP old = m_bitmap;
    m_bitmap = bitmap;
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = m_font;
    m_font = font;
    return old;
}

CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = m_penObject;
    m_penObject = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = m_brush;
    m_brush = brush;
    return old;
}

void CDC::GetCurrentLogFont(LOGFONT* logFont) const {
    if (m_font != nullptr && m_font->GetLogFont(logFont)) return;
    *logFont = DefaultFont()->logFont;
}

static const FontObject& FontOf(const CFont* font) {
    if (font != nullptr && font->GetSafeHandle() != nullptr) return *font->GetSafeHandle();
    return *DefaultFont();
}

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old = m_viewportOrg;
    m_viewportOrg = CPoint(x, y);
    return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    CPoint old = m_viewportOrg;
    m_viewportOrg = CPoint(old.x + dx, old.y + dy);
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    CPoint old = m_windowOrg;
    m_windowOrg = CPoint(x, y);
    return old;
}

int CDC::SetMapMode(int) { return MM_TEXT; }

CPoint CDC::ToDevice(int x, int y) const {
    return CPoint(x - m_windowOrg.x + m_viewportOrg.x, y - m_windowOrg.y + m_viewportOrg.y);
}

void CDC::LPtoDP(RECT* rect) const {
    const CPoint a = ToDevice(rect->left, rect->top);
    const CPoint b = ToDevice(rect->right, rect->bottom);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CDC::LPtoDP(POINT* point) const {
    const CPoint a = ToDevice(point->x, point->y);
    *point = a;
}

void CDC::DPtoLP(RECT* rect) const {
    const int dx = m_windowOrg.x - m_viewportOrg.x;
    const int dy = m_windowOrg.y - m_viewportOrg.y;
    *rect = RECT{rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    COLORREF old = m_textColour;
    m_textColour = colour & 0xFFFFFF;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    COLORREF old = m_bkColour;
    m_bkColour = colour & 0xFFFFFF;
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

bool CDC::DeviceClip(RECT* clip) const {
    if (!m_valid || m_bitmap == nullptr) return false;
    RECT box{0, 0, m_bitmap->width, m_bitmap->height};
    if (!m_hasClip) {
        *clip = box;
        return box.right > 0 && box.bottom > 0;
    }
    RECT bounds{0, 0, 0, 0};
    bool any = false;
    for (RECT r : m_clip) {
        if (!Intersect(r, box)) continue;
        if (!any) {
            bounds = r;
            any = true;
        } else {
            bounds = RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                          std::max(bounds.bottom, r.bottom)};
        }
    }
    *clip = bounds;
    return any;
}

int CDC::GetClipBox(RECT* rect) const {
    RECT clip;
    if (!DeviceClip(&clip)) {
        *rect = RECT{};
        return NULLREGION;
    }
    DPtoLP(&clip);
    *rect = clip;
    return m_hasClip && m_clip.size() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

int CDC::SelectClipRgn(HRGN region) {
    if (region == nullptr) {
        m_clip.clear();
        m_hasClip = false;
        return SIMPLEREGION;
    }
    m_clip = GetRegionRects(region);
    m_hasClip = true;
    return m_clip.empty() ? NULLREGION : m_clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    RECT r{left, top, right, bottom};
    LPtoDP(&r);
    if (!m_hasClip) {
        m_clip = {RECT{0, 0, m_bitmap != nullptr ? m_bitmap->width : 0, m_bitmap != nullptr ? m_bitmap->height : 0}};
        m_hasClip = true;
    }
    std::vector<RECT> out;
    for (RECT c : m_clip)
        if (Intersect(c, r)) out.push_back(c);
    m_clip = std::move(out);
    return m_clip.empty() ? NULLREGION : SIMPLEREGION;
}

int CDC::GetDeviceCaps(int index) const {
    if (index == LOGPIXELSX || index == LOGPIXELSY) return kLogicalPixelsPerInch;
    return 0;
}

// The device rectangles of the bitmap that drawing may touch.
static std::vector<RECT> ClipList(HBITMAP bitmap, bool hasClip, const std::vector<RECT>& clip) {
    std::vector<RECT> out;
    if (bitmap == nullptr) return out;
    const RECT box{0, 0, bitmap->width, bitmap->height};
    if (!hasClip) {
        out.push_back(box);
        return out;
    }
    for (RECT r : clip)
        if (Intersect(r, box)) out.push_back(r);
    return out;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
    return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!m_valid || m_bitmap == nullptr) return 0;
    const bool needsSource = rop != BLACKNESS && rop != WHITENESS;
    if (needsSource && (source == nullptr || !source->m_valid || source->m_bitmap == nullptr)) return 0;
    if (width <= 0 || height <= 0 || (needsSource && (sw <= 0 || sh <= 0))) return 0;
    const CPoint d = ToDevice(x, y);
    const CPoint s = needsSource ? source->ToDevice(sx, sy) : CPoint();
    HBITMAP dst = m_bitmap;
    HBITMAP src = needsSource ? source->m_bitmap : nullptr;
    // Blitting a bitmap onto itself reads from a copy.
    std::unique_ptr<Bitmap> copy;
    if (src == dst) {
        copy.reset(CopyBitmap(src));
        src = copy.get();
    }
    cairo_surface_flush(dst->surface);
    if (src != nullptr) cairo_surface_flush(src->surface);
    // Pixels are walked at the device pixels of the destination; a source
    // of another scale is read at the nearest of its own.
    const int ds = dst->scale;
    const int ss = src != nullptr ? src->scale : 1;
    const int dstStride = dst->Stride();
    uint32_t* dp = dst->Pixels();
    const uint32_t* spx = src != nullptr ? src->Pixels() : nullptr;
    const int srcStride = src != nullptr ? src->Stride() : 0;
    const int srcWidth = src != nullptr ? src->DeviceWidth() : 0;
    const int srcHeight = src != nullptr ? src->DeviceHeight() : 0;
    const int64_t fromW = static_cast<int64_t>(sw) * ss, fromH = static_cast<int64_t>(sh) * ss;
    const int64_t toW = static_cast<int64_t>(width) * ds, toH = static_cast<int64_t>(height) * ds;
    const int dx0 = d.x * ds, dy0 = d.y * ds, sx0 = s.x * ss, sy0 = s.y * ss;
    const uint32_t white = 0xFFFFFFFFu;
    const uint32_t black = 0xFF000000u;
    const uint32_t monoBk = Opaque(m_bkColour);
    const uint32_t monoFg = Opaque(m_textColour);
    const uint32_t srcKey = source != nullptr ? (Opaque(source->m_bkColour) & 0xFFFFFF) : 0;
    const bool monoToColour = src != nullptr && src->monochrome && !dst->monochrome;
    const bool colourToMono = src != nullptr && !src->monochrome && dst->monochrome;
    const RECT target{d.x, d.y, d.x + width, d.y + height};
    for (RECT area : ClipList(dst, m_hasClip, m_clip)) {
        if (!Intersect(area, target)) continue;
        area = RECT{area.left * ds, area.top * ds, area.right * ds, area.bottom * ds};
        for (int py = area.top; py < area.bottom; ++py) {
            uint32_t* row = dp + static_cast<size_t>(py) * dstStride;
            const int srcY = src != nullptr ? sy0 + static_cast<int>((py - dy0) * fromH / toH) : 0;
            if (src != nullptr && (srcY < 0 || srcY >= srcHeight)) continue;
            const uint32_t* srow = src != nullptr ? spx + static_cast<size_t>(srcY) * srcStride : nullptr;
            if (rop == SRCCOPY && fromW == toW && !monoToColour && !colourToMono) {
                // Straight copy of the part of the row inside the source.
                int from = area.left;
                int to = area.right;
                from = std::max(from, dx0 - sx0);
                to = std::min(to, dx0 - sx0 + srcWidth);
                if (to > from) std::memcpy(row + from, srow + (from - dx0 + sx0), static_cast<size_t>(to - from) * 4);
                continue;
            }
            for (int px = area.left; px < area.right; ++px) {
                uint32_t sp = 0;
                if (src != nullptr) {
                    const int srcX = sx0 + static_cast<int>((px - dx0) * fromW / toW);
                    if (srcX < 0 || srcX >= srcWidth) continue;
                    sp = srow[srcX];
                    if (monoToColour) {
                        sp = (sp & 0xFFFFFF) == 0xFFFFFF ? monoBk : monoFg;
                    } else if (colourToMono) {
                        sp = (Unpremultiply(sp) & 0xFFFFFF) == srcKey ? white : black;
                    }
                }
                uint32_t& dpx = row[px];
                switch (rop) {
                    case SRCCOPY:
                        dpx = sp;
                        break;
                    case SRCAND:
                        dpx = 0xFF000000u | (dpx & sp & 0xFFFFFF);
                        break;
                    case SRCINVERT:
                        dpx = 0xFF000000u | ((dpx ^ sp) & 0xFFFFFF);
                        break;
                    case SRCPAINT:
                        dpx = 0xFF000000u | ((dpx | sp) & 0xFFFFFF);
                        break;
                    case BLACKNESS:
                        dpx = black;
                        break;
                    case WHITENESS:
                        dpx = white;
                        break;
                    default:
                        dpx = sp;
                        break;
                }
            }
        }
    }
    cairo_surface_mark_dirty(dst->surface);
    return 1;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour) {
    if (!m_valid || m_bitmap == nullptr) return;
    RECT r = rect;
    LPtoDP(&r);
    cairo_surface_flush(m_bitmap->surface);
    uint32_t* p = m_bitmap->Pixels();
    const int stride = m_bitmap->Stride();
    uint32_t value = Opaque(colour);
    if (m_bitmap->monochrome) value = (colour & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFFFFu : 0xFF000000u;
    const int scale = m_bitmap->scale;
    for (RECT area : ClipList(m_bitmap, m_hasClip, m_clip)) {
        if (!Intersect(area, r)) continue;
        area = RECT{area.left * scale, area.top * scale, area.right * scale, area.bottom * scale};
        for (int y = area.top; y < area.bottom; ++y)
            std::fill(p + static_cast<size_t>(y) * stride + area.left, p + static_cast<size_t>(y) * stride + area.right,
                      value);
    }
    cairo_surface_mark_dirty(m_bitmap->surface);
    m_bkColour = colour & 0xFFFFFF;  // as the class library's FillSolidRect leaves it
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour) {
    FillSolidRect(RECT{x, y, x + width, y + height}, colour);
}

void CDC::FillRect(const RECT& rect, CBrush* brush) {
    if (brush == nullptr || brush->GetSafeHandle() == nullptr || brush->GetSafeHandle()->hollow) return;
    const COLORREF keep = m_bkColour;
    FillSolidRect(rect, brush->GetSafeHandle()->colour);
    m_bkColour = keep;
}

void CDC::FrameRect(const RECT& rect, CBrush* brush) {
    FillRect(RECT{rect.left, rect.top, rect.right, rect.top + 1}, brush);
    FillRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, brush);
    FillRect(RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, brush);
    FillRect(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, brush);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!m_valid) return 0;
    const COLORREF keep = m_bkColour;
    const bool pen = m_penObject == nullptr || m_penObject->GetSafeHandle() == nullptr ||
                     m_penObject->GetSafeHandle()->style != PS_NULL;
    const int w =
        pen ? (m_penObject != nullptr && m_penObject->GetSafeHandle() ? m_penObject->GetSafeHandle()->width : 1) : 0;
    const COLORREF penColour =
        m_penObject != nullptr && m_penObject->GetSafeHandle() ? m_penObject->GetSafeHandle()->colour : 0;
    if (m_brush == nullptr) {
        FillSolidRect(RECT{left + w, top + w, right - w, bottom - w}, 0xFFFFFF);  // the default white brush
    } else if (m_brush->GetSafeHandle() != nullptr && !m_brush->GetSafeHandle()->hollow) {
        FillSolidRect(RECT{left + w, top + w, right - w, bottom - w}, m_brush->GetSafeHandle()->colour);
    }
    if (w > 0) {
        FillSolidRect(RECT{left, top, right, top + w}, penColour);
        FillSolidRect(RECT{left, bottom - w, right, bottom}, penColour);
        FillSolidRect(RECT{left, top, left + w, bottom}, penColour);
        FillSolidRect(RECT{right - w, top, right, bottom}, penColour);
    }
    m_bkColour = keep;
    return 1;
}

namespace {

enum class EllipsePart { kWhole, kChord, kArc };

// The ellipse's path (or the counter-clockwise stretch between the two
// radials) in device pixels; angles on the screen, y downwards.
void EllipsePath(cairo_t* cr, const RECT& box, double inset, EllipsePart part, POINT from, POINT to) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = std::max(0.5, (box.right - box.left) / 2.0 - inset);
    const double ry = std::max(0.5, (box.bottom - box.top) / 2.0 - inset);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (part == EllipsePart::kWhole) {
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
    } else {
        // Counter-clockwise on the screen is clockwise in cairo's y-down angles.
        const double a1 = std::atan2((from.y - cy) / ry, (from.x - cx) / rx);
        const double a2 = std::atan2((to.y - cy) / ry, (to.x - cx) / rx);
        cairo_arc_negative(cr, 0, 0, 1, a1, a2);
        if (part == EllipsePart::kChord) cairo_close_path(cr);
    }
    cairo_restore(cr);
}

}  // namespace

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    return DrawEllipsePart(RECT{left, top, right, bottom}, 0, POINT{}, POINT{});
}

BOOL CDC::Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    return DrawEllipsePart(RECT{left, top, right, bottom}, 1, POINT{x1, y1}, POINT{x2, y2});
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    return DrawEllipsePart(RECT{left, top, right, bottom}, 2, POINT{x1, y1}, POINT{x2, y2});
}

BOOL CDC::DrawEllipsePart(RECT box, int part, POINT from, POINT to) {
    if (!m_valid || m_bitmap == nullptr) return 0;
    if (box.right <= box.left || box.bottom <= box.top) return 1;
    LPtoDP(&box);
    LPtoDP(&from);
    LPtoDP(&to);
    const std::vector<RECT> clips = ClipList(m_bitmap, m_hasClip, m_clip);
    if (clips.empty()) return 1;
    const PenObject* pen = m_penObject != nullptr ? m_penObject->GetSafeHandle() : nullptr;
    const BrushObject* brush = m_brush != nullptr ? m_brush->GetSafeHandle() : nullptr;
    const bool outline = pen == nullptr || pen->style != PS_NULL;
    const int width = pen != nullptr ? std::max(1, pen->width) : 1;
    cairo_surface_flush(m_bitmap->surface);
    cairo_t* cr = BeginCairo(m_bitmap, clips);
    // The outline lies inside the box, as GDI draws it.
    const double inset = outline ? width / 2.0 : 0.0;
    const auto shape = static_cast<EllipsePart>(part);
    EllipsePath(cr, box, inset, shape, from, to);
    if (shape != EllipsePart::kArc && (brush == nullptr || !brush->hollow)) {
        SetColour(cr, brush != nullptr ? brush->colour : 0xFFFFFF);
        cairo_fill_preserve(cr);
    }
    if (outline) {
        SetColour(cr, pen != nullptr ? pen->colour : 0);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(m_bitmap->surface);
    return 1;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old = m_pen;
    m_pen = CPoint(x, y);
    return old;
}

namespace {

bool Inside(const RECT& box, int x, int y) { return x >= box.left && x < box.right && y >= box.top && y < box.bottom; }

// Cuts the segment from (x0, y0) to (x1, y1) to the box (Liang-Barsky);
// false when no part of it lies there.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const RECT& box) {
    const double dx = x1 - x0, dy = y1 - y0;
    double enter = 0.0, leave = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - 1 - x0, y0 - box.top, box.bottom - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave) return false;
    }
    const double sx = x0, sy = y0;
    x0 = sx + enter * dx, y0 = sy + enter * dy;
    x1 = sx + leave * dx, y1 = sy + leave * dy;
    return true;
}

}  // namespace

BOOL CDC::LineTo(int x, int y) {
    if (!m_valid) return 0;
    const PenObject* pen = m_penObject != nullptr ? m_penObject->GetSafeHandle() : nullptr;
    const CPoint from = m_pen;
    m_pen = CPoint(x, y);
    if ((pen != nullptr && pen->style == PS_NULL) || m_bitmap == nullptr) return 1;
    const COLORREF colour = pen != nullptr ? pen->colour : 0;
    const int w = pen != nullptr ? pen->width : 1;
    // Only the stretch that can touch the bitmap is walked: a line from far
    // outside would take a step for every pixel on its way.
    RECT reach{0, 0, m_bitmap->width, m_bitmap->height};
    DPtoLP(&reach);
    reach = RECT{reach.left - w - 1, reach.top - w - 1, reach.right + w + 1, reach.bottom + w + 1};
    int x0 = from.x;
    int y0 = from.y;
    if (!Inside(reach, x0, y0) || !Inside(reach, x, y)) {
        double ax = x0, ay = y0, bx = x, by = y;
        if (!ClipSegment(ax, ay, bx, by, reach)) return 1;
        x0 = static_cast<int>(std::lround(ax)), y0 = static_cast<int>(std::lround(ay));
        x = static_cast<int>(std::lround(bx)), y = static_cast<int>(std::lround(by));
    }
    const COLORREF keep = m_bkColour;
    // Bresenham, last point excluded.
    const int dx = std::abs(x - x0);
    const int dy = -std::abs(y - y0);
    const int stepX = x0 < x ? 1 : -1;
    const int stepY = y0 < y ? 1 : -1;
    int err = dx + dy;
    while (x0 != x || y0 != y) {
        FillSolidRect(RECT{x0 - (w - 1) / 2, y0 - (w - 1) / 2, x0 + w / 2 + 1, y0 + w / 2 + 1}, colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += stepY;
        }
    }
    m_bkColour = keep;
    return 1;
}

BOOL CDC::GradientFill(const RECT& rect, COLORREF from, COLORREF to, int mode) {
    if (!m_valid) return 0;
    const bool vertical = mode == GRADIENT_FILL_RECT_V;
    const int steps = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    if (steps <= 0) return 1;
    const COLORREF keep = m_bkColour;
    for (int i = 0; i < steps; ++i) {
        auto mix = [&](unsigned a, unsigned b) {
            return static_cast<unsigned>(static_cast<int>(a) + (static_cast<int>(b) - static_cast<int>(a)) * i / steps);
        };
        const COLORREF c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                               mix(GetBValue(from), GetBValue(to)));
        if (vertical)
            FillSolidRect(RECT{rect.left, rect.top + i, rect.right, rect.top + i + 1}, c);
        else
            FillSolidRect(RECT{rect.left + i, rect.top, rect.left + i + 1, rect.bottom}, c);
    }
    m_bkColour = keep;
    return 1;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!m_valid || m_bitmap == nullptr) return CLR_INVALID;
    const CPoint d = ToDevice(x, y);
    if (d.x < 0 || d.y < 0 || d.x >= m_bitmap->width || d.y >= m_bitmap->height) return CLR_INVALID;
    return ToColorRef(GetBitmapPixel(m_bitmap, d.x, d.y));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    const COLORREF keep = m_bkColour;
    FillSolidRect(RECT{x, y, x + 1, y + 1}, colour);
    m_bkColour = keep;
    return colour & 0xFFFFFF;
}

CSize CDC::GetTextExtent(const std::string& text) const {
    const FontObject& font = FontOf(m_font);
    return CSize(font.Width(text), font.Height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (metrics == nullptr) return 0;
    const FontObject& font = FontOf(m_font);
    metrics->tmAscent = font.ascent;
    metrics->tmDescent = font.descent;
    metrics->tmHeight = font.Height();
    metrics->tmAveCharWidth = font.Width("x");
    return 1;
}

BOOL CDC::TextOut(int x, int y, const std::string& text) {
    RECT r{x, y, x + 0x3FFFFFFF, y + 0x3FFFFFFF};
    DrawText(text, &r, DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE);
    return 1;
}

int CDC::DrawText(const std::string& input, RECT* rect, UINT format) {
    if (rect == nullptr) return 0;
    const FontObject& font = FontOf(m_font);
    // On one line, carriage returns and line feeds break nothing and show
    // as nothing; otherwise CR LF, a lone CR and a lone LF each break it.
    std::string source;
    source.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c != '\r' && c != '\n') {
            source.push_back(c);
            continue;
        }
        if (!(format & DT_SINGLELINE)) source.push_back('\n');
        if (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
    }
    PrefixedText prefixed;
    if (format & DT_NOPREFIX)
        prefixed.text = source;
    else
        prefixed = ParsePrefixes(source);
    const std::string& text = prefixed.text;
    std::vector<std::string> lines;
    std::vector<size_t> starts;  // where each line begins in the text
    if (format & DT_SINGLELINE) {
        lines.push_back(text);
        starts.push_back(0);
    } else {
        size_t start = 0;
        while (true) {
            size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            starts.push_back(start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const int lineHeight = font.Height();
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, font.Width(line));
    const int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    if (!m_valid || m_bitmap == nullptr) return total;
    const int boxWidth = rect->right - rect->left;
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    std::vector<RECT> clips = ClipList(m_bitmap, m_hasClip, m_clip);
    if (!(format & DT_NOCLIP)) {
        RECT box = *rect;
        LPtoDP(&box);
        std::vector<RECT> narrowed;
        for (RECT c : clips)
            if (Intersect(c, box)) narrowed.push_back(c);
        clips = std::move(narrowed);
    }
    if (clips.empty()) return total;
    cairo_t* cr = BeginCairo(m_bitmap, clips);
    for (size_t index = 0; index < lines.size(); ++index) {
        std::string line = lines[index];
        // The marked character, when it is in this line.
        size_t marked = prefixed.marked - starts[index];
        if (prefixed.marked < starts[index] || marked + prefixed.markedLength > line.size()) marked = std::string::npos;
        int width = font.Width(line);
        if ((format & DT_END_ELLIPSIS) && width > boxWidth) {
            // Drop characters from the end until the text and "..." fit.
            while (!line.empty()) {
                size_t cut = line.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                line.erase(cut);
                if (font.Width(line + "...") <= boxWidth) break;
            }
            if (marked != std::string::npos && marked + prefixed.markedLength > line.size()) marked = std::string::npos;
            line += "...";
            width = font.Width(line);
        }
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        const CPoint d = ToDevice(x, y);
        if (m_bkMode == OPAQUE) {
            SetColour(cr, m_bkColour);
            cairo_rectangle(cr, d.x, d.y, width, lineHeight);
            cairo_fill(cr);
        }
        SetColour(cr, m_textColour);
        cairo_move_to(cr, d.x, d.y + font.ascent);
        font.Show(cr, line);
        if (font.logFont.lfUnderline) {
            const int thickness = std::max(1, lineHeight / 14);
            cairo_rectangle(cr, d.x, d.y + font.ascent + 1, width, thickness);
            cairo_fill(cr);
        }
        if (marked != std::string::npos) {
            const int from = font.Width(line.substr(0, marked));
            const int length = font.Width(line.substr(marked, prefixed.markedLength));
            cairo_rectangle(cr, d.x + from, d.y + font.ascent + 1, length, std::max(1, lineHeight / 14));
            cairo_fill(cr);
        }
        if (font.logFont.lfStrikeOut) {
            cairo_rectangle(cr, d.x, d.y + font.ascent * 2 / 3, width, 1);
            cairo_fill(cr);
        }
        y += lineHeight;
    }
    cairo_destroy(cr);
    return total;
}

BOOL CDC::AlphaDraw(HBITMAP bitmap, const RECT& source, const RECT& dest, const float* matrix) {
    if (!m_valid || m_bitmap == nullptr || bitmap == nullptr) return 0;
    const int sw = source.right - source.left;
    const int sh = source.bottom - source.top;
    const int dw = dest.right - dest.left;
    const int dh = dest.bottom - dest.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    std::unique_ptr<Bitmap> filtered;
    HBITMAP from = bitmap;
    static const float kIdentity[25] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    if (matrix != nullptr && std::memcmp(matrix, kIdentity, sizeof kIdentity) != 0) {
        filtered.reset(CopyBitmap(bitmap));
        if (!filtered) return 0;
        int stride = 0;
        uint32_t* p = BeginPixelAccess(filtered.get(), &stride);
        for (int y = 0; y < filtered->DeviceHeight(); ++y) {
            for (int x = 0; x < filtered->DeviceWidth(); ++x) {
                uint32_t& px = p[static_cast<size_t>(y) * stride + x];
                const uint32_t v = Unpremultiply(px);
                const float in[4] = {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f,
                                     (v >> 24) / 255.0f};
                uint32_t out[4];
                for (int c = 0; c < 4; ++c) {
                    float sum = matrix[20 + c];
                    for (int r = 0; r < 4; ++r) sum += in[r] * matrix[r * 5 + c];
                    out[c] = static_cast<uint32_t>(std::lround(std::clamp(sum, 0.0f, 1.0f) * 255.0f));
                }
                px = Premultiply((out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2]);
            }
        }
        EndPixelAccess(filtered.get());
        from = filtered.get();
    }
    RECT d = dest;
    LPtoDP(&d);
    std::vector<RECT> clips = ClipList(m_bitmap, m_hasClip, m_clip);
    if (clips.empty()) return 1;
    cairo_t* cr = BeginCairo(m_bitmap, clips);
    cairo_rectangle(cr, d.left, d.top, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
    cairo_set_source_surface(cr, from->surface, -source.left, -source.top);
    cairo_pattern_set_filter(cairo_get_source(cr), (dw == sw && dh == sh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return 1;
}

}  // namespace platform::gdi
