/*
 * Draws text in two ways that a plain DrawText call does not cover. DrawTextWrapped turns tabs and
 * word breaks into literal spaces and newlines, then leaves drawing or measuring to the context.
 * DrawRotatedText renders the line upright into a bitmap of its own, then walks the turned area
 * and blends each covered pixel into the target.
 */
#include "ui/controls/PopupText.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/win/controls/Static.h"

namespace ui::controls {

namespace gdi = platform::gdi;

int DrawTextWrapped(gdi::CDC& dc, const std::string& input, gdi::RECT* rect, gdi::UINT format) {
    if (rect == nullptr) return 0;
    std::string text = input;
    if ((format & DT_EXPANDTABS) != 0) {
        std::string expanded;
        for (char c : text) expanded += c == '\t' ? std::string(8, ' ') : std::string(1, c);
        text = expanded;
    }
    // A single-line request wins over word breaking. The wrapping width is kept at 1 or more, so
    // an empty or inverted rectangle still gives a usable value.
    if ((format & DT_WORDBREAK) != 0 && (format & gdi::DT_SINGLELINE) == 0) {
        const std::vector<std::string> lines = platform::win::WrapText(dc, text, std::max(1, rect->right - rect->left));
        text.clear();
        for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
    }
    // The flags already handled above are removed; the others, DT_CALCRECT among them, reach
    // DrawText, which then updates the caller's rectangle.
    return dc.DrawText(text, rect, format & ~(DT_WORDBREAK | DT_EXPANDTABS | DT_EDITCONTROL | DT_WORD_ELLIPSIS));
}

void DrawRotatedText(gdi::CDC& dc, const std::string& text, gdi::POINT origin, double degrees) {
    gdi::TEXTMETRIC metrics;
    dc.GetTextMetrics(&metrics);
    const gdi::CSize extent = dc.GetTextExtent(text);
    if (extent.cx <= 0 || extent.cy <= 0) return;
    // The text upright in a picture of its own, white on black: the
    // brightness is the coverage.
    gdi::HBITMAP upright = gdi::CreateBitmap(extent.cx, extent.cy);
    {
        gdi::CDC mem;
        mem.CreateCompatibleDC(nullptr);
        gdi::HBITMAP old = mem.SelectObject(upright);
        mem.SelectObject(dc.GetCurrentFont());
        mem.FillSolidRect(gdi::RECT{0, 0, extent.cx, extent.cy}, 0);
        mem.SetBkMode(gdi::TRANSPARENT);
        mem.SetTextColor(0xFFFFFF);
        mem.TextOut(0, 0, text);
        // The bitmap must leave the memory context before that context goes away at the end of
        // this block; it is read and deleted afterwards.
        mem.SelectObject(old);
    }
    const double angle = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const gdi::COLORREF colour = dc.GetTextColor();
    // Corners of the text's box around the origin (baseline at y 0; screen
    // y grows downwards, so anticlockwise turns towards negative y).
    const double xs[2] = {0.0, double(extent.cx)};
    // With a height of 16 and an ascent of 13, the box runs from -13 to 3 around the baseline.
    const double ys[2] = {-double(metrics.tmAscent), double(extent.cy - metrics.tmAscent)};
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (double x : xs)
        for (double y : ys) {
            // At 90 degrees c is 0 and s is 1, so the point (10, 0) lands on (0, -10): the text
            // runs up the screen.
            const double rx = x * c + y * s, ry = -x * s + y * c;
            minX = std::min(minX, rx), maxX = std::max(maxX, rx), minY = std::min(minY, ry), maxY = std::max(maxY, ry);
        }
    for (int dy = static_cast<int>(std::floor(minY)); dy <= static_cast<int>(std::ceil(maxY)); ++dy)
        for (int dx = static_cast<int>(std::floor(minX)); dx <= static_cast<int>(std::ceil(maxX)); ++dx) {
            // Back into the upright text's coordinates.
            const double ux = dx * c - dy * s;
            // Going from target pixel to source pixel leaves no holes in the turned text. Adding
            // the ascent moves the baseline from y 0 back to its row in the bitmap.
            const double uy = dx * s + dy * c + metrics.tmAscent;
            const int ix = static_cast<int>(std::floor(ux)), iy = static_cast<int>(std::floor(uy));
            if (ix < 0 || iy < 0 || ix >= extent.cx || iy >= extent.cy) continue;
            const int coverage = static_cast<int>(gdi::GetBitmapPixel(upright, ix, iy) & 0xFF);
            if (coverage == 0) continue;
            const int px = origin.x + dx, py = origin.y + dy;
            const gdi::COLORREF under = dc.GetPixel(px, py);
            if (under == gdi::CLR_INVALID) continue;
            // Weighted average of background and text colour: a coverage of 51 over a channel of
            // 200 with black text gives 200 * 204 / 255 = 160.
            auto mix = [&](unsigned a, unsigned b) { return (a * (255 - coverage) + b * coverage) / 255; };
            dc.SetPixel(px, py,
                        gdi::RGB(mix(gdi::GetRValue(under), gdi::GetRValue(colour)),
                                 mix(gdi::GetGValue(under), gdi::GetGValue(colour)),
                                 mix(gdi::GetBValue(under), gdi::GetBValue(colour))));
        }
    gdi::DeleteObject(upright);
}

}  // namespace ui::controls
