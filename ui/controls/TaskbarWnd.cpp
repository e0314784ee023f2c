/*
 * Drives notification popups through a timer-run cycle and keeps the look they share. A text
 * change on a hidden popup starts the slide-in; the slide-in step then starts the display timer,
 * whose last tick starts the slide-out, so one timer hands over to the next through WindowProc.
 * The shared pictures, colour and button faces sit behind one lock, and stacking slots behind
 * another, because both serve the whole process. A popup takes its size and its button faces when
 * its window is created, so a look should be set before that, while the background and colour are
 * fetched again at each paint. Self-deleting popups may be destroyed inside their own handlers, so
 * callers must check the results of Close before touching members.
 */
#include "ui/controls/TaskbarWnd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/gdi/ImageCodec.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/SkinButton2.h"
#include "ui/skin/HtmlDraw.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinXml.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;
using platform::gdi::CDC;
using platform::gdi::CPoint;
using platform::gdi::CRect;

namespace {

// Guards the four look variables, g_installedLook included. It is not recursive, so code that
// holds it must not call the public getters below, which lock it themselves.
std::mutex g_lookLock;
platform::gdi::HBITMAP g_taskbarWndBitmap = nullptr;
platform::gdi::COLORREF g_taskbarWndColour = look::kField;
TTaskbarWndFaces g_taskbarWndFaces;

// A picture of the installed skin look: checked and measured when the look
// is installed, but its pixels are made only when a popup first takes it (a
// client that shows no popup never holds them).
class CLookPicture {
public:
    CLookPicture() = default;
    CLookPicture(std::string name, std::string bytes, platform::gdi::SIZE size)
        : m_name(std::move(name)), m_bytes(std::move(bytes)), m_size(size) {}

    // The constructor is given a size with a positive width or none at all, so the width alone
    // tells a loaded picture from an empty one, even before any pixels exist.
    bool IsSet() const { return m_size.cx > 0; }
    platform::gdi::SIZE GetSize() const { return m_size; }
    // Decodes on the first call and returns the same handle afterwards. It changes members, so it
    // must run under g_lookLock. The handle stays owned by this object and dies with it.
    platform::gdi::HBITMAP GetBitmap() {
        if (!m_bitmap && !m_bytes.empty()) {
            platform::gdi::HBITMAP bitmap = nullptr;
            std::string error;
            if (ui::skin::DecodeSkinPicture(m_name, m_bytes, nullptr, &bitmap, error)) m_bitmap.reset(bitmap);
            // Swapping with a temporary frees the buffer, which clear() need not do. It happens
            // after a failed decode too, so a bad picture is tried once and then stays null.
            std::string().swap(m_bytes);
        }
        return m_bitmap.get();
    }

private:
    std::string m_name;
    std::string m_bytes;
    platform::gdi::SIZE m_size{0, 0};
    platform::gdi::BitmapPtr m_bitmap;
};

// The pictures of the installed skin look, and whether they are in force
// (a look set by hand takes their place).
struct TInstalledLook {
    CLookPicture background, answer, hangUp, call;
    bool backgroundInForce = false;
    bool facesInForce = false;
};
TInstalledLook g_installedLook;  // under g_lookLock

constexpr const char* kSkinCtrlPath = "skin/view/ctrl";

// Returns an empty picture on any failure: no attribute, an unreadable file or a failed decode.
// The decode here serves just to check and measure; the encoded bytes are what is kept.
CLookPicture LoadCtrlPicture(ui::skin::CSkinXml& skin, const char* id) {
    std::string name;
    if (!skin.GetAttributeById(kSkinCtrlPath, id, "bitmap", name) || name.empty()) return {};
    if (skin.HasPackage()) name = ui::skin::g_skinPackageFolder + name;
    std::string bytes;
    if (!skin.ReadSkinFile(name, bytes)) return {};
    platform::gdi::HBITMAP bitmap = nullptr;
    std::string error;
    if (!ui::skin::DecodeSkinPicture(name, bytes, nullptr, &bitmap, error)) return {};
    // Owns the trial bitmap so that it is freed on each way out, including the early return below.
    const platform::gdi::BitmapPtr checked(bitmap);
    platform::gdi::BITMAP info;
    if (!platform::gdi::GetBitmapInfo(bitmap, &info) || info.bmWidth <= 0) return {};
    return CLookPicture(std::move(name), std::move(bytes), platform::gdi::SIZE{info.bmWidth, info.bmHeight});
}

// The face a caption names, or null.
platform::gdi::HBITMAP FaceFor(const char* caption) {
    // Takes g_lookLock inside the call and, when installed faces are in force, decodes all three
    // of them, not just the one the caption asks for.
    const TTaskbarWndFaces faces = GetTaskbarWndFaces();
    if (std::strcmp(caption, "A") == 0) return faces.answer;
    if (std::strcmp(caption, "H") == 0) return faces.hangUp;
    if (std::strcmp(caption, "C") == 0) return faces.call;
    return nullptr;
}
std::atomic<int> g_selfDeleting{0};

constexpr int kDefaultSize = 200;

// Half-open test: left and top belong to the rectangle, right and bottom do not. With left 175 and
// right 190, x = 189 is inside and x = 190 is outside.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void MakeFont(platform::gdi::CFont& font, bool bold) {
    platform::gdi::LOGFONT logFont;
    // A negative height asks GDI for the character height in pixels; a positive one would be taken
    // as the cell height, which includes the internal leading.
    logFont.lfHeight = -look::kBodyFontPixels;
    if (bold) logFont.lfWeight = platform::gdi::FW_BOLD;
    std::strncpy(logFont.lfFaceName, look::kFontFace, platform::gdi::LF_FACESIZE - 1);
    font.CreateFontIndirect(&logFont);
}

