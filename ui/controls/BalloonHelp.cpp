#include "ui/controls/BalloonHelp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/InfoWnd.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;
using gdi::CRect;
using gdi::CSize;

namespace {

// The balloons that close on a key press, shared by all of them.
struct BalloonKeyList {
    platform::Mutex mutex;
    std::vector<HWND> windows GUARDED_BY(mutex);
    bool hooked GUARDED_BY(mutex) = false;
};

BalloonKeyList& BalloonKeys() {
    static BalloonKeyList list;
    return list;
}

// The rows of a triangle's pixels (pixel centres inside it).
void AddTriangleRows(const gdi::POINT (&p)[3], std::vector<gdi::RECT>* rows) {
    const int top = std::min({p[0].y, p[1].y, p[2].y});
    const int bottom = std::max({p[0].y, p[1].y, p[2].y});
    for (int y = top; y <= bottom; ++y) {
        const double yc = y + 0.5;
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < 3; ++i) {
            const gdi::POINT a = p[i];
            const gdi::POINT b = p[(i + 1) % 3];
            if ((yc < a.y && yc < b.y) || (yc > a.y && yc > b.y) || a.y == b.y) continue;
            const double x = a.x + (yc - a.y) * (b.x - a.x) / double(b.y - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (hi < lo) continue;
        const int left = static_cast<int>(std::ceil(lo - 0.5));
        const int right = static_cast<int>(std::floor(hi - 0.5)) + 1;
        if (right > left) rows->push_back(gdi::RECT{left, y, right, y + 1});
    }
}

// The rows of a rectangle with round corners of `diameter`.
void AddRoundRectRows(const CRect& r, int diameter, std::vector<gdi::RECT>* rows) {
    const double radius = diameter / 2.0;
    for (int y = r.top; y < r.bottom; ++y) {
        const double yc = y + 0.5;
        double dy = 0;
        if (yc < r.top + radius) dy = r.top + radius - yc;
        if (yc > r.bottom - radius) dy = yc - (r.bottom - radius);
        const double inset = dy > 0 ? radius - std::sqrt(std::max(0.0, radius * radius - dy * dy)) : 0;
        const int in = static_cast<int>(std::lround(inset));
        if (r.right - in > r.left + in) rows->push_back(gdi::RECT{r.left + in, y, r.right - in, y + 1});
    }
}

// One of the program's own 16 x 16 icons, drawn here.
gdi::HBITMAP MakeBalloonIcon(const std::string& name) {
    gdi::COLORREF fill = look::kPrimary;
    gdi::COLORREF mark = look::kSelectionText;
    const char* sign = "i";
    if (name == "warning") {
        fill = look::kWarning;
        mark = look::kText;
        sign = "!";
    } else if (name == "error") {
        fill = look::kError;
        sign = "\xC3\x97";  // ×
    } else if (name == "question") {
        sign = "?";
    } else if (name != "info") {
        return nullptr;
    }
    gdi::HBITMAP icon = gdi::CreateBitmap(16, 16);
    int stride = 0;
    uint32_t* pixels = gdi::BeginPixelAccess(icon, &stride);
    for (int i = 0; pixels != nullptr && i < stride * 16; ++i) pixels[i] = 0;  // see-through around the mark
    gdi::EndPixelAccess(icon);
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::HBITMAP old = dc.SelectObject(icon);
    look::Circle(dc, 8, 8, 7.5, fill, look::kNoColour);
    gdi::RECT r{0, 0, 16, 16};
    look::Text(dc, sign, r, mark, look::BoldBodyFont(), gdi::DT_CENTER);
    dc.SelectObject(old);
    return icon;
}

}  // namespace

CBalloonHelp::CBalloonHelp()
    : m_renderer(std::make_unique<CHtmlDraw>()), m_bkColor(look::kField), m_fgColor(look::kText) {}

CBalloonHelp::~CBalloonHelp() {
    m_options &= ~kDeleteThisOnClose;  // being deleted already
    if (m_hWnd != nullptr) DestroyWindow();
    if (m_icon != nullptr) gdi::DeleteObject(m_icon);
}

HWND CBalloonHelp::LaunchBalloon(const std::string& title, const std::string& content, gdi::POINT anchor,
                                 const std::string& iconName, unsigned options, HWND parent, const std::string& url,
                                 DWORD timeout, UINT notifyMessage) {
    auto* balloon = new CBalloonHelp;  // deletes itself after its window is gone
    gdi::HBITMAP icon = iconName.empty() ? nullptr : MakeBalloonIcon(iconName);
    const bool made = balloon->Create(title, content, anchor, options | kDeleteThisOnClose, parent, url, timeout, icon);
    if (icon != nullptr) gdi::DeleteObject(icon);
    if (!made) {
        delete balloon;
        return nullptr;
    }
    balloon->m_notifyMessage = notifyMessage;
    return balloon->m_hWnd;
}

bool CBalloonHelp::Create(const std::string& title, const std::string& content, gdi::POINT anchor, unsigned options,
                          HWND parent, const std::string& url, DWORD timeout, gdi::HBITMAP icon) {
    if (m_hWnd != nullptr || parent == nullptr || !IsWindow(parent)) return false;
    m_content = content;
    m_anchor = anchor;
    m_options = options;
    m_url = url;
    m_timeout = timeout;
    m_title = title;
    if (icon != nullptr) SetIcon(icon);
    if (ContentFont() == nullptr || TitleFont() == nullptr) return false;
    DWORD exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
    if ((m_options & kShowTopMost) != 0) exStyle |= WS_EX_TOPMOST;
    if (!CreateWindowEx(this, exStyle, WS_POPUP, gdi::RECT{0, 0, 10, 10}, parent, title)) return false;
    PositionWindow();
    SetAlpha(5);
    SetTimer(kFadeInTimer, kFadePeriod);
    if ((m_options & kCloseOnMouseMove) != 0) {
        GetCursorPos(&m_mouseStart);
        ScreenToClient(m_hWnd, &m_mouseStart);
        SetTimer(kMouseCheckTimer, kMouseCheckPeriod);
    }
    if ((m_options & kCloseOnKeyPress) != 0) AddToKeyPressList();
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    return true;
}

// ------------------------------------------------------------------ setters

void CBalloonHelp::SetTitleFont(std::unique_ptr<gdi::CFont> font) {
    m_titleFont = std::move(font);
    if (m_hWnd != nullptr) PositionWindow();
}

void CBalloonHelp::SetContentFont(std::unique_ptr<gdi::CFont> font) {
    m_contentFont = std::move(font);
    if (m_hWnd != nullptr) PositionWindow();
}

void CBalloonHelp::SetIcon(gdi::HBITMAP icon) {
    if (m_icon != nullptr) gdi::DeleteObject(m_icon);
    m_icon = icon != nullptr ? gdi::CopyBitmap(icon) : nullptr;
    if (m_hWnd != nullptr) PositionWindow();
}

void CBalloonHelp::SetIcon(gdi::HBITMAP icon, gdi::COLORREF maskColour) {
    gdi::HBITMAP copy = icon != nullptr ? gdi::CopyBitmap(icon) : nullptr;
    if (copy != nullptr) {
        gdi::BITMAP info;
        gdi::GetBitmapInfo(copy, &info);
        const uint32_t mask = 0xFF000000u | (gdi::GetRValue(maskColour) << 16) | (gdi::GetGValue(maskColour) << 8) |
                              gdi::GetBValue(maskColour);
        for (int y = 0; y < info.bmHeight; ++y)
            for (int x = 0; x < info.bmWidth; ++x)
                if (gdi::GetBitmapPixel(copy, x, y) == mask) gdi::SetBitmapPixel(copy, x, y, 0);
    }
    SetIcon(copy);
    if (copy != nullptr) gdi::DeleteObject(copy);
}

void CBalloonHelp::SetAnchorPoint(gdi::POINT anchor) {
    m_anchor = anchor;
    if (m_hWnd != nullptr) PositionWindow();
}

void CBalloonHelp::SetTitle(const std::string& title) {
    m_title = title;
    if (m_hWnd != nullptr) {
        SetWindowText(m_hWnd, title);
        PositionWindow();
    }
}

void CBalloonHelp::SetContent(const std::string& content) {
    m_content = content;
    if (m_hWnd != nullptr) PositionWindow();
}

void CBalloonHelp::SetTimeout(DWORD timeout) {
    m_timeout = timeout;
    if (m_hWnd == nullptr) return;
    if (timeout > 0)
        SetTimer(kTimeoutTimer, timeout);
    else
        KillTimer(kTimeoutTimer);
}

void CBalloonHelp::SetBackgroundColor(gdi::COLORREF colour) {
    m_bkColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CBalloonHelp::SetForegroundColor(gdi::COLORREF colour) {
    m_fgColor = colour;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

gdi::CFont* CBalloonHelp::ContentFont() {
    if (!m_contentFont) {
        gdi::LOGFONT lf;
        look::BodyFont()->GetLogFont(&lf);
        m_contentFont = std::make_unique<gdi::CFont>();
        if (!m_contentFont->CreateFontIndirect(&lf)) m_contentFont.reset();
    }
    return m_contentFont.get();
}

gdi::CFont* CBalloonHelp::TitleFont() {
    if (!m_titleFont && ContentFont() != nullptr) {
        gdi::LOGFONT lf;
        m_contentFont->GetLogFont(&lf);
        lf.lfCharSet = gdi::DEFAULT_CHARSET;
        lf.lfWeight = gdi::FW_BOLD;
        m_titleFont = std::make_unique<gdi::CFont>();
        if (!m_titleFont->CreateFontIndirect(&lf)) m_titleFont.reset();
    }
    return m_titleFont.get();
}

// ------------------------------------------------------------------ layout

CSize CBalloonHelp::DrawHeader(gdi::CDC* dc, CRect client, bool draw) {
    CSize size(0, 0);
    if (m_icon != nullptr) {
        gdi::BITMAP info;
        gdi::GetBitmapInfo(m_icon, &info);
        size.cx += info.bmWidth;
        size.cy = std::max(size.cy, info.bmHeight);
        if (draw)
            dc->AlphaDraw(m_icon, gdi::RECT{0, 0, info.bmWidth, info.bmHeight},
                          gdi::RECT{client.left, client.top, client.left + info.bmWidth, client.top + info.bmHeight});
        client.left += info.bmWidth;
    }
    if ((m_options & kShowCloseButton) != 0) {
        if (size.cx != 0) size.cx += 8;
        size.cx += kCloseSize;
        size.cy = std::max(size.cy, kCloseSize);
        m_closeRect = CRect(client.right - kCloseSize, client.top, client.right, client.top + kCloseSize);
        if (draw) {
            const bool hot = (m_closeState & 0x1000) != 0;
            const bool pressed = (m_closeState & 0x200) != 0;
            if (hot || pressed) {
                const gdi::COLORREF fill = pressed ? look::Darker(look::kPanel, 10) : look::kPanel;
                look::RoundRect(*dc, m_closeRect, 3, fill, look::kNoColour);
            }
            const double l = m_closeRect.left + 4.5, t = m_closeRect.top + 4.5;
            const look::PointF a[2] = {{l, t}, {l + 7, t + 7}};
            const look::PointF b[2] = {{l + 7, t}, {l, t + 7}};
            look::Polyline(*dc, a, 2, m_fgColor);
            look::Polyline(*dc, b, 2, m_fgColor);
        }
        client.right -= kCloseSize;
    } else {
        m_closeRect = CRect();
    }
    if (!m_title.empty()) {
        gdi::CFont* old = dc->SelectObject(TitleFont());
        if (size.cx != 0) size.cx += 8;
        gdi::RECT measure{0, 0, 0, 0};
        dc->DrawText(m_title, &measure, gdi::DT_CALCRECT | gdi::DT_NOPREFIX | gdi::DT_SINGLELINE);
        size.cx += measure.right - measure.left;
        size.cy = std::max(size.cy, static_cast<int32_t>(measure.bottom - measure.top));
        if (draw) {
            dc->SetBkMode(gdi::TRANSPARENT);
            dc->SetTextColor(m_fgColor);
            gdi::RECT r = client;
            dc->DrawText(m_title, &r, gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
        }
        dc->SelectObject(old);
    }
    return size;
}

CSize CBalloonHelp::DrawContent(gdi::CDC* dc, int top, bool draw) {
    if (m_content.empty()) return CSize(0, 0);
    const CRect screen = MonitorRect();
    CRect r(0, top, screen.Width() / 2, screen.Height());
    gdi::CFont* old = dc->SelectObject(ContentFont());
    gdi::LOGFONT lf;
    ContentFont()->GetLogFont(&lf);
    m_renderer->SetLogFont(&lf);
    m_renderer->Draw(dc, m_content, &r, CHtmlDraw::kMeasure);
    if (draw) {
        dc->SetBkMode(gdi::TRANSPARENT);
        dc->SetTextColor(m_fgColor);
        r.OffsetRect(m_clientRect.left, m_clientRect.top);
        m_contentRect = r;
        m_renderer->Draw(dc, m_content, &r, 0);
    }
    dc->SelectObject(old);
    return CSize(r.Width(), r.Height());
}

CRect CBalloonHelp::MonitorRect() const {
    MONITORINFO info;
    if (GetMonitorInfo(MonitorFromPoint(m_anchor, MONITOR_DEFAULTTONEAREST), &info)) return info.rcMonitor;
    return CRect(0, 0, 1024, 768);
}

CSize CBalloonHelp::CalcWindowSize() {
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const CSize header = DrawHeader(&dc, CRect(0, 0, 0, 0), false);
    const CSize content = DrawContent(&dc, header.cy + 8, false);
    m_headerHeight = header.cy;
    const CSize client(std::max(header.cx, content.cx), header.cy + content.cy + 8);
    return CSize(client.cx + 2 * kMargin, client.cy + 2 * kMargin + kTailHeight);
}

void CBalloonHelp::PositionWindow() {
    const CSize size = CalcWindowSize();
    const int w = size.cx, h = size.cy;
    const CRect screen = MonitorRect();
    const bool bottom = m_anchor.y >= screen.top + screen.Height() / 2;
    const bool left = m_anchor.x < screen.left + screen.Width() / 2;
    const int q = (w - kTailWidth) / 4;
    const int q3 = q * 3;
    gdi::POINT tail[3];
    if (!bottom) {
        m_bodyTop = kTailHeight;
        m_bodyBottom = h;
        if (!left)
            tail[0] = {q3, 21}, tail[1] = {q3 + 20, 21}, tail[2] = {q3 + 20, 1};
        else
            tail[0] = {q + 20, 21}, tail[1] = {q, 21}, tail[2] = {q, 1};
    } else {
        m_bodyTop = 0;
        m_bodyBottom = h - kTailHeight;
        if (!left)
            tail[0] = {q3, h - 22}, tail[1] = {q3 + 20, h - 22}, tail[2] = {q3 + 20, h - 2};
        else
            tail[0] = {q + 20, h - 22}, tail[1] = {q, h - 22}, tail[2] = {q, h - 2};
    }
    for (gdi::POINT& p : tail) p.x = std::clamp(p.x, kMargin, w - kMargin);
    gdi::POINT origin{m_anchor.x - tail[2].x, m_anchor.y - tail[2].y};
    int shiftX = 0;
    if (origin.x < screen.left) shiftX = screen.left - origin.x;
    if (origin.x + w > screen.right) shiftX = screen.right - (origin.x + w);
    origin.x += shiftX;
    if (origin.y < screen.top) origin.y = screen.top;
    if (origin.y + h > screen.bottom) origin.y -= origin.y + h - screen.bottom;
    // The tip still points at the anchor.
    tail[2].x -= shiftX;
    std::copy(std::begin(tail), std::end(tail), std::begin(m_tail));
    m_clientRect = CRect(kMargin, kMargin + (bottom ? 0 : kTailHeight), std::max(kMargin, w - kMargin),
                         std::max(kMargin, h - kMargin - (bottom ? kTailHeight : 0)));
    MoveWindow(m_hWnd, origin.x, origin.y, w, h, 1);
    Reshape();
}

void CBalloonHelp::Reshape() {
    std::vector<gdi::RECT> rows;
    AddTriangleRows(m_tail, &rows);
    RECT client;
    GetClientRect(m_hWnd, &client);
    AddRoundRectRows(CRect(0, m_bodyTop, client.right, m_bodyBottom), kCornerDiameter, &rows);
    const bool same = rows.size() == m_shape.size() &&
                      std::equal(rows.begin(), rows.end(), m_shape.begin(), [](const gdi::RECT& a, const gdi::RECT& b) {
                          return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                      });
    if (same) return;
    m_shape = rows;
    SetWindowRgn(m_hWnd, gdi::CreateRegionFromRects(rows), 1);
    UpdateWindow(m_hWnd);
}

// ---------------------------------------------------------------- painting

void CBalloonHelp::PaintOutline(gdi::CDC& dc) {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> inside(static_cast<size_t>(w) * h, 0);
    for (const gdi::RECT& r : m_shape)
        for (int y = std::max(0, r.top); y < std::min(h, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(w, r.right); ++x) inside[size_t(y) * w + x] = 1;
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && inside[size_t(y) * w + x] != 0; };
    auto edge = [&](int x, int y) {
        return in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1));
    };
    if ((m_options & kShowInnerShadow) != 0) {
        auto channel = [](gdi::COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
        gdi::COLORREF light = 0, dark = 0;
        for (int shift : {0, 8, 16}) {
            light |= static_cast<gdi::COLORREF>(channel(m_bkColor, shift) / 3 + 170) << shift;
            dark |= static_cast<gdi::COLORREF>(channel(m_fgColor, shift) / 3 + 2 * (channel(m_bkColor, shift) / 3))
                    << shift;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!in(x, y) || edge(x, y)) continue;
                // Two pixels in from the outline, once towards each corner.
                if (edge(x - 1, y - 1) || edge(x - 2, y - 2)) dc.SetPixel(x, y, light);
                if (edge(x + 1, y + 1) || edge(x + 2, y + 2)) dc.SetPixel(x, y, dark);
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (edge(x, y)) dc.SetPixel(x, y, m_fgColor);
}

void CBalloonHelp::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(client, m_bkColor);
    PaintOutline(*dc);
    const CSize header = DrawHeader(dc, m_clientRect, true);
    m_headerHeight = header.cy;
    DrawContent(dc, header.cy + 8, true);
    EndPaint(m_hWnd, &ps);
}

// ----------------------------------------------------------- fading, closing

void CBalloonHelp::OnTimer(UINT_PTR id) {
    switch (id) {
        case kFadeInTimer:
            if (m_alpha + 25 >= 256 || (m_options & kDisableFadeIn) != 0) {
                SetAlpha(255);
                KillTimer(kFadeInTimer);
                if (m_timeout > 0) SetTimer(kTimeoutTimer, m_timeout);
            } else {
                SetAlpha(m_alpha + 25);
            }
            break;
        case kFadeOutTimer:
            KillTimer(kFadeInTimer);
            if (m_alpha - 25 < 0 || (m_options & kDisableFadeOut) != 0) {
                SetAlpha(0);
                KillTimer(kFadeOutTimer);
                DestroyWindow();  // may delete this
            } else {
                SetAlpha(m_alpha - 25);
            }
            break;
        case kTimeoutTimer:
            KillTimer(kTimeoutTimer);
            HideBalloon();
            break;
        case kMouseCheckTimer: {
            KillTimer(kMouseCheckTimer);
            gdi::POINT p;
            GetCursorPos(&p);
            ScreenToClient(m_hWnd, &p);
            OnMouseMove(p);
            break;
        }
        default:
            break;
    }
}

void CBalloonHelp::SetAlpha(int alpha) {
    m_alpha = alpha;
    SetLayeredWindowAttributes(m_hWnd, 0, static_cast<uint8_t>(alpha), LWA_ALPHA);
}

// Closing fades out from 250 in steps of 25 every 25 ms, then the window
// goes.
void CBalloonHelp::HideBalloon() {
    if (m_closing || m_hWnd == nullptr) return;
    m_closing = true;
    KillTimer(kFadeInTimer);
    KillTimer(kMouseCheckTimer);
    KillTimer(kTimeoutTimer);
    SetAlpha(250);
    SetTimer(kFadeOutTimer, kFadePeriod);
}

void CBalloonHelp::SetCloseState(unsigned state) {
    if (state == m_closeState) return;
    m_closeState = state;
    InvalidateRect(m_hWnd, &m_closeRect, 0);
}

void CBalloonHelp::OnMouseMove(gdi::POINT point) {
    if ((m_options & kShowCloseButton) != 0) {
        if (m_closeRect.PtInRect(point)) {
            SetCloseState(0x1000 | (m_closeState & 0x200));
            SetTimer(kMouseCheckTimer, kMouseCheckOverClose);
        } else {
            SetCloseState(m_closeState & 0x200);
        }
    }
    if ((m_options & kCloseOnMouseMove) != 0 && m_hWnd != nullptr) {
        if (m_alpha == 255 &&
            (std::abs(point.x - m_mouseStart.x) > m_tolerance || std::abs(point.y - m_mouseStart.y) > m_tolerance)) {
            HideBalloon();
            return;
        }
        SetTimer(kMouseCheckTimer, kMouseCheckPeriod);
    }
}

void CBalloonHelp::OnLButtonDown(gdi::POINT point) {
    if ((m_options & kShowCloseButton) != 0 && m_closeRect.PtInRect(point)) {
        SetCloseState(m_closeState | 0x200);
        SetCapture(m_hWnd);
    }
}

void CBalloonHelp::OnLButtonUp(gdi::POINT point) {
    if ((m_closeState & 0x200) != 0) {
        SetCloseState(m_closeState & ~0x200u);
        ReleaseCapture();
        if (m_closeRect.PtInRect(point)) HideBalloon();
        return;
    }
    if (m_renderer->ClickLink(gdi::CPoint(point.x, point.y), true)) return;
    if ((m_options & kCloseOnLButtonUp) != 0) {
        const HWND parent = GetParent(m_hWnd);
        const UINT message = m_notifyMessage;
        HideBalloon();
        if (message != 0 && parent != nullptr) SendMessage(parent, message, WM_LBUTTONUP, 0);
        return;
    }
    if (!m_url.empty()) {
        const std::string url = m_url;
        HideBalloon();
        CHtmlDraw::OpenLink(url);
    }
}

// --------------------------------------------------------- key-press list

void CBalloonHelp::AddToKeyPressList() {
    BalloonKeyList& list = BalloonKeys();
    platform::MutexLock lock(list.mutex);
    list.windows.push_back(m_hWnd);
    if (!list.hooked) {
        SetThreadKeyboardHook(&CBalloonHelp::OnKeyboardHook);
        list.hooked = true;
    }
}

void CBalloonHelp::RemoveFromKeyPressList() {
    BalloonKeyList& list = BalloonKeys();
    platform::MutexLock lock(list.mutex);
    std::erase(list.windows, m_hWnd);
    if (list.windows.empty() && list.hooked) {
        SetThreadKeyboardHook(nullptr);
        list.hooked = false;
    }
}

void CBalloonHelp::OnKeyboardHook(UINT message, WPARAM, LPARAM lParam) {
    if (lParam < 0 || (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)) return;  // a key going up
    std::vector<HWND> windows;
    {
        BalloonKeyList& list = BalloonKeys();
        platform::MutexLock lock(list.mutex);
        windows.swap(list.windows);
    }
    for (HWND hwnd : windows) PostMessage(hwnd, WM_CLOSE, 0, 0);
}

size_t CBalloonHelp::KeyPressListSize() {
    BalloonKeyList& list = BalloonKeys();
    platform::MutexLock lock(list.mutex);
    return list.windows.size();
}

bool CBalloonHelp::IsKeyboardHookInstalled() {
    BalloonKeyList& list = BalloonKeys();
    platform::MutexLock lock(list.mutex);
    return list.hooked;
}

// ---------------------------------------------------------------- messages

LRESULT CBalloonHelp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const gdi::POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_CLOSE:
            HideBalloon();
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnLButtonDown(point);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(point);
            return 0;
        case WM_RBUTTONUP:
            if ((m_options & kCloseOnRButtonUp) != 0) HideBalloon();
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursor(Cursor::Hand));
            return 1;
        case WM_DESTROY:
            RemoveFromKeyPressList();
            break;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CBalloonHelp::PostNcDestroy() {
    if ((m_options & kDeleteThisOnClose) != 0) delete this;
}

}  // namespace ui::controls
