#include "ui/controls/LedCtrl.h"

#include <algorithm>
#include <cmath>

#include "platform/win/controls/PlainLook.h"

namespace ui::controls {

using namespace platform::win;
using platform::gdi::CBrush;
using platform::gdi::CPen;
using platform::gdi::PS_SOLID;
using platform::gdi::RGB;
namespace look = platform::win::look;

namespace {

constexpr COLORREF kShadowGrey = RGB(0x86, 0x86, 0x86);
constexpr COLORREF kBezelFace = RGB(198, 195, 198);
constexpr COLORREF kBezelLight = RGB(180, 180, 180);
constexpr COLORREF kBezelDark = RGB(132, 130, 132);

RECT Shrunk(const RECT& r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }
RECT Moved(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Selects a pen and brush for its lifetime.
class Tools {
public:
    Tools(CDC& dc, COLORREF pen, COLORREF brush, int penWidth = 1)
        : m_dc(dc), m_pen(PS_SOLID, penWidth, pen), m_brush(brush) {
        m_oldPen = dc.SelectObject(&m_pen);
        m_oldBrush = dc.SelectObject(&m_brush);
    }
    ~Tools() {
        m_dc.SelectObject(m_oldPen);
        m_dc.SelectObject(m_oldBrush);
    }
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

private:
    CDC& m_dc;
    CPen m_pen;
    CBrush m_brush;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

void Ellipse(CDC& dc, const RECT& r) { dc.Ellipse(r.left, r.top, r.right, r.bottom); }

// The upper-left half: from the radial through the top-right corner
// counter-clockwise to the one through the bottom-left corner.
void UpperLeftChord(CDC& dc, const RECT& r) {
    dc.Chord(r.left, r.top, r.right, r.bottom, r.right, r.top, r.left, r.bottom);
}

}  // namespace

CLedCtrl::CLedCtrl() : m_ownerThread(GetCurrentThreadId()) {}

bool CLedCtrl::Create(DWORD style, HWND parent, int id) {
    HWND item = GetDlgItem(parent, id);
    if (item == nullptr) return false;
    RECT rect;
    GetWindowRect(item, &rect);
    MapWindowPoints(nullptr, parent, &rect);
    return Create(style, rect, parent, id);
}

bool CLedCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    m_ownerThread = GetCurrentThreadId();
    return CStatic::Create(style, rect, parent, id, {});
}

COLORREF CLedCtrl::AdjustColour(COLORREF colour, int brightness, int contrast) {
    const int offset = static_cast<int>(std::floor(brightness * 0.01 * 127));
    double factor = contrast * 0.01;
    if (contrast >= 100) factor = factor * factor * factor;
    auto channel = [&](unsigned c) {
        const int v = static_cast<int>(std::floor((static_cast<int>(c) + offset - 127) * factor)) + 127;
        return static_cast<unsigned>(std::clamp(v, 0, 255));
    };
    return RGB(channel(platform::gdi::GetRValue(colour)), channel(platform::gdi::GetGValue(colour)),
               channel(platform::gdi::GetBValue(colour)));
}

void CLedCtrl::RepaintLed() {
    if (m_hWnd == nullptr) return;
    const bool empty = m_ledRect.right <= m_ledRect.left || m_ledRect.bottom <= m_ledRect.top;
    InvalidateRect(m_hWnd, empty ? nullptr : &m_ledRect, 0);
}

void CLedCtrl::SetColour(COLORREF colour) {
    if (m_flashing) KillTimer(kFlashTimer);
    m_flashing = false;
    m_baseColour = colour;
    m_colour = colour;
    RepaintLed();
}

void CLedCtrl::ShowFlash(COLORREF colour, UINT duration) {
    if (colour == m_colour) return;
    m_colour = colour;
    RepaintLed();
    m_flashing = SetTimer(kFlashTimer, duration) != 0;
}

void CLedCtrl::Flash(COLORREF colour, UINT duration) {
    if (GetCurrentThreadId() != m_ownerThread) {
        if (m_hWnd != nullptr) PostMessage(m_hWnd, WM_APP, colour, static_cast<LPARAM>(duration));
        return;
    }
    ShowFlash(colour, duration);
}

void CLedCtrl::FlashBright(UINT duration) {
    // Computed where the flash is shown: the base colour belongs to the
    // owner thread.
    if (GetCurrentThreadId() != m_ownerThread) {
        if (m_hWnd != nullptr) PostMessage(m_hWnd, WM_APP + 1, 0, static_cast<LPARAM>(duration));
        return;
    }
    m_brightColour = AdjustColour(m_baseColour, 60, 100);
    ShowFlash(m_brightColour, duration);
}

void CLedCtrl::SetShape(int shape) {
    m_shape = shape;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CLedCtrl::SetShadow(bool shadow) {
    m_shadow = shadow;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CLedCtrl::SetText(const std::string& text) {
    CStatic::SetText(text);
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

void CLedCtrl::DrawBall(CDC& dc, const RECT& box) {
    const double k = std::min((box.right - box.left) / 2.0 / 80.0, (box.bottom - box.top) / 2.0 / 80.0);
    int previous = -1;
    for (int i = 0; i < 80; ++i) {
        const int d = static_cast<int>(i * k);
        if (d == previous) continue;
        previous = d;
        const COLORREF c = AdjustColour(m_colour, i, 100);
        Tools tools(dc, c, c);
        Ellipse(dc, Moved(Shrunk(box, d), (-d) / 3, (-d) / 3));
    }
}

void CLedCtrl::DrawFlat(CDC& dc, const RECT& lamp) {
    const int w = lamp.right - lamp.left;
    const int s = m_shadow ? w / 15 : 0, u = w / 3;
    {
        Tools tools(dc, m_colour, m_colour);
        Ellipse(dc, Moved(Shrunk(lamp, s), -s, -s));
    }
    const COLORREF light = AdjustColour(m_colour, 65, 100);
    Tools tools(dc, light, light);
    UpperLeftChord(dc, Moved(Shrunk(lamp, u), (-u) / 2, (-u) / 2));
}

void CLedCtrl::DrawBezel(CDC& dc, const RECT& lamp, bool ball) {
    const int r8 = std::max(1, (lamp.right - lamp.left) / 8);
    {
        Tools tools(dc, kBezelFace, kBezelFace, r8);
        Ellipse(dc, lamp);
    }
    {
        Tools tools(dc, kBezelLight, kBezelFace, r8);
        dc.Arc(lamp.left, lamp.top, lamp.right, lamp.bottom, lamp.left, lamp.bottom, lamp.right, lamp.top);
    }
    {
        Tools tools(dc, kBezelDark, kBezelFace, r8);
        dc.Arc(lamp.left, lamp.top, lamp.right, lamp.bottom, lamp.right, lamp.top, lamp.left, lamp.bottom);
    }
    const RECT face = Shrunk(lamp, r8);
    if (ball) {
        DrawBall(dc, face);
    } else {
        Tools tools(dc, kBezelFace, m_colour, r8);
        Ellipse(dc, face);
    }
    const COLORREF light = AdjustColour(m_colour, 65, 100);
    Tools tools(dc, light, light);
    UpperLeftChord(dc, Moved(Shrunk(face, 3 * r8), (-r8) / 2, (-r8) / 2));
}

void CLedCtrl::DrawLamp(CDC& dc, const RECT& lamp) {
    const int w = lamp.right - lamp.left;
    const int shape = m_shape >= kFlat && m_shape <= kBezelBall ? m_shape : kBall;
    if (shape == kBezel || shape == kBezelBall) {
        DrawBezel(dc, lamp, shape == kBezelBall);
        return;
    }
    if (m_shadow) {
        const int t = w / 7;
        Tools tools(dc, kShadowGrey, kShadowGrey);
        Ellipse(dc, Moved(Shrunk(lamp, t), t, t));
    }
    if (shape == kFlat) {
        DrawFlat(dc, lamp);
        return;
    }
    const int s = m_shadow ? w / 15 : 0;
    DrawBall(dc, Moved(Shrunk(lamp, s), -s, -s));
}

void CLedCtrl::Paint(CDC& dc, const RECT& client) {
    dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    RECT lamp = client;
    const std::string text = GetText();
    if (!text.empty()) {
        platform::gdi::CFont* old = dc.SelectObject(look::SecondaryFont());
        dc.SetBkMode(platform::gdi::TRANSPARENT);
        dc.SetTextColor(look::kText);
        RECT measure{0, 0, client.right, 0};
        const int th = dc.DrawText(text, &measure, platform::gdi::DT_CALCRECT | platform::gdi::DT_SINGLELINE);
        RECT caption{0, client.bottom - th, client.right, client.bottom};
        dc.DrawText(text, &caption, platform::gdi::DT_CENTER | platform::gdi::DT_SINGLELINE);
        dc.SelectObject(old);
        lamp = RECT{client.left + th / 2, client.top, client.right - th / 2, client.bottom - th};
    }
    m_ledRect = lamp;
    DrawLamp(dc, lamp);
}

LRESULT CLedCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_APP:
            Flash(static_cast<COLORREF>(wParam), static_cast<UINT>(lParam));
            return 0;
        case WM_APP + 1:
            FlashBright(static_cast<UINT>(lParam));
            return 0;
        case WM_TIMER:
            if (wParam == kFlashTimer) {
                KillTimer(kFlashTimer);
                m_flashing = false;
                m_colour = m_baseColour;
                RepaintLed();
            }
            break;
        default:
            break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
