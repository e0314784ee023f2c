/*
 * Draws controls' faces, marks, frames and text on a device context from a palette and a set of
 * state bits. The control-level functions pick colours by state and pass them to a few shape
 * functions; those describe each shape as a signed distance, sample it into a Canvas and blend the
 * result onto the context in one draw. Hover and pressed shades mostly come from moving a colour's
 * HSL lightness, while text goes through one helper that puts the context's settings back. Nothing
 * is kept between calls except the fonts, which are cached per thread.
 */
#include "platform/win/controls/PlainLook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::win::look {

namespace {

using gdi::GetBValue;
using gdi::GetGValue;
using gdi::GetRValue;

// The slot is filled on the first call only; later calls return the same font and ignore `pixels`
// and `weight`, so a slot must always be used with one size and weight.
gdi::CFont* MakeFont(std::unique_ptr<gdi::CFont>& slot, int pixels, int weight) {
    if (!slot) {
        slot = std::make_unique<gdi::CFont>();
        gdi::LOGFONT lf;
        // A negative height asks for the character height; a positive one would be taken as the
        // cell height, which includes internal leading, and give smaller letters.
        lf.lfHeight = -pixels;
        lf.lfWeight = weight;
        std::strncpy(lf.lfFaceName, kFontFace, gdi::LF_FACESIZE - 1);
        slot->CreateFontIndirect(&lf);
    }
    return slot.get();
}

// A small premultiplied canvas over the pixels a shape touches; shapes are
// given as signed distances (negative inside), sampled at pixel centres.
class Canvas {
public:
    // Bounds are widened to whole pixels so that partly covered edge pixels are kept: 2.3 to 8.1
    // becomes 2 to 9, a width of 7. Reversed bounds give a size of zero, not a negative one.
    Canvas(double left, double top, double right, double bottom)
        : m_left(static_cast<int>(std::floor(left))),
          m_top(static_cast<int>(std::floor(top))),
          m_width(std::max(0, static_cast<int>(std::ceil(right)) - m_left)),
          m_height(std::max(0, static_cast<int>(std::ceil(bottom)) - m_top)),
          m_pixels(static_cast<size_t>(m_width) * m_height * 4, 0.0f) {}

    // Paints `colour` where `coverage` (0..1) of each pixel is covered.
    template <class Coverage>
    void Paint(const Coverage& coverage, COLORREF colour) {
        // Tested before the colour is split into channels, since kNoColour is a marker and not a
        // colour to paint.
        if (colour == kNoColour) return;
        const float rgb[3] = {GetRValue(colour) / 255.0f, GetGValue(colour) / 255.0f, GetBValue(colour) / 255.0f};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                // The sample point is the pixel's centre in the context's coordinates. The clamp
                // lets coverage functions return values outside 0..1, as the distance helpers
                // below do.
                const auto a = static_cast<float>(std::clamp(coverage(m_left + x + 0.5, m_top + y + 0.5), 0.0, 1.0));
                if (a <= 0.0f) continue;
                float* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
                // Source-over blending, so a later Paint lies on top of an earlier one; callers
                // paint the fill first and the border after it.
                for (int c = 0; c < 3; ++c) p[c] = rgb[c] * a + p[c] * (1.0f - a);
                p[3] = a + p[3] * (1.0f - a);
            }
    }

    // Turns the premultiplied floats back into straight colour with separate alpha, 8 bits per
    // channel. White at half coverage is stored as 0.5 with alpha 0.5 and comes out as 255 with
    // alpha 128.
    void DrawOn(CDC& dc) const {
        if (m_width == 0 || m_height == 0) return;
        std::vector<uint32_t> argb(static_cast<size_t>(m_width) * m_height);
        for (size_t i = 0; i < argb.size(); ++i) {
            const float* p = &m_pixels[i * 4];
            const float a = p[3];
            // An untouched pixel has alpha 0 and would divide by zero; it becomes transparent
            // black.
            auto channel = [a](float v) { return a > 0 ? static_cast<uint32_t>(std::lround(v / a * 255.0f)) : 0u; };
            argb[i] = (static_cast<uint32_t>(std::lround(a * 255.0f)) << 24) | (channel(p[0]) << 16) |
                      (channel(p[1]) << 8) | channel(p[2]);
        }
        gdi::HBITMAP bitmap = gdi::CreateBitmapFromPixels(m_width, m_height, argb.data());
        if (bitmap == nullptr) return;
        dc.AlphaDraw(bitmap, RECT{0, 0, m_width, m_height}, RECT{m_left, m_top, m_left + m_width, m_top + m_height});
        // The bitmap belongs to this call and is needed only until the draw has been made.
        gdi::DeleteObject(bitmap);
    }

private:
    // The declaration order matters: the constructor computes the width and height from m_left and
    // m_top, which must be initialised first.
    int m_left;
    int m_top;
    int m_width;
    int m_height;
    std::vector<float> m_pixels;  // premultiplied r, g, b, a
};