// The primary screen's rectangle.
RECT ScreenRect() {
    MONITORINFO info;
    if (GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcMonitor;
    return RECT{0, 0, 1024, 768};
}

}  // namespace

// Keeps the bare handle and never frees it, so the caller must keep the bitmap alive while popups
// may paint with it. An installed background stays loaded but is no longer used.
void SetTaskbarWndLook(platform::gdi::HBITMAP bitmap, platform::gdi::COLORREF colour) {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    g_installedLook.backgroundInForce = false;
    g_taskbarWndBitmap = bitmap;
    g_taskbarWndColour = colour;
}

platform::gdi::HBITMAP GetTaskbarWndBitmap() {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    // May decode the picture while holding the lock, which also keeps two threads from decoding it
    // at once. An installed look without a background gives null here, and popups fall back to the
    // plain fill.
    if (g_installedLook.backgroundInForce) return g_installedLook.background.GetBitmap();
    return g_taskbarWndBitmap;
}

bool GetTaskbarWndSize(platform::gdi::SIZE& size) {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    if (g_installedLook.backgroundInForce) {
        // Written even when the installed look has no picture: the size is then 0 x 0 and the
        // result false, so callers must test the result before using the size.
        size = g_installedLook.background.GetSize();
        return g_installedLook.background.IsSet();
    }
    platform::gdi::BITMAP info;
    if (g_taskbarWndBitmap == nullptr || !platform::gdi::GetBitmapInfo(g_taskbarWndBitmap, &info)) return false;
    size = platform::gdi::SIZE{info.bmWidth, info.bmHeight};
    return true;
}

platform::gdi::COLORREF GetTaskbarWndColour() {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    return g_taskbarWndColour;
}

void SetTaskbarWndFaces(const TTaskbarWndFaces& faces) {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    // Faces and background have separate flags, so setting faces by hand leaves an installed
    // background in force.
    g_installedLook.facesInForce = false;
    g_taskbarWndFaces = faces;
}

TTaskbarWndFaces GetTaskbarWndFaces() {
    const std::lock_guard<std::mutex> lock(g_lookLock);
    if (!g_installedLook.facesInForce) return g_taskbarWndFaces;
    return {g_installedLook.answer.GetBitmap(), g_installedLook.hangUp.GetBitmap(), g_installedLook.call.GetBitmap()};
}

bool InstallTaskbarWndLook(ui::skin::CSkinXml& skin) {
    std::string id;
    // Asks for the element's own id just to learn whether the element exists; the value read is
    // not used.
    const bool found = skin.GetAttributeById(kSkinCtrlPath, "taskbarwnd", "id", id);
    TInstalledLook next;
    platform::gdi::COLORREF colour = look::kField;
    if (found) {
        next.background = LoadCtrlPicture(skin, "taskbarwnd");
        next.answer = LoadCtrlPicture(skin, "taskbarwnd.answer");
        next.hangUp = LoadCtrlPicture(skin, "taskbarwnd.hangup");
        next.call = LoadCtrlPicture(skin, "taskbarwnd.call");
        skin.GetColor(kSkinCtrlPath, "taskbarwnd", "bkcolor", colour);
    }
    // Both flags are set even when nothing was found or loaded. The empty pictures then override a
    // look set by hand, which is how the default look comes back.
    next.backgroundInForce = true;
    next.facesInForce = true;
    {
        // The files were read and checked before this point, so painting popups wait for the swap
        // alone. After it, next holds the previous look and frees it on return, once the lock has
        // been released.
        const std::lock_guard<std::mutex> lock(g_lookLock);
        g_taskbarWndBitmap = nullptr;
        g_taskbarWndColour = colour;
        g_taskbarWndFaces = {};
        // The pictures of the previous look go once no popup can take them any more.
        std::swap(g_installedLook, next);
    }
    return found;
}

