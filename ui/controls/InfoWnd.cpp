/*
 * Runs a hint popup by timers and fades it out through a second window. A request to show either
 * opens the popup at once or starts a delay; opening measures the text, places a window of zero
 * height and lets a timer grow it to the final height. In auto-show mode three further timers hand
 * over to one another: polling for the pointer on the owner, waiting for it to rest, then watching
 * for it to move off. Hiding first creates a fader, which takes a picture of the popup while it is
 * still shown and later deletes itself.
 */
#include "ui/controls/InfoWnd.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlRegistry.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/SkinButton2.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {

// Formats in two passes: the first only counts, on a copy, because a va_list that was read can't
// be read again. For "%d px" with 12 it counts 5, so the buffer holds 6 with the terminator. A
// null format, a formatting error or an empty result gives an empty string.
std::string FormatText(const char* format, va_list args) {
    if (format == nullptr) return {};
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(needed));
}

// Whether `under` (the window the screen shows at a point) is `hwnd` or
// lies within it.
bool IsWithin(HWND under, HWND hwnd) {
    // Climbs from child to parent and stops at the first window without WS_CHILD: GetParent on a
    // popup would give its owner, and the hint would then count as part of the owner. A null hwnd
    // matches nothing.
    for (HWND at = under; hwnd != nullptr && at != nullptr;
         at = (GetWindowStyle(at) & WS_CHILD) ? GetParent(at) : nullptr)
        if (at == hwnd) return true;
    return false;
}

std::atomic<int> g_faders{0};
// This thread's faders: windows live on the thread that made them.
thread_local std::vector<CFaderWnd*> t_faders;

}  // namespace

CInfoWnd::CInfoWnd() : m_bkColor(look::kField) {}

CInfoWnd::~CInfoWnd() {
    if (m_hWnd != nullptr) DestroyWindow();
}

bool CInfoWnd::CreatePopup(HWND owner) {
    if (m_hWnd != nullptr) return true;
    m_renderer = std::make_unique<CHtmlDraw>();
    m_owner = owner;
    if (!CreateWindowEx(this, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP | WS_BORDER, RECT{}, owner, "InfoWnd")) {
        m_renderer.reset();
        m_owner = nullptr;
        return false;
    }
    return true;
}

bool CInfoWnd::Create(HWND owner) { return CreatePopup(owner); }

bool CInfoWnd::CreateAutoShow(HWND owner, int delay, const std::string& text) {
    if (m_hWnd != nullptr) return true;
    if (!CreatePopup(owner)) return false;
    // A delay below 100 ms is raised to 100, so the poll at half of it runs at 50 ms or slower. A
    // delay of 400 polls every 200 ms and then waits 400 ms for the pointer to rest.
    m_hoverDelay = std::max(delay, kMinimumHoverDelay);
    SetTimer(kHoverPoll, static_cast<UINT>(m_hoverDelay / 2));
    m_showAlways = true;
    m_text = text;
    return true;
}

bool CInfoWnd::IsVisible() const { return m_hWnd != nullptr && IsWindowVisible(m_hWnd); }

void CInfoWnd::ShowFormatted(POINT position, int delay, const char* format, va_list args) {
    ShowText(position, delay, FormatText(format, args));
}

void CInfoWnd::ShowAtDlgItem(int controlId, int delay, const char* format, ...) {
    HWND item = nullptr;
    for (HWND child : platform::win::controls::ControlSiblings(m_owner))
        if (GetControlId(child) == controlId) item = child;
    if (item == nullptr) return;
    RECT rect;
    GetWindowRect(item, &rect);
    va_list args;
    va_start(args, format);
    ShowFormatted(POINT{rect.left, rect.bottom}, delay, format, args);
    va_end(args);
}

void CInfoWnd::ShowAtWindow(HWND window, int delay, const char* format, ...) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    va_list args;
    va_start(args, format);
    ShowFormatted(POINT{rect.left, rect.bottom}, delay, format, args);
    va_end(args);
}

