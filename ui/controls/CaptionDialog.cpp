/*
 * Adds a caption bar inside the client area of a dialog and handles the mouse on it. The setters
 * for text and colours first call ShowCaption, which makes room for the bar, and OnPaint draws it
 * from the stored title, colours and pictures. Painting also stores the rectangles of the bar and
 * the close button, and the mouse handlers test clicks against these, so neither reacts before the
 * first paint. WindowProc offers each message to the window drag first, then to the handlers here,
 * and last to CDialog.
 */
#include "ui/controls/CaptionDialog.h"

#include <cstdarg>
#include <vector>

#include "platform/win/controls/PlainLook.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

// The bar's colours by default: the window colour on the brand colour, so
// that a dialog that sets neither still shows its title.
CCaptionDialog::CCaptionDialog(UINT templateId)
    : CDialog(templateId), m_captionBkColor(look::kBrand), m_captionTextColor(look::kField) {}

CCaptionDialog::CCaptionDialog(DialogTemplate dialogTemplate)
    : CDialog(std::move(dialogTemplate)), m_captionBkColor(look::kBrand), m_captionTextColor(look::kField) {}

// The window goes while the members here still exist, so a WM_DESTROY sent by this call can still
// reset the picture and the font.
CCaptionDialog::~CCaptionDialog() {
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CCaptionDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    TranslateWindow(theTranslator(), m_hWnd, false);
    gdi::LOGFONT lf;
    look::TitleFont()->GetLogFont(&lf);
    // A negative height asks for a character height of 16 rather than a cell height; the face
    // stays that of the look's title font.
    lf.lfHeight = -16;
    lf.lfWeight = gdi::FW_BOLD;
    lf.lfCharSet = gdi::DEFAULT_CHARSET;
    m_captionFont = std::make_unique<gdi::CFont>();
    m_captionFont->CreateFontIndirect(&lf);
    return 1;
}

// Only the first call has an effect, so the controls move down once however many setters run. A
// bar of another height must therefore be asked for before any setter that shows it at
// kCaptionHeight.
void CCaptionDialog::ShowCaption(int height) {
    if (m_captionShown) return;
    m_captionShown = true;
    m_captionHeight = height;
    if (m_hWnd == nullptr) return;
    gdi::RECT r;
    GetWindowRect(m_hWnd, &r);
    const HWND parent = GetParent(m_hWnd);
    // GetWindowRect answers screen coordinates, but MoveWindow takes a child window's place in its
    // parent's client coordinates. Without the mapping a child dialog would jump by its parent's
    // offset.
    if (parent != nullptr && (GetWindowStyle(m_hWnd) & WS_CHILD) != 0) MapWindowPoints(nullptr, parent, &r);
    MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top + height, 1);
    // Each control keeps its size and its distance from the body's top: with a height of 54, one
    // at top 20 goes to 74.
    for (HWND child : GetChildWindows(m_hWnd)) {
        gdi::RECT c;
        GetWindowRect(child, &c);
        MapWindowPoints(nullptr, m_hWnd, &c);
        MoveWindow(child, c.left, c.top + height, c.right - c.left, c.bottom - c.top, 1);
    }
}