// ------------------------------------------------------------------ slots

std::mutex CTaskbarSlots::s_lock;
std::vector<int> CTaskbarSlots::s_slots;

// Gives the lowest number not in use. With slots 0 and 2 taken the result is 1, so a gap left by a
// closed popup is filled before the stack grows.
int CTaskbarSlots::Take() {
    const std::lock_guard<std::mutex> lock(s_lock);
    int slot = 0;
    while (std::find(s_slots.begin(), s_slots.end(), slot) != s_slots.end()) ++slot;
    s_slots.push_back(slot);
    return slot;
}

// A slot that is not in the list is ignored, so a surplus release does no harm to the others.
void CTaskbarSlots::Release(int slot) {
    const std::lock_guard<std::mutex> lock(s_lock);
    auto it = std::find(s_slots.begin(), s_slots.end(), slot);
    if (it != s_slots.end()) s_slots.erase(it);
}

std::vector<int> CTaskbarSlots::InUse() {
    const std::lock_guard<std::mutex> lock(s_lock);
    return s_slots;
}

// ------------------------------------------------------------------- base

CTaskbarWndBase::CTaskbarWndBase() : m_titleDraw(std::make_unique<CHtmlDraw>()) {
    m_titleDraw->SetLinkColour(platform::win::look::kPrimary);
    MakeFont(m_font, false);
    MakeFont(m_titleFont, true);
}

// Defined here because the header only forward-declares CHtmlDraw, and destroying the unique_ptr
// needs the full type.
CTaskbarWndBase::~CTaskbarWndBase() = default;

bool CTaskbarWndBase::CreatePopup(HWND owner) {
    platform::gdi::SIZE size{0, 0};
    if (GetTaskbarWndSize(size))
        m_size = RECT{0, 0, size.cx, size.cy};
    else
        m_size = RECT{0, 0, kDefaultSize, kDefaultSize};
    // The window starts empty and hidden; StartSlideIn gives it its size and place. The layered
    // style is what lets SetTransparency work, and the tool window style keeps the popup off the
    // taskbar.
    if (!CreateWindowEx(this, WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, RECT{0, 0, 0, 0}, owner))
        return false;
    SetTransparency(0);
    return true;
}