void CInfoWnd::ShowAt(POINT point, int delay, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowFormatted(point, delay, format, args);
    va_end(args);
}

// Something is due when the popup is hidden or its text changed. A hidden popup with a delay waits
// for kDelayedShow, and a repeated call restarts that wait because the timer id is the same. In an
// open popup the invalidation brings the new text, while Show leaves size and place alone.
void CInfoWnd::ShowText(POINT position, int delay, const std::string& text) {
    if (m_hWnd == nullptr) return;
    bool due = !IsVisible();
    if (text != m_text) {
        m_text = text;
        InvalidateRect(m_hWnd, nullptr, 1);
        due = true;
    }
    m_position = position;
    if (!due) return;
    if (!IsVisible() && delay > 0)
        SetTimer(kDelayedShow, static_cast<UINT>(delay));
    else
        Show();
}

POINT CInfoWnd::PlaceOnScreen(POINT position, int width, int height) {
    // A popup that would hang past the work area's bottom opens above the
    // point instead, and one past its right edge moves left: all of the
    // hint stays readable next to a control at the screen's edge.
    RECT work{};
    if (!GetWorkArea(&work)) return position;
    POINT place = position;
    // With a work area from 0 to 1000, a popup 60 high at 980 would end at 1040 and opens at 920
    // instead. Without room above it stays below the point. The max keeps the left edge on screen
    // when the popup is wider than the work area.
    if (place.y + height > work.bottom && position.y - height >= work.top) place.y = position.y - height;
    if (place.x + width > work.right) place.x = std::max<int>(work.left, work.right - width);
    return place;
}

void CInfoWnd::Show() {
    if (m_hWnd == nullptr) return;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    platform::gdi::CFont font;
    MakeDefaultFont(font);
    measure.SelectObject(&font);
    m_renderer->SetFont(&font);
    platform::gdi::CRect rect(0, 0, kTextWidth - 2 * kPadding, 0);
    m_renderer->Draw(&measure, m_text, &rect, CHtmlDraw::kMeasure);
    // Frame and padding add 16 each way: text of 100 by 30 gives 116 by 46. Paint takes 1 and then
    // 7 pixels off every side, the same 16, so a change here must be made there too.
    const int width = rect.Width() + 4 * kBorder + 2 * kPadding;
    const int height = rect.Height() + 4 * kBorder + 2 * kPadding;
    if (IsVisible()) return;  // an open popup keeps its size
    m_slideStep = 0;
    m_finalWidth = width;
    m_finalHeight = height;
    // Kept as a fraction so that rounding doesn't add up: a height of 46 gives 4.6 a step, and
    // step 3 sets 13.
    m_stepHeight = m_finalHeight / double(kSlideSteps);
    SetTimer(kSlideStep, kSlidePeriod);
    const POINT place = PlaceOnScreen(m_position, m_finalWidth, m_finalHeight);
    MoveWindow(m_hWnd, place.x, place.y, m_finalWidth, 0, 1);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    if (!m_showAlways) SetTimer(kLeaveCheck, kLeaveCheckPeriod);
}

void CInfoWnd::Hide() {
    if (!IsVisible()) return;
    KillTimer(kDelayedShow);
    // Must come before SW_HIDE, as the constructor draws the window's current look. The pointer
    // isn't kept because the fader may already have deleted itself in there.
    new CFaderWnd(m_hWnd, kFadeDuration, 255);  // deletes itself
    ShowWindow(m_hWnd, SW_HIDE);
    KillTimer(kLeaveCheck);
}

void CInfoWnd::SetHeight(int height) {
    RECT rect;
    GetWindowRect(m_hWnd, &rect);
    MoveWindow(m_hWnd, rect.left, rect.top, m_finalWidth, height, 1);
}

CInfoWnd::Under CInfoWnd::WindowUnderCursor(POINT* cursor) const {
    POINT at;
    GetCursorPos(&at);
    if (cursor != nullptr) *cursor = at;
    // What the screen shows there: a window of another program over the
    // owner hides it.
    const HWND under = WindowFromPoint(at);
    if (IsWithin(under, m_hWnd)) return Under::Popup;
    if (IsWithin(under, m_owner)) return Under::Owner;
    return Under::Other;
}