void CCaptionDialog::SetCaptionText(const char* format, ...) {
    ShowCaption(kCaptionHeight);
    va_list args;
    va_start(args, format);
    // The measuring pass uses up the argument list it is given, so it gets a copy and the real
    // pass still has the original.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One byte more than the length, for the closing null: "%d of %d" with 3 and 12 needs 7, so
    // the buffer has 8 and the title takes 7. A formatting error gives a negative length, which is
    // raised to 0 and leaves an empty title.
    std::vector<char> buffer(static_cast<size_t>(std::max(needed, 0)) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    m_title.assign(buffer.data(), static_cast<size_t>(std::max(needed, 0)));
}

void CCaptionDialog::SetCaptionTextFromWindow() {
    m_title = GetWindowText(m_hWnd);
    ShowCaption(kCaptionHeight);
}

void CCaptionDialog::SetCaptionBkColor(gdi::COLORREF colour) {
    ShowCaption(kCaptionHeight);
    m_captionBkColor = colour;
}

void CCaptionDialog::SetCaptionTextColor(gdi::COLORREF colour) {
    ShowCaption(kCaptionHeight);
    m_captionTextColor = colour;
}

void CCaptionDialog::SetCaptionBitmap(uint32_t resourceId) {
    // Loaded into a new object first, so a failed load keeps the picture shown so far.
    auto bitmap = std::make_unique<CGdiImage>();
    if (bitmap->LoadFromResource(resourceId, "PNG")) m_captionBitmap = std::move(bitmap);
}

void CCaptionDialog::SetCaptionImage(const std::string& path) {
    // The object stays even when the file cannot be loaded, which is why painting and
    // CaptionImageRect also ask IsLoaded.
    if (!m_captionImage) m_captionImage = std::make_unique<CGdiImage>();
    if (m_captionImage->LoadFromFile(path, true)) m_captionImage->ResizeCropped(kImageSize, kImageSize);
}

void CCaptionDialog::ShowCloseButton(bool show) {
    if (show == m_closeShown) return;
    m_closeShown = show;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 1);
}

// Painting and hit testing share this place. A 48 x 48 picture in a bar of 54 has its top at 27 -
// 24 = 3, so it covers 10, 3 to 58, 51; with no loaded picture the rectangle is empty and no click
// hits it.
gdi::CRect CCaptionDialog::CaptionImageRect() const {
    if (!m_captionImage || !m_captionImage->IsLoaded()) return {};
    const int w = m_captionImage->GetWidth(), h = m_captionImage->GetHeight();
    const int top = m_captionHeight / 2 - h / 2;
    return gdi::CRect(kLeftMargin, top, kLeftMargin + w, top + h);
}