// 0 opaque .. 100 invisible.
void CTaskbarWndBase::SetTransparency(int transparency) {
    m_transparency = transparency;
    // Maps percent to an alpha byte: 0 gives 255, 50 gives 127 and 100 gives 0. The clamp below
    // keeps a percentage outside 0 to 100 from wrapping round in the cast to a byte.
    const auto alpha = static_cast<int>(255 - transparency * 2.55);
    SetLayeredWindowAttributes(m_hWnd, 0, static_cast<uint8_t>(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

// Tells whether the window is shown, not whether it can be seen: a popup at transparency 100 early
// in its slide still counts as visible.
bool CTaskbarWndBase::IsVisible() const { return m_hWnd != nullptr && IsWindowVisible(m_hWnd); }

void CTaskbarWndBase::SetCentreTitle(bool centre) {
    if (m_centreTitle == centre) return;
    m_centreTitle = centre;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CTaskbarWndBase::SetCloseBox(bool closeBox) {
    if (m_closeBox == closeBox) return;
    m_closeBox = closeBox;
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, 0);
}

void CTaskbarWndBase::StartSlideIn() {
    // Must come first, because the override in CTaskbarWnd picks the slot that StackSlot returns
    // further down.
    OnSlideInStarting();
    const int w = m_size.right;
    const int h = m_size.bottom;
    const RECT screen = ScreenRect();
    // Starts as the whole screen, which serves as the work area if GetWorkArea does not fill it
    // in.
    RECT work = screen;
    GetWorkArea(&work);
    m_startRect = RECT{screen.right - w, screen.bottom, screen.right, screen.bottom + h};
    // For a 200 pixel popup in slot 1, with the work area ending at 1040, the top is 1040 - 200 -
    // 200 = 640. On a screen 1080 high it then rises from 1080 to 640.
    const int top = work.bottom - h - StackSlot() * h;
    m_endRect = RECT{work.right - w, top, work.right, top + h};
    MoveWindow(m_hWnd, m_startRect.left, m_startRect.top, w, h, 0);
    // Made invisible before it is shown, so it does not flash up opaque. SW_SHOWNOACTIVATE leaves
    // the keyboard focus where the user is working.
    SetTransparency(100);
    ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    SetTimer(kSlideIn, kSlidePeriod);
}

bool CTaskbarWndBase::HideNow() {
    // A hidden popup gives false and is left alone. Close relies on this to tell a real hide from
    // a call with nothing to do.
    if (!IsVisible()) return false;
    new CFaderWnd(m_hWnd, 1500, 255);  // deletes itself
    ShowWindow(m_hWnd, SW_HIDE);
    // Hiding a window does not stop its timers, so whichever phase was running has to be ended
    // here, or it would go on moving the hidden popup.
    KillTimer(kSlideIn);
    KillTimer(kDisplay);
    KillTimer(kSlideOut);
    return true;
}

int CTaskbarWndBase::Progress(const RECT& current) const {
    // Percent of the way from start to end. With start 1080 and end 640, a top of 860 gives 220 *
    // 100 / 440 = 50. The two tops must differ, as their distance is the divisor.
    return (m_startRect.top - current.top) * 100 / (m_startRect.top - m_endRect.top);
}

// At least a pixel, so that a popup lower than the step count still moves.
int CTaskbarWndBase::Step() const { return std::max(1, (m_startRect.top - m_endRect.top) / kSlideSteps); }

void CTaskbarWndBase::MoveBy(int delta) {
    RECT r;
    GetWindowRect(m_hWnd, &r);
    MoveWindow(m_hWnd, r.left, r.top + delta, r.right - r.left, r.bottom - r.top, 1);
}

void CTaskbarWndBase::OnSlideInStep() {
    RECT r;
    GetWindowRect(m_hWnd, &r);
    // Uses the position before this tick's move, so the fade trails the slide by one step; the
    // last step sets full opacity itself.
    SetTransparency(100 - Progress(r));
    const int top = r.top - Step();
    if (top <= m_endRect.top) {
        // Snaps to the exact end rectangle instead of overshooting. This also corrects the left
        // edge, which was taken from the screen so far and may differ from the work area's.
        MoveWindow(m_hWnd, m_endRect.left, m_endRect.top, m_size.right, m_size.bottom, 1);
        KillTimer(kSlideIn);
        // The display time counts from arrival, not from the start of the slide. Without auto-hide
        // no timer follows, and the popup stays until something closes it.
        m_counter = 0;
        SetTransparency(0);
        if (m_autoHide) SetTimer(kDisplay, kDisplayPeriod);
        return;
    }
    MoveWindow(m_hWnd, r.left, top, m_size.right, m_size.bottom, 1);
}

bool CTaskbarWndBase::PointerOverWindow() const {
    POINT cursor;
    RECT r;
    // Compares rectangles only, so the pointer counts as over the popup even if another window
    // covers it there. If either call fails the answer is false.
    return GetCursorPos(&cursor) && GetWindowRect(m_hWnd, &r) && Inside(r, cursor);
}

void CTaskbarWndBase::OnDisplayTick() {
    ++m_counter;
    // The limit is chosen anew on each tick. If the pointer leaves at count 40, the next tick
    // compares 41 with 11 and the slide-out starts at once.
    const int limit = PointerOverWindow() ? kHoveredTicks : kShownTicks;
    if (m_counter < limit) return;
    KillTimer(kDisplay);
    SetTimer(kSlideOut, kSlidePeriod);
}

void CTaskbarWndBase::OnSlideOutStep() {
    // A pointer over the popup halts the slide where it is and makes it opaque again. The timer
    // keeps running, so the slide resumes from there once the pointer leaves. The count stands
    // still in this phase; at 121 the popup has used up its hovered time and slides on regardless.
    if (PointerOverWindow() && m_counter <= kHoveredTicks - 1) {
        SetTransparency(0);
        return;
    }
    RECT r;
    GetWindowRect(m_hWnd, &r);
    SetTransparency(100 - Progress(r));
    const int top = r.top + Step();
    if (top >= m_startRect.top) {
        KillTimer(kSlideOut);
        ShowWindow(m_hWnd, SW_HIDE);
        // The popup is hidden and its timer stopped first, since no member may be touched after
        // this call.
        OnSlidOut();  // may delete this
        return;
    }
    MoveWindow(m_hWnd, r.left, top, m_size.right, m_size.bottom, 1);
}

// The rectangle is set while painting, so before the first paint it is empty and no point hits it.
bool CTaskbarWndBase::InCloseBox(POINT point) const { return m_closeBox && Inside(m_closeRect, point); }

bool CTaskbarWndBase::IsOverLink(POINT point) const {
    return m_titleDraw->HitTestLink(CPoint(point.x, point.y), nullptr);
}

void CTaskbarWndBase::OnMouseMove(POINT point) {
    const bool hot = InCloseBox(point);
    if (hot == m_closeHot) return;
    m_closeHot = hot;
    RepaintCloseBox();
}

void CTaskbarWndBase::RepaintCloseBox() {
    if (m_hWnd != nullptr) InvalidateRect(m_hWnd, &m_closeRect, 0);
}

void CTaskbarWndBase::PaintContent(CDC& dc, const RECT& inside) {
    CRect rect(inside);
    if (m_closeBox) rect.right -= kCloseBoxSize + look::kGrid;  // the title keeps off the close box
    m_titleDraw->SetFont(&m_titleFont);
    dc.SelectObject(&m_titleFont);
    dc.SetTextColor(look::kBrand);
    m_titleDraw->Draw(&dc, m_title, &rect, m_centreTitle ? CHtmlDraw::kVCentre : 0);
}

void CTaskbarWndBase::PaintCloseBox(CDC& dc) {
    if (!m_closeBox) {
        m_closeRect = RECT{};
        return;
    }
    const RECT client{0, 0, m_size.right, m_size.bottom};
    // For a popup 200 wide this is 175 to 190 across and 10 to 25 down. Hit tests use the same
    // rectangle, so they match what was last drawn.
    m_closeRect =
        RECT{client.right - kMargin - kCloseBoxSize, kMargin, client.right - kMargin, kMargin + kCloseBoxSize};
    if (m_closeHot) dc.FillSolidRect(m_closeRect, m_closePressed ? look::kBorder : look::kStripe);
    platform::gdi::CPen pen(platform::gdi::PS_SOLID, 1, m_closeHot ? look::kText : look::kSecondaryText);
    platform::gdi::CPen* old = dc.SelectObject(&pen);
    // The cross drops by one pixel only while the button is held and the pointer is still on the
    // box, showing that a release now would close the popup.
    const int shift = (m_closePressed && m_closeHot) ? 1 : 0;
    const int l = m_closeRect.left + 4, t = m_closeRect.top + 4 + shift;
    const int r = m_closeRect.right - 4, b = m_closeRect.bottom - 4 + shift;
    dc.MoveTo(l, t);
    dc.LineTo(r, b);
    // LineTo leaves out its end point. With l = 179 and r = 186 the first stroke covers columns
    // 179 to 185, and starting at r - 1 and ending at l - 1 makes this one cover the same columns.
    dc.MoveTo(r - 1, t);
    dc.LineTo(l - 1, b);
    // The pen is a local object and must be out of the device context before it is destroyed.
    dc.SelectObject(old);
}

void CTaskbarWndBase::Paint() {
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    const RECT client{0, 0, m_size.right, m_size.bottom};
    platform::gdi::HBITMAP bitmap = GetTaskbarWndBitmap();
    if (bitmap != nullptr) {
        ui::skin::DrawTransparentBitmap(dc, bitmap, platform::gdi::RGB(255, 0, 255), 0, 0);
    } else {
        // The program's border colour around the popup colour.
        dc->FillSolidRect(client, look::kBorder);
        // Filling one pixel further in on each side leaves the first fill showing as a frame.
        dc->FillSolidRect(RECT{1, 1, client.right - 1, client.bottom - 1}, GetTaskbarWndColour());
        dc->FillSolidRect(RECT{1, 1, client.right - 1, 4}, look::kBrand);  // the brand strip on top
    }
    dc->SetBkMode(platform::gdi::TRANSPARENT);
    platform::gdi::CFont* oldFont = dc->SelectObject(&m_font);
    // For a 200 x 200 popup this is 12 to 188 across and 12 to 190 down.
    const RECT inside{kMargin + 2, kMargin + 2, client.right - kMargin - 2, client.bottom - kMargin};
    PaintContent(*dc, inside);
    PaintCloseBox(*dc);
    dc->SelectObject(oldFont);
    EndPaint(m_hWnd, &ps);
}

LRESULT CTaskbarWndBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Holds a position only for the mouse messages; for the others the value means nothing and is
    // not used.
    const POINT point{GetXLParam(lParam), GetYLParam(lParam)};
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, since Paint draws it itself; erasing first would
            // cause flicker.
            return 1;
        case WM_TIMER:
            if (wParam == kSlideIn)
                OnSlideInStep();
            else if (wParam == kDisplay)
                OnDisplayTick();
            else if (wParam == kSlideOut)
                OnSlideOutStep();
            // The slide-out step may have deleted this object, so nothing but the return may
            // follow the timer calls.
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            return 0;
        case WM_SETCURSOR: {
            // WM_SETCURSOR carries no coordinates, so the pointer is asked for and converted to
            // client coordinates. Returning 1 keeps default handling from setting another cursor.
            POINT cursor;
            GetCursorPos(&cursor);
            ScreenToClient(m_hWnd, &cursor);
            SetCursor(LoadCursor(IsOverLink(cursor) || InCloseBox(cursor) ? Cursor::Hand : Cursor::Arrow));
            return 1;
        }
        case WM_LBUTTONDOWN:
            OnLeftDown(point);
            return 0;
        case WM_LBUTTONUP:
            OnLeftUp(point);
            return 0;
        case WM_RBUTTONDOWN:
            OnRightDown(point);
            return 0;
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) return 0;
            break;
        default:
            break;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

// ----------------------------------------------------------- CTaskbarWnd

CTaskbarWnd::CTaskbarWnd() : m_textDraw(std::make_unique<CHtmlDraw>()) {
    m_textDraw->SetLinkColour(platform::win::look::kPrimary);
}

CTaskbarWnd::~CTaskbarWnd() {
    // Covers popups that go away without sliding out or being closed; otherwise their slot would
    // stay taken for the life of the process.
    ReleaseSlot();
    if (m_selfDelete) --g_selfDeleting;
    DestroyWindow();
}

int CTaskbarWnd::LiveSelfDeleting() { return g_selfDeleting.load(); }

bool CTaskbarWnd::Create(HWND owner) {
    m_owner = owner;
    // Checked before a window exists. CreateButtons loops up to m_buttonCount over arrays of
    // kMaxButtons, so it depends on this test.
    if (m_buttonCount > kMaxButtons) throw std::runtime_error("Too many buttons requested");
    if (!CreatePopup(owner)) return false;
    CreateButtons();
    return true;
}

void CTaskbarWnd::SetButtons(int count, const TButtonInfo* buttons) {
    // Stores the full count but copies at most three entries: a count of 5 copies three and lets
    // Create throw. The buttons must be set before Create, which builds their windows.
    m_buttonCount = count;
    for (int i = 0; i < std::min(count, kMaxButtons); ++i) m_buttons[i] = buttons[i];
}

void CTaskbarWnd::SetNotify(HWND window, UINT message) {
    m_notifyWnd = window;
    m_notifyMsg = message;
}

void CTaskbarWnd::SetContextMenu(int menuId, int subMenu) {
    m_menuEnabled = true;
    m_menuId = menuId;
    m_subMenu = subMenu;
}

void CTaskbarWnd::CreateButtons() {
    const int w = m_size.right;
    const int h = m_size.bottom;
    // The last button has no gap after it. Three buttons in a width of 200 give a row of 3 * 40 -
    // 10 = 110, a left edge of 100 - 55 = 45, and buttons at 45, 85 and 125.
    const int row = m_buttonCount * (kButtonSize + kButtonGap) - kButtonGap;
    const int left = w / 2 - row / 2;
    const int top = h - kMargin - kButtonSize;
    for (int i = 0; i < m_buttonCount; ++i) {
        auto button = std::make_unique<CSkinButton2>();
        const int x = left + i * (kButtonSize + kButtonGap);
        // A button that cannot be created leaves its entry null and the others go on; readers of
        // m_buttonCtrls therefore test for null.
        if (!button->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{x, top, x + kButtonSize, top + kButtonSize},
                            m_hWnd, kFirstButtonId + i, m_buttons[i].caption))
            continue;
        if (m_buttons[i].image != nullptr) {
            button->SetBitmap(m_buttons[i].image);
        } else if (platform::gdi::HBITMAP face = FaceFor(m_buttons[i].caption)) {
            button->SetBitmap(face);  // the face stands for the caption, which is not drawn
        }
        m_buttonCtrls[i] = std::move(button);
    }
}

HWND CTaskbarWnd::GetButtonWindow(int index) const {
    // The index is not checked and must be 0 to 2.
    return m_buttonCtrls[index] ? m_buttonCtrls[index]->m_hWnd : nullptr;
}

void CTaskbarWnd::SetText(const std::string& title, const std::string& text) {
    m_title = title;
    m_text = text;
    // Before Create the texts are just stored, and a later call is needed to show the popup. On a
    // visible popup the call repaints without restarting the slide or the display time.
    if (m_hWnd == nullptr) return;
    if (!IsWindowVisible(m_hWnd)) StartSlideIn();
    InvalidateRect(m_hWnd, nullptr, 0);
}

// Also clears the text, since both are replaced together.
void CTaskbarWnd::SetTitle(const std::string& title) { SetText(title, {}); }

void CTaskbarWnd::OnSlideInStarting() {
    // Gives back a slot still held, so that a popup never holds two and may get the same one
    // again.
    ReleaseSlot();
    m_slot = CTaskbarSlots::Take();
}

void CTaskbarWnd::ReleaseSlot() {
    if (m_slot < 0) return;
    CTaskbarSlots::Release(m_slot);
    m_slot = -1;
}

bool CTaskbarWnd::OnSlidOut() {
    ReleaseSlot();
    if (!m_selfDelete) return false;
    // Destroying the window leads to PostNcDestroy, which deletes this object, so only a constant
    // is returned afterwards.
    DestroyWindow();  // deletes the popup
    return true;
}

// True means that the object is gone. False covers both a kept popup now hidden and a popup that
// was not visible, which is not deleted even if it is self-deleting.
bool CTaskbarWnd::Close() {
    if (!HideNow()) return false;
    ReleaseSlot();
    if (!m_selfDelete) return false;
    DestroyWindow();
    return true;
}

void CTaskbarWnd::PostNcDestroy() {
    if (m_selfDelete && !m_deleting) {
        // Set before the delete because the destructor calls DestroyWindow itself; if that leads
        // back here, the flag prevents a second delete.
        m_deleting = true;
        delete this;
    }
}

CTaskbarWnd* CTaskbarWnd::Popup(const TPopupInfo& info) {
    auto popup = std::make_unique<CTaskbarWnd>();
    popup->m_selfDelete = true;
    // Paired with the decrement in the destructor, which tests m_selfDelete. Both are set before
    // Create, so a failed or throwing Create still leaves the count balanced.
    ++g_selfDeleting;
    popup->SetNotify(info.notifyWnd, info.notifyMsg);
    popup->SetButtons(info.buttonCount, info.buttons);
    popup->m_autoHide = info.autoHide;
    if (!popup->Create(nullptr)) return nullptr;
    // From here the window's destruction deletes the popup. The returned pointer is good only
    // until it slides out or is closed, so callers should not keep it beyond that.
    CTaskbarWnd* shown = popup.release();  // owned by its window from here
    shown->SetTitle(info.title);
    return shown;
}

void CTaskbarWnd::PaintContent(CDC& dc, const RECT& inside) {
    CTaskbarWndBase::PaintContent(dc, inside);
    CRect rect(inside);
    // Leaves the button row free: with a bottom of 190 the text ends at 190 - 40 = 150, above the
    // buttons at 160. The title and the text share the rectangle, the text being set from its
    // bottom.
    if (m_buttonCount > 0) rect.bottom -= kButtonSize + kMargin;
    m_textDraw->SetFont(&m_font);
    dc.SelectObject(&m_font);
    dc.SetTextColor(look::kText);
    m_textDraw->Draw(&dc, m_text, &rect, CHtmlDraw::kBottom);
    // The popup is created without WS_CLIPCHILDREN, so its own painting can go over the buttons;
    // they are repainted after it.
    for (auto& button : m_buttonCtrls)
        if (button) InvalidateRect(button->m_hWnd, nullptr, 0);
}

bool CTaskbarWnd::IsOverLink(POINT point) const {
    return CTaskbarWndBase::IsOverLink(point) || m_textDraw->HitTestLink(CPoint(point.x, point.y), nullptr);
}

void CTaskbarWnd::OnLeftDown(POINT point) {
    // The order decides what a press means: close box, then links, then body. The close box is
    // only armed here and acts on release.
    if (InCloseBox(point)) {
        m_closePressed = true;
        RepaintCloseBox();
        return;
    }
    // A link opens only when it is the link that was clicked.
    if (m_titleDraw->ClickLink(CPoint(point.x, point.y), true)) return;
    if (m_textDraw->ClickLink(CPoint(point.x, point.y), true)) {
        m_linkClicked = true;
        return;
    }
    OnBodyClick();
}

void CTaskbarWnd::OnBodyClick() {
    // Copied because Close may delete this object. A self-deleting popup never gets as far as the
    // handler; a kept one is already hidden when it runs, so the handler can show the next text
    // with SetText.
    std::function<void()> handler = m_onBodyClick;
    if (Close()) return;  // deleted
    if (handler) handler();
}

void CTaskbarWnd::OnLeftUp(POINT point) {
    if (m_closePressed && InCloseBox(point)) {
        // Cleared before Close, after which the object may no longer exist. Releasing outside the
        // box takes the branch below and just cancels the press.
        m_closePressed = false;
        if (Close()) return;
        RepaintCloseBox();
        return;
    }
    if (m_closePressed) {
        m_closePressed = false;
        RepaintCloseBox();
    }
}

void CTaskbarWnd::OnRightDown(POINT point) {
    // Without a context menu a right click acts like a click on the body, so it closes the popup.
    if (!m_menuEnabled) {
        OnBodyClick();
        return;
    }
    POINT screen = point;
    ClientToScreen(m_hWnd, &screen);
    if (m_onContextMenu) m_onContextMenu(m_menuId, m_subMenu, screen);
}

bool CTaskbarWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The low word holds the control or menu id; the notification code in the high word is not
    // looked at.
    const unsigned id = platform::win::LoWord(wParam);
    if (id == kChatWithCaller) {
        if (m_onChatWithCaller) m_onChatWithCaller(m_buttons[0].callId);
        return true;
    }
    if (id < kFirstButtonId || id > kFirstButtonId + 3) return false;
    const int index = static_cast<int>(id) - kFirstButtonId;
    // Id 1002 gives index 1. SendMessage waits for the receiver, and lParam points into this
    // popup, so the receiver must copy what it wants to keep. Nothing here touches the object
    // after the call.
    if (index < m_buttonCount && index < kMaxButtons && m_notifyWnd != nullptr)
        SendMessage(m_notifyWnd, m_notifyMsg, static_cast<WPARAM>(m_buttons[index].command),
                    reinterpret_cast<LPARAM>(&m_buttons[index]));
    return true;
}

