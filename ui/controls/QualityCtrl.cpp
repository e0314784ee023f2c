/*
 * Shows the connection quality as a small picture over the parent's background, with an explaining
 * popup under the mouse. The constructor loads one picture per level, or draws bars where a
 * resource is lacking. SetQuality changes the level, which selects both the picture that Paint
 * draws and the text that GetToolTipText builds. Mouse moves show the popup, whose window is
 * created at the first move and destroyed with the control's own. The website address in the
 * popup's link is shared by all controls and guarded by a mutex.
 */
#include "ui/controls/QualityCtrl.h"

#include <algorithm>
#include <mutex>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/ParentBackground.h"
#include "ui/controls/WindowClass.h"
#include "ui/shell/Helpers.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {

std::mutex g_websiteMutex;
std::string g_website;

// Returns a copy made under the lock, so the caller can go on using it while SetWebsiteUrl
// replaces the original.
std::string WebsiteUrl() {
    const std::lock_guard<std::mutex> lock(g_websiteMutex);
    return g_website;
}

// The program's own texts of the levels and the link, unless the string
// table has them already.
void RegisterTexts() {
    struct TText {
        uint32_t id;
        const char* text;
    };
    // The last text is a format that takes a string and then a number; a replacement in the string
    // table has to keep that order.
    static constexpr TText kTexts[] = {
        {735,
         "When a call is active, this control will display how 'strong' your internet connection is.\r\n"
         "The better the connection, the better your voip experience will be."},
        {736,
         "Your internet connection is currently very poor. Check our website to find out how you can enhance "
         "this.\r\nYou will probably not be able to have a normal voip conversation at this moment."},
        {737,
         "Your internet connection is currently poor. Check our website to find out how you can enhance this.\r\n"
         "You will probably not be able to have a normal voip conversation at this moment."},
        {738,
         "Your internet connection is fair.\r\nYou might experience som ehickups in your voip conversations, but "
         "overall a descent conversation should be no problem."},
        {739, "Your internet connection is good.\r\nYou will have no problems having a good voip conversation."},
        {740,
         "Your internet connection is excellent!\r\nVoip conversations should sound like the other person is in "
         "the same room."},
        {741, "<a href=\"%s/qualitycontrol/?quality=%d\">More info...</a>"},
    };
    // Only empty entries are filled, so constructing further controls leaves existing texts as
    // they are.
    for (const TText& t : kTexts)
        if (ui::shell::LoadResourceString(t.id).empty()) ui::shell::SetResourceString(t.id, t.text);
}

constexpr int kPictureWidth = 24;
constexpr int kPictureHeight = 16;
// Key colour for the drawn pictures: the constructor makes it transparent, so a bar in this exact
// colour would vanish too.
constexpr COLORREF kTransparent = platform::gdi::RGB(255, 0, 255);

}  // namespace

void CQualityCtrl::SetWebsiteUrl(std::string url) {
    const std::lock_guard<std::mutex> lock(g_websiteMutex);
    g_website = std::move(url);
}

// The caller owns the returned bitmap and must delete it.
HBITMAP DrawQualityPicture(int level, int width, int height) {
    HBITMAP bitmap = platform::gdi::CreateBitmap(width, height);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HBITMAP old = dc.SelectObject(bitmap);
    dc.FillSolidRect(RECT{0, 0, width, height}, kTransparent);
    // Five bars rising to the right; as many filled as the level says, in
    // red for a poor line, amber for a fair one, green for a good one.
    const COLORREF fill = level <= 2 ? look::kError : level == 3 ? look::kWarning : look::kOnline;
    constexpr int kBars = 5;
    const int gap = 1;
    // At 24 by 16 each bar is (24 - 4) / 5 = 4 wide, with left edges at 0, 5, 10, 15 and 20 and
    // heights of 3, 6, 9, 12 and 16. Level 3 fills the first three in amber and leaves two in the
    // border colour; level 0 fills none.
    const int barWidth = std::max(1, (width - (kBars - 1) * gap) / kBars);
    for (int i = 0; i < kBars; ++i) {
        const int barHeight = std::max(2, height * (i + 1) / kBars);
        const int left = i * (barWidth + gap);
        const RECT bar{left, height - barHeight, left + barWidth, height};
        dc.FillSolidRect(bar, i < level ? fill : look::kBorder);
    }
    dc.SelectObject(old);
    return bitmap;
}