void CCaptionDialog::OnPaint(gdi::CDC& dc) {
    if (!m_captionShown) {
        CDialog::OnPaint(dc);
        return;
    }
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    m_captionRect = gdi::CRect(client.left, client.top, client.right, m_captionHeight);
    dc.FillSolidRect(m_captionRect, m_captionBkColor);
    dc.FillSolidRect(gdi::RECT{client.left, m_captionHeight, client.right, client.bottom}, BackgroundColour());
    int x = kLeftMargin;
    // The resource bitmap takes precedence over the picture file; x moves on past whichever is
    // drawn, to where the title starts.
    if (m_captionBitmap) {
        const int h = m_captionBitmap->GetHeight();
        m_captionBitmap->Draw(&dc, x, m_captionHeight / 2 - h / 2);
        x += m_captionBitmap->GetWidth() + kBitmapGap;
    } else if (m_captionImage && m_captionImage->IsLoaded()) {
        const gdi::CRect r = CaptionImageRect();
        m_captionImage->DrawAt(&dc, r.TopLeft());
        x += r.Width() + kImageGap;
    }
    // The look's title font stands in when there is no font of the dialog's own, as before
    // OnInitDialog or after OnDestroy.
    gdi::CFont* old = dc.SelectObject(m_captionFont ? m_captionFont.get() : look::TitleFont());
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(m_captionTextColor);
    gdi::RECT measured{0, 0, 0, 0};
    // This call only measures; the height it finds centres the title. A text 20 high in a bar of
    // 54 runs from 17 to 37.
    dc.DrawText(m_title, &measured, gdi::DT_CALCRECT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    const int height = measured.bottom - measured.top;
    gdi::RECT text{x, m_captionHeight / 2 - height / 2, x + measured.right, m_captionHeight / 2 - height / 2 + height};
    // Shown as it is: a title is never a format or a prefix pattern.
    dc.DrawText(m_title, &text, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    dc.SelectObject(old);
    if (m_closeShown) {
        // With a client width of 300 and a bar of 54 the button covers 274, 19 to 290, 35. The
        // cross below starts 4.5 in and is 7 wide, which centres it in the 16.
        const int right = m_captionRect.right - kCloseRightMargin;
        const int top = m_captionRect.Height() / 2 - kCloseSize / 2;
        m_closeRect = gdi::CRect(right - kCloseSize, top, right, top + kCloseSize);
        if (m_closeHot) {
            const gdi::COLORREF fill =
                m_closePressed ? look::Darker(m_captionBkColor, 10) : look::Lighter(m_captionBkColor, 8);
            look::RoundRect(dc, m_closeRect, 3, fill, look::kNoColour);
        }
        const double l = m_closeRect.left + 4.5, t = m_closeRect.top + 4.5;
        const look::PointF a[2] = {{l, t}, {l + 7, t + 7}};
        const look::PointF b[2] = {{l + 7, t}, {l, t + 7}};
        look::Polyline(dc, a, 2, m_captionTextColor);
        look::Polyline(dc, b, 2, m_captionTextColor);
    }
}

void CCaptionDialog::InvalidateClose() {
    if (!m_closeRect.IsRectEmpty()) InvalidateRect(m_hWnd, &m_closeRect, 1);
}

// The tests run from the most specific area to the widest: close button, picture, then the rest of
// the bar, which starts a drag.
void CCaptionDialog::OnLButtonDown(gdi::POINT point) {
    if (m_closeShown && m_closeRect.PtInRect(point) && !m_closePressed) {
        m_closePressed = true;
        InvalidateClose();
        // With the capture held, a release outside the button or the window still arrives here and
        // ends the press.
        SetCapture(m_hWnd);
        return;
    }
    if (m_captionImage && !m_closePressed && CaptionImageRect().PtInRect(point)) {
        // Posted, not sent, so this click is finished before the dialog acts on it.
        PostMessage(m_hWnd, m_imageClickMessage, 0, 0);
        return;
    }
    if (!m_closePressed && m_captionRect.PtInRect(point)) m_drag.Start(m_hWnd, CWindowDrag::Mode::Move, point);
}

void CCaptionDialog::OnLButtonUp(gdi::POINT point) {
    // Worked out before the press is cleared below. Releasing away from the button cancels the
    // close.
    const bool close = m_closePressed && m_closeShown && m_closeRect.PtInRect(point);
    if (m_closePressed) {
        m_closePressed = false;
        InvalidateClose();
        ReleaseCapture();
    }
    // Comes last, after the press and the capture are given up, since handling WM_CLOSE may end
    // the dialog.
    if (close) SendMessage(m_hWnd, WM_CLOSE, 0, 0);
}

void CCaptionDialog::OnMouseMove(gdi::POINT point) {
    const bool hot = m_closeRect.PtInRect(point);
    if (hot != m_closeHot) {
        m_closeHot = hot;
        InvalidateClose();
    }
    if (m_captionImage && !m_closeHot && CaptionImageRect().PtInRect(point)) SetCursor(LoadCursor(Cursor::Hand));
}

void CCaptionDialog::OnShowWindow(bool show) {
    // Hiding drops the press and the highlight, so the button looks idle when the dialog is shown
    // again.
    if (show) return;
    m_closePressed = false;
    m_closeHot = false;
}

void CCaptionDialog::OnDestroy() {
    m_captionImage.reset();
    m_captionFont.reset();
}

LRESULT CCaptionDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A message the drag takes goes no further, neither to the handlers below nor to CDialog.
    if (m_drag.OnMouseMessage(message, lParam)) return 0;
    const gdi::POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_LBUTTONDOWN:
            OnLButtonDown(point);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(point);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            break;
        case WM_SHOWWINDOW:
            OnShowWindow(wParam != 0);
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