// --------------------------------------------------------- CTaskbarWndV2

bool CTaskbarWndV2::Create(HWND owner, HWND notifyWnd, UINT notifyMsg) {
    m_notifyWnd = notifyWnd;
    m_notifyMsg = notifyMsg;
    return CreatePopup(owner);
}

void CTaskbarWndV2::SetText(const std::string& title) {
    // The object outlives each showing, so a press or highlight left from the last one is cleared
    // before it appears again.
    m_closePressed = false;
    m_closeHot = false;
    m_title = title;
    if (m_hWnd == nullptr) return;
    if (!IsWindowVisible(m_hWnd)) StartSlideIn();
    InvalidateRect(m_hWnd, nullptr, 0);
}

bool CTaskbarWndV2::Hide() {
    HideNow();
    // Always false, as this popup never deletes itself; its owner does.
    return false;
}

void CTaskbarWndV2::OnLeftDown(POINT point) {
    if (InCloseBox(point)) {
        m_closePressed = true;
        RepaintCloseBox();
        return;
    }
    // A link opens on the press, while a body click is reported on the release, where the link
    // test keeps one click from doing both.
    m_titleDraw->ClickLink(CPoint(point.x, point.y), true);
}

void CTaskbarWndV2::OnLeftUp(POINT point) {
    const bool hot = InCloseBox(point);
    if (m_closePressed && hot) {
        m_closePressed = false;
        // Hidden before the window is told, so the receiver can call SetText at once and have the
        // popup slide in again.
        Hide();
        if (m_notifyWnd != nullptr) SendMessage(m_notifyWnd, m_notifyMsg, kCloseClicked, 0);
        return;
    }
    if (m_closePressed) {
        m_closePressed = false;
        RepaintCloseBox();
        // A press that began on the close box and ended elsewhere is dropped and not reported as a
        // body click.
        return;
    }
    if (!m_titleDraw->HitTestLink(CPoint(point.x, point.y), nullptr) && m_notifyWnd != nullptr)
        SendMessage(m_notifyWnd, m_notifyMsg, kBodyClicked, 0);
}

}  // namespace ui::controls