// Folds the point into one quadrant around the centre and measures to a box shrunk by the radius,
// then subtracts the radius. For a 10 by 10 rectangle at the origin with radius 4, the point (0.5,
// 5) gives qx 3.5 and qy -1, so the distance is 3.5 - 4 = -0.5, half a pixel inside.
double RoundRectDistance(double px, double py, const RECT& r, double radius) {
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double hx = (r.right - r.left) / 2.0;
    const double hy = (r.bottom - r.top) / 2.0;
    // A radius above half the shorter side would make the inner box negative; limited like this,
    // the shape ends as a pill or a circle.
    radius = std::min({radius, hx, hy});
    const double qx = std::abs(px - cx) - (hx - radius);
    const double qy = std::abs(py - cy) - (hy - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Projects the point onto the line and limits `t` to the segment, so beyond an end the distance is
// to the end point itself. That is what makes stroke ends and joins round. Two equal points count
// as a single dot.
double SegmentDistance(double px, double py, PointF a, PointF b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Coverage of a pixel by the inside of a distance field, and by a band
// `width` wide just inside its edge.
double Inside(double d) { return 0.5 - d; }
// Both return raw values for Canvas::Paint to clamp. With width 1, the pixel centre half a pixel
// inside a straight edge (d = -0.5) gets 1 and the next one in (d = -1.5) gets 0, so a thin border
// is one crisp row.
double Band(double d, double width) { return 0.5 - (std::abs(d + width / 2.0) - width / 2.0); }

// All three results are in 0..1, hue included, so a full turn of the colour wheel is 1 and not
// 360.
void RgbToHsl(COLORREF c, double* h, double* s, double* l) {
    const double r = GetRValue(c) / 255.0;
    const double g = GetGValue(c) / 255.0;
    const double b = GetBValue(c) / 255.0;
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    *l = (hi + lo) / 2.0;
    // Greys have no hue, and the divisions by `d` below would fail for them. Past this point the
    // saturation's divisors cannot be zero either.
    if (hi == lo) {
        *h = *s = 0.0;
        return;
    }
    const double d = hi - lo;
    *s = *l > 0.5 ? d / (2.0 - hi - lo) : d / (hi + lo);
    if (hi == r)
        *h = (g - b) / d + (g < b ? 6.0 : 0.0);
    else if (hi == g)
        *h = (b - r) / d + 2.0;
    else
        *h = (r - g) / d + 4.0;
    *h /= 6.0;
}

// One channel of the colour for hue `t`. Callers pass a hue in 0..1 moved by at most a third, so a
// single wrap in either direction is enough.
double HueToRgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

COLORREF HslToRgb(double h, double s, double l) {
    double r = l;
    double g = l;
    double b = l;
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = HueToRgb(p, q, h + 1.0 / 3);
        g = HueToRgb(p, q, h);
        b = HueToRgb(p, q, h - 1.0 / 3);
    }
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return gdi::RGB(byte(r), byte(g), byte(b));
}

// The points are added to the lightness, not scaled by it: 10 points down takes 0.90 to 0.80 and
// 0.30 to 0.20. Results stop at black and white, so lightening white changes nothing.
COLORREF ShiftLightness(COLORREF colour, int points) {
    double h = 0;
    double s = 0;
    double l = 0;
    RgbToHsl(colour, &h, &s, &l);
    return HslToRgb(h, s, std::clamp(l + points / 100.0, 0.0, 1.0));
}

// WCAG relative luminance: each channel is made linear before weighting, because sRGB bytes are
// not proportional to light.
double Luminance(COLORREF c) {
    auto linear = [](unsigned v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(GetRValue(c)) + 0.7152 * linear(GetGValue(c)) + 0.0722 * linear(GetBValue(c));
}

// The box sits 2 px from the cell's left edge, (18 - 14) / 2, whatever the cell's width, and is
// centred in the cell's real height. In a cell 22 px high it starts 4 px down.
RECT MarkBox(const RECT& cell) {
    const int top = cell.top + (cell.bottom - cell.top - kCheckBox) / 2;
    const int left = cell.left + (kCheckHeight - kCheckBox) / 2;
    return RECT{left, top, left + kCheckBox, top + kCheckBox};
}

RECT Inflated(const RECT& r, int by) { return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

// Each font getter has its own thread-local slot, so the returned pointer stays owned here and is
// valid until the calling thread ends. Callers must not delete it.
gdi::CFont* BodyFont() {
    thread_local std::unique_ptr<gdi::CFont> font;
    return MakeFont(font, kBodyFontPixels, gdi::FW_NORMAL);
}
gdi::CFont* SecondaryFont() {
    thread_local std::unique_ptr<gdi::CFont> font;
    return MakeFont(font, kSecondaryFontPixels, gdi::FW_NORMAL);
}
gdi::CFont* TitleFont() {
    thread_local std::unique_ptr<gdi::CFont> font;
    return MakeFont(font, kTitleFontPixels, gdi::FW_BOLD);
}
gdi::CFont* BoldBodyFont() {
    thread_local std::unique_ptr<gdi::CFont> font;
    return MakeFont(font, kBodyFontPixels, gdi::FW_BOLD);
}

COLORREF Lighter(COLORREF colour, int points) { return ShiftLightness(colour, points); }
COLORREF Darker(COLORREF colour, int points) { return ShiftLightness(colour, -points); }

COLORREF Mix(COLORREF a, COLORREF b, int weight) {
    weight = std::clamp(weight, 0, 255);
    auto mix = [weight](unsigned x, unsigned y) {
        // Adding 127 rounds to the nearest value instead of down: 10 and 20 at weight 200 make
        // 4550 / 255 = 17.84, which gives 18.
        return static_cast<unsigned>((static_cast<int>(x) * (255 - weight) + static_cast<int>(y) * weight + 127) / 255);
    };
    return gdi::RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The order of the tests sets the priority: disabled beats pressed, and pressed beats hover, as
// both bits may be set while the button is held down.
COLORREF StateFill(COLORREF normal, unsigned state) {
    if (state & kDisabled) return normal;
    if (state & kPressed) return Darker(normal, 10);
    if (state & kHover) return Lighter(normal, 8);
    return normal;
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Black and
// white give 1.05 / 0.05 = 21.
double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The border lies inside `rect`, over the outer part of the fill, so a wider border does not
// enlarge the shape. An empty or reversed rectangle draws nothing.
void RoundRect(CDC& dc, const RECT& rect, int radius, COLORREF fill, COLORREF border, int borderWidth) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    Canvas canvas(rect.left, rect.top, rect.right, rect.bottom);
    auto distance = [&](double x, double y) { return RoundRectDistance(x, y, rect, radius); };
    canvas.Paint([&](double x, double y) { return Inside(distance(x, y)); }, fill);
    if (borderWidth > 0) canvas.Paint([&](double x, double y) { return Band(distance(x, y), borderWidth); }, border);
    canvas.DrawOn(dc);
}

void FocusRing(CDC& dc, const RECT& rect, int radius) {
    RoundRect(dc, rect, radius, kNoColour, kFocusRing, kFocusRingWidth);
}

// As with RoundRect, the border grows inwards from `radius`; to put a ring around a circle, pass a
// larger radius.
void Circle(CDC& dc, double cx, double cy, double radius, COLORREF fill, COLORREF border, double borderWidth) {
    Canvas canvas(cx - radius, cy - radius, cx + radius, cy + radius);
    auto distance = [&](double x, double y) { return std::hypot(x - cx, y - cy) - radius; };
    canvas.Paint([&](double x, double y) { return Inside(distance(x, y)); }, fill);
    if (borderWidth > 0) canvas.Paint([&](double x, double y) { return Band(distance(x, y), borderWidth); }, border);
    canvas.DrawOn(dc);
}

void Polyline(CDC& dc, const PointF* points, int count, COLORREF colour, double width) {
    if (count < 2) return;
    double l = points[0].x;
    double t = points[0].y;
    double r = l;
    double b = t;
    for (int i = 1; i < count; ++i) {
        l = std::min(l, points[i].x), r = std::max(r, points[i].x);
        t = std::min(t, points[i].y), b = std::max(b, points[i].y);
    }
    // The stroke reaches half its width past the points, and the extra pixel leaves room for its
    // smooth edge; without the padding the ends would be cut off.
    const double pad = width / 2.0 + 1.0;
    Canvas canvas(l - pad, t - pad, r + pad, b + pad);
    canvas.Paint(
        [&](double x, double y) {
            double d = 1e9;
            // Taking the nearest segment treats the whole line as one shape, so joins are not
            // painted twice and do not look darker.
            for (int i = 1; i < count; ++i) d = std::min(d, SegmentDistance(x, y, points[i - 1], points[i]));
            return Inside(d - width / 2.0);
        },
        colour);
    canvas.DrawOn(dc);
}

// The arrow is 7 px across and 4 px deep between its points at any size of `rect`, which only
// supplies the centre.
void Chevron(CDC& dc, const RECT& rect, Direction direction, COLORREF colour) {
    const double cx = (rect.left + rect.right) / 2.0;
    const double cy = (rect.top + rect.bottom) / 2.0;
    constexpr double kHalf = 3.5;
    constexpr double kDepth = 2.0;
    PointF p[3];
    switch (direction) {
        case Direction::Down:
            p[0] = {cx - kHalf, cy - kDepth}, p[1] = {cx, cy + kDepth}, p[2] = {cx + kHalf, cy - kDepth};
            break;
        case Direction::Up:
            p[0] = {cx - kHalf, cy + kDepth}, p[1] = {cx, cy - kDepth}, p[2] = {cx + kHalf, cy + kDepth};
            break;
        case Direction::Left:
            p[0] = {cx + kDepth, cy - kHalf}, p[1] = {cx - kDepth, cy}, p[2] = {cx + kDepth, cy + kHalf};
            break;
        case Direction::Right:
            p[0] = {cx - kDepth, cy - kHalf}, p[1] = {cx + kDepth, cy}, p[2] = {cx - kDepth, cy + kHalf};
            break;
    }
    Polyline(dc, p, 3, colour, 1.5);
}

void CheckMark(CDC& dc, const RECT& box, COLORREF colour) {
    const double w = box.right - box.left;
    const double h = box.bottom - box.top;
    // Fractions of the box, so the mark scales with it. In a 14 px box the stroke runs from about
    // (3.4, 7.3) through (6.0, 9.9) to (10.8, 4.3).
    const PointF p[3] = {{box.left + w * 0.24, box.top + h * 0.52},
                         {box.left + w * 0.43, box.top + h * 0.71},
                         {box.left + w * 0.77, box.top + h * 0.31}};
    Polyline(dc, p, 3, colour, 1.75);
}

namespace {

// Font, colour and background mode are restored in the end, so callers can draw text without
// saving the context. A null font means the body font.
void OneLine(CDC& dc, const std::string& text, const RECT& rect, COLORREF colour, gdi::CFont* font, gdi::UINT format) {
    if (text.empty()) return;
    gdi::CFont* old = dc.SelectObject(font != nullptr ? font : BodyFont());
    const COLORREF oldColour = dc.SetTextColor(colour);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    RECT r = rect;
    dc.DrawText(text, &r, format | gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.SelectObject(old);
}

}  // namespace

void Text(CDC& dc, const std::string& text, const RECT& rect, COLORREF colour, gdi::CFont* font, gdi::UINT format) {
    OneLine(dc, text, rect, colour, font, format | gdi::DT_NOPREFIX);
}

// Clears DT_NOPREFIX even if the caller passed it, since that flag would show the '&' instead of
// underlining the mnemonic.
void LabelText(CDC& dc, const std::string& text, const RECT& rect, COLORREF colour, gdi::CFont* font,
               gdi::UINT format) {
    OneLine(dc, text, rect, colour, font, format & ~gdi::DT_NOPREFIX);
}

// Measures with the same fallback font as the drawing functions, so pass the font and width used
// there. Text exactly `width` wide counts as fitting.
bool TextIsElided(CDC& dc, const std::string& text, int width, gdi::CFont* font) {
    gdi::CFont* old = dc.SelectObject(font != nullptr ? font : BodyFont());
    const bool elided = dc.GetTextExtent(text).cx > width;
    dc.SelectObject(old);
    return elided;
}

COLORREF ButtonFace(CDC& dc, const RECT& rect, unsigned state) {
    COLORREF text = kText;
    // Leaves early, so a disabled button shows neither the default colour nor a focus ring, even
    // if those bits are set.
    if (state & kDisabled) {
        RoundRect(dc, rect, kCornerRadius, kDisabledFace, kDisabledBorder);
        return kDisabledText;
    }
    if (state & kDefault) {
        const COLORREF fill = (state & kPressed) ? Darker(kPrimary, 10) : (state & kHover) ? kPrimaryHover : kPrimary;
        RoundRect(dc, rect, kCornerRadius, fill, fill);
        text = kSelectionText;
    } else {
        const COLORREF border = (state & kPressed) ? Darker(kBorder, 10) : kBorder;
        RoundRect(dc, rect, kCornerRadius, StateFill(kButtonFace, state), border);
    }
    // Drawn last, because the ring shares the outer pixels with the face's border and has to cover
    // it.
    if (state & kFocused) FocusRing(dc, rect);
    return text;
}

void CheckBoxMark(CDC& dc, const RECT& cell, unsigned state) {
    const RECT box = MarkBox(cell);
    constexpr int kRadius = 3;
    const bool marked = (state & (kChecked | kMixed)) != 0;
    if (state & kDisabled) {
        RoundRect(dc, box, kRadius, kDisabledFace, kDisabledBorder);
    } else if (marked) {
        const COLORREF fill = StateFill(kPrimary, state);
        RoundRect(dc, box, kRadius, fill, fill);
    } else {
        const COLORREF border = (state & (kHover | kPressed)) ? kPrimary : kMarkOutline;
        RoundRect(dc, box, kRadius, (state & kPressed) ? Darker(kField, 10) : kField, border);
    }
    const COLORREF mark = (state & kDisabled) ? kDisabledText : kSelectionText;
    // Tested before kChecked: if both bits are set the dash is drawn and not the tick.
    if (state & kMixed) {
        const double y = (box.top + box.bottom) / 2.0;
        const PointF p[2] = {{box.left + 3.5, y}, {box.right - 3.5, y}};
        Polyline(dc, p, 2, mark, 2.0);
    } else if (state & kChecked) {
        CheckMark(dc, box, mark);
    }
    // The ring goes around the box, not over it: growing by 2 px makes room for the ring's width,
    // and the radius grows by the same 2 so the corners stay concentric. It fills the cell's
    // margin.
    if ((state & kFocused) && !(state & kDisabled)) FocusRing(dc, Inflated(box, 2), kRadius + 2);
}

void RadioMark(CDC& dc, const RECT& cell, unsigned state) {
    const RECT box = MarkBox(cell);
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double r = kCheckBox / 2.0;
    if (state & kDisabled) {
        Circle(dc, cx, cy, r, kDisabledFace, kDisabledBorder);
        if (state & kChecked) Circle(dc, cx, cy, 3.0, kDisabledText, kNoColour, 0);
    } else if (state & kChecked) {
        const COLORREF fill = StateFill(kPrimary, state);
        Circle(dc, cx, cy, r, fill, fill);
        Circle(dc, cx, cy, 3.0, kSelectionText, kNoColour, 0);
    } else {
        const COLORREF border = (state & (kHover | kPressed)) ? kPrimary : kMarkOutline;
        Circle(dc, cx, cy, r, (state & kPressed) ? Darker(kField, 10) : kField, border);
    }
    // With the radius 2 larger and a border 2 wide, the ring covers distances 7 to 9 from the
    // centre, just outside the 7 px mark.
    if ((state & kFocused) && !(state & kDisabled)) Circle(dc, cx, cy, r + 2.0, kNoColour, kFocusRing, 2.0);
}

// One look wins, in the order disabled, read-only, hover, so a read-only field does not react to
// the mouse. It can still show the focus ring, unlike a disabled one.
RECT FieldFrame(CDC& dc, const RECT& rect, unsigned state, int radius) {
    COLORREF fill = kField;
    COLORREF border = kBorder;
    if (state & kDisabled) {
        fill = kDisabledFace;
        border = kDisabledBorder;
    } else if (state & kReadOnly) {
        fill = kWindowBackground;
    } else if (state & kHover) {
        border = Darker(kBorder, 15);
    }
    RoundRect(dc, rect, radius, fill, border);
    if ((state & kFocused) && !(state & kDisabled)) RoundRect(dc, rect, radius, kNoColour, kFocusRing, kFocusRingWidth);
    // The inset is the ring's width whether or not the field has the focus, so the content does
    // not move when the focus changes.
    return RECT{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
}

COLORREF LabelColour(unsigned state) { return (state & kDisabled) ? kDisabledText : kText; }

}  // namespace platform::win::look