// Steps 1 to 9 set a part of the height; the tenth stops the timer and sets the exact final
// height.
void CInfoWnd::OnSlideStep() {
    ++m_slideStep;
    if (m_slideStep < kSlideSteps) {
        SetHeight(static_cast<int>(m_slideStep * m_stepHeight));
        return;
    }
    KillTimer(kSlideStep);
    SetHeight(m_finalHeight);
}

void CInfoWnd::OnHoverPoll() {
    POINT cursor;
    if (WindowUnderCursor(&cursor) == Under::Owner) {
        KillTimer(kHoverPoll);
        SetTimer(kHoverRest, static_cast<UINT>(m_hoverDelay));
        m_position = cursor;
    } else {
        KillTimer(kHoverRest);
    }
}

void CInfoWnd::OnHoverRest() {
    KillTimer(kHoverRest);
    POINT cursor;
    // One pixel of movement counts as not resting, and polling starts over.
    const bool resting =
        WindowUnderCursor(&cursor) == Under::Owner && cursor.x == m_position.x && cursor.y == m_position.y;
    if (resting) {
        Show();
        SetTimer(kHoverWatch, static_cast<UINT>(m_hoverDelay / 2));
    } else {
        SetTimer(kHoverPoll, static_cast<UINT>(m_hoverDelay / 2));
    }
}

// The pointer may move freely on the popup, for example to reach a link, but on the owner a move
// away from the stored point closes the hint and goes back to polling.
void CInfoWnd::OnHoverWatch() {
    POINT cursor;
    const Under under = WindowUnderCursor(&cursor);
    if (under == Under::Popup || (under == Under::Owner && cursor.x == m_position.x && cursor.y == m_position.y))
        return;
    KillTimer(kHoverWatch);
    Hide();
    SetTimer(kHoverPoll, static_cast<UINT>(m_hoverDelay / 2));
}

void CInfoWnd::OnTimer(UINT_PTR id) {
    switch (id) {
        case kLeaveCheck:
            if (!IsVisible())
                KillTimer(kLeaveCheck);
            else if (WindowUnderCursor() == Under::Other)
                Hide();
            break;
        case kDelayedShow:
            // Timers repeat, so a single delay has to be stopped by hand. By now the pointer may
            // have left the owner, and then nothing opens unless m_showAlways is set.
            KillTimer(kDelayedShow);
            if (m_showAlways || WindowUnderCursor() == Under::Owner) Show();
            break;
        case kSlideStep:
            OnSlideStep();
            break;
        case kHoverPoll:
            OnHoverPoll();
            break;
        case kHoverRest:
            OnHoverRest();
            break;
        case kHoverWatch:
            OnHoverWatch();
            break;
        default:
            break;
    }
}

void CInfoWnd::Paint() {
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    // Painted at the final size even while the window is still sliding open; the window clips it,
    // so the text doesn't wrap anew at each step.
    const RECT all{0, 0, m_finalWidth, m_finalHeight};
    dc->FillSolidRect(all, look::kBorder);
    platform::gdi::CRect inside(kBorder, kBorder, m_finalWidth - kBorder, m_finalHeight - kBorder);
    dc->FillSolidRect(inside, m_bkColor);
    platform::gdi::CFont font;
    MakeDefaultFont(font);
    platform::gdi::CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(look::kText);
    dc->SetBkMode(platform::gdi::TRANSPARENT);
    inside.DeflateRect(kBorder + kPadding, kBorder + kPadding);
    m_renderer->SetFont(&font);
    m_renderer->Draw(dc, m_text, &inside, 0);
    dc->SelectObject(old);
    EndPaint(m_hWnd, &ps);
}

