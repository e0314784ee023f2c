/*
 * Draws a static text from state that chained setters collect. A setter that changes the look
 * stores its value, rebuilds the font if a font attribute changed, and calls Repaint, which leads
 * back to Paint. Paint fills the background, picks the text colour and layout from the window
 * style, then draws the text and the border. WindowProc adds what comes from outside: clicks go to
 * OnClick, and timer ticks flip the blink phase and repaint.
 */
#include "ui/controls/StaticAdvanced.h"

#include <algorithm>
#include <cstring>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/PopupText.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

CStaticAdvanced::CStaticAdvanced()
    : m_textColour(look::kText), m_raisedColour(gdi::RGB(255, 255, 255)), m_cursor(LoadCursor(Cursor::Hand)) {
    // The body font is the starting point, so a setter that changes one attribute, such as
    // SetBold, leaves the others at the standard look.
    look::BodyFont()->GetLogFont(&m_logFont);
    MakeFont();
}

CStaticAdvanced::~CStaticAdvanced() {
    // The window goes while the font and the other members still exist, since messages sent during
    // its destruction can still come to this object.
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CStaticAdvanced::Create(DWORD style, const gdi::RECT& rect, HWND parent, int id, const std::string& text) {
    return CStatic::Create(style, rect, parent, id, text);
}

// m_logFont is the description and m_font the object made from it. A change to m_logFont has no
// effect on the drawing until this runs, so the font setters call it before Repaint.
void CStaticAdvanced::MakeFont() {
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
}

void CStaticAdvanced::Repaint() {
    // Setters may run before Create: the values are kept and the first Paint uses them.
    if (m_hWnd == nullptr) return;
    InvalidateRect(m_hWnd, nullptr, 1);
    UpdateWindow(m_hWnd);
    // A transparent control shows its parent's background anew.
    const HWND parent = GetParent(m_hWnd);
    if (parent != nullptr) {
        gdi::RECT r;
        GetClientRect(m_hWnd, &r);
        MapWindowPoints(m_hWnd, parent, &r);
        InvalidateRect(parent, &r, 1);
        UpdateWindow(parent);
    }
}

// Solid and gradient exclude each other: a gradient call clears m_hasBackground, and a solid call
// clears m_gradient. Paint looks at neither while the control is transparent.
CStaticAdvanced& CStaticAdvanced::SetBackground(gdi::COLORREF colour, gdi::COLORREF endColour, bool gradient) {
    m_gradientFrom = colour;
    m_gradientTo = endColour;
    m_gradient = gradient;
    m_hasBackground = !gradient;
    m_background = colour;
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetTextColor(gdi::COLORREF colour) {
    m_textColour = colour;
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLabelText(const std::string& text, bool leadSpace) {
    // The text lives in the window and not in a member, so a call before Create leaves nothing
    // behind.
    if (m_hWnd != nullptr) {
        SetWindowText(m_hWnd, leadSpace ? " " + text : text);
        Repaint();
    }
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetBold(bool bold) {
    m_logFont.lfWeight = bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetFaceName(const std::string& face, uint8_t charSet) {
    m_logFont.lfCharSet = charSet;
    // Clearing the whole array and copying at most LF_FACESIZE - 1 bytes keeps the name
    // null-terminated. A longer name is cut.
    std::memset(m_logFont.lfFaceName, 0, sizeof m_logFont.lfFaceName);
    std::memcpy(m_logFont.lfFaceName, face.data(), std::min<size_t>(face.size(), gdi::LF_FACESIZE - 1));
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetUnderline(bool underline) {
    m_logFont.lfUnderline = underline ? 1 : 0;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetItalic(bool italic) {
    m_logFont.lfItalic = italic ? 1 : 0;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetPointSize(int points) {
    gdi::CFont sized;
    // CreatePointFont takes tenths of a point, so 9 points are passed as 90. The temporary font
    // serves only to turn points into the height and width of a LOGFONT; weight, italic and
    // underline in m_logFont stay as they were.
    sized.CreatePointFont(points * 10, m_logFont.lfFaceName);
    gdi::LOGFONT lf;
    sized.GetLogFont(&lf);
    m_logFont.lfHeight = lf.lfHeight;
    m_logFont.lfWidth = lf.lfWidth;
    // This replaces a character set given to SetFaceName, so call SetFaceName after SetPointSize
    // when the character set matters.
    m_logFont.lfCharSet = gdi::DEFAULT_CHARSET;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetSunkenEdge(bool sunken) {
    m_exStyle = sunken ? (m_exStyle | WS_EX_STATICEDGE) : (m_exStyle & ~WS_EX_STATICEDGE);
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetThinBorder(bool border) {
    SetStyleBits(WS_BORDER, border);
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetTransparentMode(bool transparent) {
    m_transparent = transparent;
    // Switched off, the style goes too: the control paints its background.
    m_exStyle = transparent ? (m_exStyle | WS_EX_TRANSPARENT) : (m_exStyle & ~WS_EX_TRANSPARENT);
    Repaint();
    return *this;
}

// Both kinds of blinking share one timer id, so a running timer is stopped before a new one
// starts. The timer needs a window: call this after Create for the text to blink.
CStaticAdvanced& CStaticAdvanced::BlinkText(bool on) {
    if (m_blinkTimer && m_hWnd != nullptr) KillTimer(kBlinkTimer);
    m_blinkTimer = false;
    if (on) {
        m_blinkState = false;
        if (m_hWnd != nullptr) m_blinkTimer = SetTimer(kBlinkTimer, kBlinkPeriod) != 0;
        m_blinkKind = kBlinkText;
    } else {
        m_blinkKind = kNoBlink;
    }
    return *this;
}

CStaticAdvanced& CStaticAdvanced::BlinkBackground(bool on) {
    if (m_blinkTimer && m_hWnd != nullptr) KillTimer(kBlinkTimer);
    m_blinkTimer = false;
    if (on) {
        m_blinkState = false;
        if (m_hWnd != nullptr) m_blinkTimer = SetTimer(kBlinkTimer, kBlinkPeriod) != 0;
        m_blinkKind = kBlinkBackground;
    }
    return *this;
}

// A control has one link kind, so this replaces a mail link. SS_NOTIFY goes on and off with the
// link because WindowProc ignores clicks without it.
CStaticAdvanced& CStaticAdvanced::SetWebLink(bool on, bool notifyParent) {
    m_linkKind = on ? kWebLink : kNoLink;
    m_notifyParent = notifyParent;
    SetStyleBits(SS_NOTIFY, on);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetMailLink(bool on, bool notifyParent) {
    m_linkKind = on ? kMailLink : kNoLink;
    m_notifyParent = notifyParent;
    SetStyleBits(SS_NOTIFY, on);
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetHoverCursor(HCURSOR cursor) {
    m_cursor = cursor;
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetRaisedText(bool on, int direction) {
    m_raised = on;
    m_raisedDirection = direction;
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetTextAngle(int degrees, bool rotate) {
    // LOGFONT angles are in tenths of a degree: 45 degrees are stored as 450, and Paint divides by
    // 10 again.
    m_logFont.lfEscapement = degrees * 10;
    m_logFont.lfOrientation = degrees * 10;
    m_rotated = rotate;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetRaisedTextColor(gdi::COLORREF colour) {
    m_raisedColour = colour;
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLogFont(const gdi::LOGFONT& logFont) {
    m_logFont = logFont;
    MakeFont();
    Repaint();
    return *this;
}

CStaticAdvanced& CStaticAdvanced::SetLinkTarget(const std::string& target) {
    m_linkTarget = target;
    return *this;
}

void CStaticAdvanced::GradientFill(gdi::CDC& dc, const gdi::RECT& rect, gdi::COLORREF from, gdi::COLORREF to,
                                   int bandLimit) {
    const int width = rect.right - rect.left;
    // At least one band, and no more bands than pixels, so that bandWidth is not 0 for a rectangle
    // that has a width and the division is defined for an empty one.
    const int n = std::max(1, std::min(bandLimit, width));
    const int bandWidth = width / n;
    // Channels are held times 256 so that small steps survive integer division. From 0 to 255 in 4
    // bands the step is 65280 / 4 = 16320, and the bands get 0, 63, 127 and 191: the first has the
    // start colour exactly, the last stays short of the end colour.
    int channel[3] = {int(gdi::GetRValue(from)) * 256, int(gdi::GetGValue(from)) * 256,
                      int(gdi::GetBValue(from)) * 256};
    const int step[3] = {(int(gdi::GetRValue(to)) - int(gdi::GetRValue(from))) * 256 / n,
                         (int(gdi::GetGValue(to)) - int(gdi::GetGValue(from))) * 256 / n,
                         (int(gdi::GetBValue(to)) - int(gdi::GetBValue(from))) * 256 / n};
    for (int i = 0; i < n; ++i) {
        const int left = rect.left + i * bandWidth;
        // The last band takes the pixels the division left over. A width of 610 with 300 bands
        // gives bands of 2 pixels; 299 of them cover 598, and the last is 12 wide.
        const int right = i == n - 1 ? rect.right : left + bandWidth;
        dc.FillSolidRect(gdi::RECT{left, rect.top, right, rect.bottom},
                         gdi::RGB(channel[0] / 256, channel[1] / 256, channel[2] / 256));
        for (int c = 0; c < 3; ++c) channel[c] += step[c];
    }
}

void CStaticAdvanced::Paint(gdi::CDC& dc, const gdi::RECT& client) {
    const std::string text = GetWindowText(m_hWnd);
    // Transparency wins over the gradient, and the gradient over a solid colour.
    if (m_transparent) {
        if (!PaintParentBackground(m_hWnd, dc, client)) dc.FillSolidRect(client, Background(WM_CTLCOLORSTATIC));
    } else if (m_gradient) {
        GradientFill(dc, client, m_gradientFrom, m_gradientTo, kGradientBands);
    } else {
        dc.FillSolidRect(client, m_hasBackground ? m_background : Background(WM_CTLCOLORSTATIC));
    }
    gdi::COLORREF colour = m_textColour;
    // In the off phase the text takes the solid background colour and so vanishes into it; without
    // a solid background it turns black.
    if (m_blinkKind == kBlinkText && !m_blinkState) colour = m_hasBackground ? m_background : 0;
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(colour);
    gdi::CFont* old = dc.SelectObject(&m_font);
    gdi::UINT format = 0;
    switch (GetStyle() & SS_TYPEMASK) {
        case SS_CENTER:
            format = gdi::DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format = gdi::DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format = 0;
            break;
        default:
            format = DT_WORDBREAK;
            break;
    }
    if (text.find('\t') != std::string::npos) format |= DT_EXPANDTABS;
    if ((GetStyle() & SS_CENTERIMAGE) != 0) {
        // This replaces the format chosen above. DT_VCENTER works only together with
        // DT_SINGLELINE, so text with line breaks is centred horizontally only.
        format = gdi::DT_CENTER;
        if (text.find("\r\n") == std::string::npos) format |= gdi::DT_VCENTER | gdi::DT_SINGLELINE;
    }
    if (m_rotated) {
        const gdi::CRect r(client);
        // Rotated text is placed about the centre of the control; the alignment format, the border
        // inset and the raised highlight do not apply to it.
        DrawRotatedText(dc, text, r.CenterPoint(), m_logFont.lfEscapement / 10.0);
    } else {
        gdi::RECT r = client;
        if ((GetStyle() & WS_BORDER) != 0) r.left += 4;
        if (m_raised) {
            // The highlight first, the text over it.
            gdi::RECT raised = r;
            // Direction 0 puts the highlight one pixel up and to the left, any other value one
            // pixel down and to the right.
            const int d = m_raisedDirection == 0 ? -1 : 1;
            raised.left += d, raised.right += d, raised.top += d, raised.bottom += d;
            dc.SetTextColor(m_raisedColour);
            DrawTextWrapped(dc, text, &raised, format | gdi::DT_NOPREFIX);
            dc.SetTextColor(colour);
        }
        DrawTextWrapped(dc, text, &r, format | gdi::DT_NOPREFIX);
    }
    if ((GetStyle() & WS_BORDER) != 0) {
        gdi::CBrush border(look::kBorder);
        dc.FrameRect(client, &border);
    }
    // The font must not stay selected in the device context, because MakeFont deletes it at the
    // next font change.
    dc.SelectObject(old);
}

void CStaticAdvanced::OnClick() {
    // Telling the parent takes the place of opening the address. SendMessage returns only after
    // the parent has handled the notification, so the header can live on the stack.
    if (m_notifyParent) {
        NMHDR header;
        header.hwndFrom = m_hWnd;
        header.idFrom = static_cast<UINT_PTR>(GetId());
        header.code = kLinkClickedCode;
        const HWND parent = GetParent(m_hWnd);
        if (parent != nullptr)
            SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(GetId()), reinterpret_cast<LPARAM>(&header));
        return;
    }
    if (m_linkKind == kWebLink) {
        std::string target = m_linkTarget.empty() ? GetWindowText(m_hWnd) : m_linkTarget;
        // A bare "www." address is a web page.
        if (target.size() > 4 && (target.compare(0, 4, "www.") == 0 || target.compare(0, 4, "WWW.") == 0))
            target = "http://" + target;
        CHtmlDraw::OpenLink(target);  // http and https only reach the desktop
    } else if (m_linkKind == kMailLink) {
        // The address is the window text; m_linkTarget serves web links only.
        CHtmlDraw::OpenLink("mailto:" + GetWindowText(m_hWnd));
    }
}

LRESULT CStaticAdvanced::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            // The link acts on the press of the button, not on its release, and the message still
            // goes on to the base class.
            if ((GetStyle() & SS_NOTIFY) != 0 && (m_notifyParent || m_linkKind != kNoLink)) OnClick();
            break;
        case WM_SETCURSOR:
            if (m_cursor != nullptr && m_linkKind != kNoLink) {
                SetCursor(m_cursor);
                // Returning nonzero ends the cursor handling; passed on, the message could set the
                // default cursor over this one.
                return 1;
            }
            break;
        case WM_TIMER:
            if (wParam == kBlinkTimer) {
                m_blinkState = !m_blinkState;
                Repaint();
            }
            break;
        default:
            break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