CQualityCtrl::CQualityCtrl() {
    EnsureControlClass(kClassName);
    RegisterTexts();
    for (int level = 0; level < kLevels; ++level) {
        if (m_images[level].LoadFromResource(kPictureIds[level], "PNG")) continue;
        HBITMAP own = DrawQualityPicture(level, kPictureWidth, kPictureHeight);
        m_images[level].LoadFromHBitmap(own);
        m_images[level].MakeColorTransparent(kTransparent);
        platform::gdi::DeleteObject(own);
    }
}

CQualityCtrl::~CQualityCtrl() = default;

bool CQualityCtrl::Create(const std::string& text, const RECT& rect, HWND parent, int id, DWORD style) {
    (void)id;
    style = (style & ~WS_BORDER) | WS_CHILD | WS_TABSTOP;
    if (!CreateClassWindow(this, kClassName, 0, style, rect, parent, text)) return false;
    // Only the popup object is made here; its window waits for the first mouse move.
    if (!m_popup) m_popup = std::make_unique<CInfoWnd>();
    return true;
}

void CQualityCtrl::SetQuality(int level) {
    // The clamp keeps m_level a valid index into m_images and a valid offset from the first text
    // id.
    level = std::clamp(level, 0, kLevels - 1);
    if (level == m_level) return;
    m_level = level;
    // A popup already on screen is shown again at the cursor, so its text follows the new level.
    if (m_popup && m_popup->IsVisible()) {
        POINT cursor;
        GetCursorPos(&cursor);
        // The text goes in as an argument of "%s", so a percent sign in it or in the website
        // address is not read as a format.
        m_popup->ShowAt(cursor, kUpdateDelay, "%s", GetToolTipText().c_str());
    }
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

std::string CQualityCtrl::GetToolTipText() const {
    std::string text = ui::shell::LoadTranslatedString(kFirstTextId + static_cast<uint32_t>(m_level));
    // A level without a text gives an empty result, with no link on its own.
    if (!text.empty()) text += "\r\n" + ui::shell::FormatTranslatedString(kLinkTextId, WebsiteUrl().c_str(), m_level);
    return text;
}

void CQualityCtrl::Paint() {
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    // The parent's pixels go down first, because WM_ERASEBKGND erases nothing and the picture can
    // have transparent parts.
    PaintParentBackground(m_hWnd, *dc, client);
    m_images[m_level].DrawInRect(dc, client);
    EndPaint(m_hWnd, &ps);
}

void CQualityCtrl::OnMouseMove(POINT point) {
    if (!m_popup) return;
    // If the popup's window cannot be created, nothing is shown and the next mouse move tries
    // again.
    if (m_popup->GetSafeHwnd() == nullptr && !m_popup->Create(m_hWnd)) return;
    // The mouse message carries client coordinates, while ShowAt is given screen coordinates here
    // and in SetQuality.
    ClientToScreen(m_hWnd, &point);
    m_popup->ShowAt(point, kHoverDelay, "%s", GetToolTipText().c_str());
}

LRESULT CQualityCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
            OnMouseMove(POINT{GetXLParam(lParam), GetYLParam(lParam)});
            break;
        case WM_DESTROY:
            if (m_popup) {
                if (m_popup->GetSafeHwnd() != nullptr) m_popup->DestroyWindow();
                // After this the null checks in SetQuality and OnMouseMove skip the popup, and a
                // later Create makes a new one.
                m_popup.reset();
            }
            break;
        case WM_ERASEBKGND:
            // Claims the background as erased, which avoids a flash before Paint draws it.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