LRESULT CInfoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_SETCURSOR:
            SetCursor(
                LoadCursor(m_renderer && m_renderer->HitTestCursor(m_hWnd, nullptr) ? Cursor::Hand : Cursor::Arrow));
            return 1;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // A press on a link keeps the popup, so that the release below can still find the link
            // and open it.
            if (!m_renderer->HitTestLink(platform::gdi::CPoint(GetXLParam(lParam), GetYLParam(lParam)), nullptr))
                Hide();
            return 0;
        case WM_LBUTTONUP:
            if (m_renderer->ClickLink(platform::gdi::CPoint(GetXLParam(lParam), GetYLParam(lParam)), true)) Hide();
            return 0;
        case WM_DESTROY:
            m_renderer.reset();
            m_owner = nullptr;
            break;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------------ fader

CFaderWnd::CFaderWnd(HWND window, UINT duration, uint8_t startAlpha) : m_alpha(std::max<int>(startAlpha, kAlphaStep)) {
    ++g_faders;
    // Listed before anything can fail, so that the removal and the count in the destructor match.
    t_faders.push_back(this);
    // m_alpha is at least 5 here, so the divisor is at least 1. From 255 there are 51 steps, and
    // 500 ms gives 9 ms each.
    m_interval = duration / static_cast<UINT>(m_alpha / kAlphaStep);
    // A see-through window over the faded one that shows it as it is now;
    // the pointer goes through it to what lies below.
    RECT place{};
    if (IsWindow(window) && GetWindowRect(window, &place)) m_look = RenderWindow(window);
    constexpr DWORD kExStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
    if (m_look == nullptr || !CreateWindowEx(this, kExStyle, WS_POPUP, place, nullptr)) {
        delete this;  // nothing to fade
        return;
    }
    SetLayeredWindowAttributes(m_hWnd, 0, static_cast<uint8_t>(m_alpha), LWA_ALPHA);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    UpdateWindow(m_hWnd);
    SetTimer(kFadeTimer, m_interval);
}

CFaderWnd::~CFaderWnd() {
    if (m_look != nullptr) platform::gdi::DeleteObject(m_look);
    std::erase(t_faders, this);
    --g_faders;
}

int CFaderWnd::LiveCount() { return g_faders.load(); }

std::vector<CFaderWnd*> CFaderWnd::Live() { return t_faders; }

void CFaderWnd::EndAll() {
    // Each one leaves the list as it is deleted.
    while (!t_faders.empty()) {
        // DestroyWindow ends in PostNcDestroy, which deletes the fader and so takes it off the
        // list; the loop relies on that to finish.
        CFaderWnd* fader = t_faders.back();
        if (fader->m_hWnd != nullptr)
            fader->DestroyWindow();
        else
            delete fader;
    }
}

void CFaderWnd::PostNcDestroy() { delete this; }

LRESULT CFaderWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam != kFadeTimer) break;
            // From 255, 51 ticks bring the opacity to 0 and the next one ends the fade; a start of
            // 7 goes to 2 and then ends. DestroyWindow deletes this object, so nothing of it may
            // be touched afterwards.
            if (m_alpha < kAlphaStep) {
                KillTimer(kFadeTimer);
                DestroyWindow();
                return 0;
            }
            m_alpha -= kAlphaStep;
            SetLayeredWindowAttributes(m_hWnd, 0, static_cast<uint8_t>(m_alpha), LWA_ALPHA);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            CDC* dc = BeginPaint(m_hWnd, &ps);
            if (dc == nullptr) return 0;
            platform::gdi::BITMAP info;
            if (platform::gdi::GetBitmapInfo(m_look, &info)) {
                CDC source;
                source.CreateCompatibleDC(dc);
                source.SelectObject(m_look);
                dc->BitBlt(0, 0, info.bmWidth, info.bmHeight, &source, 0, 0, platform::gdi::SRCCOPY);
            }
            EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFOCUS:
            // Never the keyboard's: it goes back where it came from.
            if (wParam != 0) SetFocus(reinterpret_cast<HWND>(wParam));
            return 0;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
