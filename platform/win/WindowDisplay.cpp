/*
 * Keeps the on-screen side of the program's windows in one process-wide Display record and
 * implements Win32-style calls on top of it: placement, visibility, painting, input state,
 * monitors, clipboard and dialog keys. MakeDisplayState adds a window's record, ForgetDisplayState
 * removes it, and the calls between them look it up by handle. Painting runs from InvalidateRect
 * through BeginPaint, which hands out a context on the window's back buffer, to EndPaint, which
 * has the back end present it. One non-recursive mutex guards the record; messages and back-end
 * calls go out after it is released, because handlers call back into these functions.
 */
#include "platform/win/WindowDisplay.h"

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text/Case.h"
#include "platform/text/Utf8.h"
#include "platform/win/MessageRouting.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"

namespace platform::win {

namespace {

// Lets a unique_ptr own a gdi object: replacing a buffer or erasing a window's record ends in
// DeleteObject rather than delete.
struct BitmapDeleter {
    void operator()(gdi::Bitmap* b) const { gdi::DeleteObject(b); }
};
struct RegionDeleter {
    void operator()(gdi::RegionObject* r) const { gdi::DeleteObject(r); }
};

// What the display knows of one window. The record lives in Display::windows and is read and
// changed with Display::mutex held.
struct DisplayState {
    HWND parent = nullptr;
    // Held without WS_VISIBLE: `visible` carries that state, and GetWindowStyle adds the bit back
    // when asked.
    DWORD style = 0;
    DWORD exStyle = 0;
    // Relative to the parent's origin for a WS_CHILD window, in screen coordinates for the others;
    // ScreenOrigin relies on this difference.
    RECT rect;
    bool visible = false;
    bool enabled = true;
    // The background is owed. InvalidateRect sets it, as does dropping the buffer; BeginPaint
    // reads and clears it, then sends WM_ERASEBKGND.
    bool erase = true;
    std::string title;
    // Made on demand by Buffer(), so null is a normal state: not painted yet, or released while
    // off-screen.
    std::unique_ptr<gdi::Bitmap, BitmapDeleter> buffer;
    int contexts = 0;  // contexts open on the buffer (BeginPaint, GetDC)
    // In the window's own coordinates; null means the full rectangle.
    std::unique_ptr<gdi::RegionObject, RegionDeleter> shape;
    // Owned top-level windows are listed here too, beside the WS_CHILD ones, so code that wants
    // real children tests the style of the entry.
    std::vector<HWND> children;  // bottom to top
    WPARAM font = 0;
    DWORD classStyle = 0;
    int id = 0;  // a control's id in its dialog
    bool urgent = false;
    uint8_t alpha = 255;   // a layered window's opacity
    uint64_t shownAt = 0;  // when it was shown last, in the display's count
};

// The creation arguments on their way from CreateWindowEx to MakeDisplayState. They travel through
// a thread-local because CWindow::Create takes no arguments; `set` tells a real hand-over from the
// empty default.
struct Pending {
    bool set = false;
    DWORD exStyle = 0;
    DWORD style = 0;
    RECT rect;
    HWND parent = nullptr;
    std::string title;
};
thread_local Pending t_pending;

// The state shared by the windows of the process, whatever thread they belong to. The handles kept
// here (focus, capture, pointer, leaveTracked, lastPress) do not keep a window alive;
// ForgetDisplayState clears those that name the window going away.
struct Display {
    std::mutex mutex;
    std::map<HWND, DisplayState> windows;
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::array<uint8_t, 256> keys{};       // as of the input taken last (GetKeyState)
    std::array<uint8_t, 256> asyncKeys{};  // as of now (GetAsyncKeyState)
    POINT cursorPos;
    HCURSOR cursor = nullptr;
    bool hasClipboard = false;
    std::string clipboard;
    HWND pointer = nullptr;       // the window under the pointer
    HWND leaveTracked = nullptr;  // asked for WM_MOUSELEAVE
    uint64_t shows = 0;           // windows shown so far
    // The last button press, for double clicks.
    struct Press {
        HWND hwnd = nullptr;
        UINT down = 0;
        POINT at;
        DWORD time = 0;
    } lastPress;
};

Display& GetDisplay() {
    static Display* display = new Display;  // outlives threads that end late
    return *display;
}

// Null when the current back end is not a display one, since dynamic_cast yields null then.
// Callers test for that and go on without it.
IDisplayBackEnd* DisplayBackEnd() { return dynamic_cast<IDisplayBackEnd*>(detail::CurrentBackEnd()); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// With the display lock held.
DisplayState* Find(Display& d, HWND hwnd) {
    // The pointer leads into a std::map node, so adding or erasing other windows leaves it valid.
    // It must not be used once the lock is released, as another thread may erase this window.
    auto it = d.windows.find(hwnd);
    return it == d.windows.end() ? nullptr : &it->second;
}

// Adds up the offsets from the window to its top-level window. A child at (5, 6) in a top-level
// window at (100, 200) gives (105, 206). Needs the display lock held.
POINT ScreenOrigin(Display& d, HWND hwnd) {
    POINT p;
    for (DisplayState* s = Find(d, hwnd); s != nullptr; s = s->parent ? Find(d, s->parent) : nullptr) {
        p.x += s->rect.left;
        p.y += s->rect.top;
        // A window without WS_CHILD already has screen coordinates; adding its owner's position as
        // well would count that offset wrongly.
        if (!(s->style & WS_CHILD)) break;
    }
    return p;
}

std::atomic<int> g_displayScale{1};

// The window's back buffer, made anew when there is none or when its size or scale no longer fits.
// A new buffer starts out in the button face colour, so the old picture is lost and the window
// needs a repaint. Needs the display lock held.
gdi::Bitmap* Buffer(DisplayState& s) {
    // A window may be 0 wide or high, but the bitmap gets at least one pixel each way.
    const int w = std::max(Width(s.rect), 1);
    const int h = std::max(Height(s.rect), 1);
    const int scale = g_displayScale.load();
    gdi::BITMAP info;
    if (!s.buffer || !gdi::GetBitmapInfo(s.buffer.get(), &info) || info.bmWidth != w || info.bmHeight != h ||
        gdi::GetBitmapScale(s.buffer.get()) != scale) {
        s.buffer.reset(gdi::CreateScaledBitmap(w, h, scale));
        CDC dc;
        dc.AttachToBitmap(s.buffer.get());
        dc.FillSolidRect(0, 0, w, h, kButtonFaceColour);
    }
    return s.buffer.get();
}

std::atomic<bool> g_headlessPicturesRead{true};

// A window in a hidden child window (or a hidden child itself) shows
// nowhere: no screen shows it and no picture of its top-level window holds
// it. It keeps no back buffer outside a paint, and is painted anew once it
// shows. (A hidden top-level window keeps its buffer: its picture is still
// rendered.) Neither does any window when no display shows it and nothing
// reads its picture.
bool IsOffScreen(Display& d, const DisplayState& s) {
    // Relaxed order is enough: the flag stands alone, and no other data is published through it.
    if (!g_headlessPicturesRead.load(std::memory_order_relaxed)) return true;
    // The walk ends at the first window without WS_CHILD and does not test that one, which is why
    // a hidden top-level window does not count as off-screen here.
    for (const DisplayState* at = &s; at != nullptr && (at->style & WS_CHILD);
         at = at->parent != nullptr ? Find(d, at->parent) : nullptr)
        if (!at->visible) return true;
    return false;
}

// Drops the buffer of an off-screen window no context draws into; true
// when the window is off-screen.
bool ReleaseOffScreen(Display& d, DisplayState& s) {
    if (!IsOffScreen(d, s)) return false;
    // While a context is open it draws into this bitmap, so the buffer stays until
    // ClosePaintContext brings the count to 0. The erase flag is set because the background goes
    // with the buffer and the next paint has to lay it down again.
    if (s.contexts == 0 && s.buffer) {
        s.buffer.reset();
        s.erase = true;
    }
    return true;
}

// `hwnd` and the windows within it, parents before their children.
void CollectTree(Display& d, HWND hwnd, std::vector<HWND>& out) {
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return;
    // Owned pop-ups are left out below: they show and hide on their own, not with this window.
    // Needs the display lock held.
    out.push_back(hwnd);
    for (HWND child : s->children)
        if (DisplayState* c = Find(d, child); c != nullptr && (c->style & WS_CHILD)) CollectTree(d, child, out);
}

// LoadCursor returns the address of an entry here as the handle and SetCursor reads through it, so
// the table must keep its place for the life of the program.
const std::array<Cursor, 8> kCursors = {Cursor::Arrow, Cursor::IBeam,   Cursor::Wait,     Cursor::Cross,
                                        Cursor::Hand,  Cursor::SizeAll, Cursor::SizeNWSE, Cursor::SizeWE};

}  // namespace

namespace detail {

// Creates the window's record and fills it from what CreateWindowEx left on this thread. Without
// such a hand-over the record keeps its defaults: hidden, enabled, no parent.
void MakeDisplayState(HWND hwnd) {
    Display& d = GetDisplay();
    Pending pending = std::move(t_pending);
    // Emptied before anything else, so that a later window on this thread cannot pick up these
    // arguments.
    t_pending = Pending{};
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState& s = d.windows[hwnd];
    if (!pending.set) return;
    // The window starts hidden even when WS_VISIBLE was asked for. CreateWindowEx calls ShowWindow
    // afterwards, which then sees a real change and sends WM_SHOWWINDOW.
    s.style = pending.style & ~WS_VISIBLE;
    s.exStyle = pending.exStyle;
    s.rect = pending.rect;
    s.title = pending.title;
    s.enabled = !(pending.style & WS_DISABLED);
    if (pending.parent != nullptr) {
        if (DisplayState* parent = Find(d, pending.parent)) {
            s.parent = pending.parent;
            // Appending puts the new window on top of its siblings and last in the dialog tab
            // order, since both follow this list.
            parent->children.push_back(hwnd);
        }
    }
}

// Removes the record and each link to it: the parent's list, the children's parent handle and the
// input state. Children keep their records but lose their parent. No message is sent, so a focused
// window gets no WM_KILLFOCUS from here. An unknown handle does nothing.
void ForgetDisplayState(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.windows.find(hwnd);
    if (it == d.windows.end()) return;
    if (DisplayState* parent = it->second.parent ? Find(d, it->second.parent) : nullptr)
        std::erase(parent->children, hwnd);
    for (HWND child : it->second.children)
        if (DisplayState* c = Find(d, child)) c->parent = nullptr;
    d.windows.erase(it);
    if (d.focus == hwnd) d.focus = nullptr;
    if (d.capture == hwnd) d.capture = nullptr;
    if (d.pointer == hwnd) d.pointer = nullptr;
    if (d.leaveTracked == hwnd) d.leaveTracked = nullptr;
    if (d.lastPress.hwnd == hwnd) d.lastPress = Display::Press{};
}

// Destroys the windows in this one's list, topmost first. The list is copied under the lock and
// the windows destroyed after it: ForgetDisplayState takes the same mutex, which would deadlock,
// and it edits the list that would be walked.
void DestroyChildWindows(HWND hwnd) {
    std::vector<HWND> children;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        if (DisplayState* s = Find(d, hwnd)) children = s->children;
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyWindow(*it);
}

// WM_CONTEXTMENU: the right button released, the menu key, Shift+F10.
constexpr UINT kContextMenu = 0x007B;

// The default handling of the messages this display layer deals in; the others give 0. Context
// menu requests from the mouse and the keyboard are both turned into kContextMenu, which then
// climbs from child to parent until a window handles it.
LRESULT DefDisplayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_RBUTTONUP: {
            // The button message has client coordinates and kContextMenu carries screen
            // coordinates, so the point is converted first.
            POINT p{GetXLParam(lParam), GetYLParam(lParam)};
            ClientToScreen(hwnd, &p);
            SendMessage(hwnd, kContextMenu, reinterpret_cast<WPARAM>(hwnd), MakeLParam(p.x, p.y));
            return 0;
        }
        case WM_KEYUP:
            // Here and for Shift+F10 (VK_F1 + 9) the position is (-1, -1), the Win32 mark for a
            // menu asked for by keyboard, where no mouse position applies.
            if (wParam == static_cast<WPARAM>(VK_APPS))
                SendMessage(hwnd, kContextMenu, reinterpret_cast<WPARAM>(hwnd), MakeLParam(-1, -1));
            return 0;
        case WM_KEYDOWN:
            if (wParam == static_cast<WPARAM>(VK_F1 + 9) && GetKeyState(VK_SHIFT) < 0)
                SendMessage(hwnd, kContextMenu, reinterpret_cast<WPARAM>(hwnd), MakeLParam(-1, -1));
            return 0;
        case kContextMenu: {
            // A child that shows no menu of its own hands the request to its parent.
            const HWND parent = GetParent(hwnd);
            // The style test stops the climb at a top-level window, since GetParent also returns
            // the owner of a pop-up. wParam goes along unchanged and so still names the window
            // where the request began.
            if (parent != nullptr && (GetWindowStyle(hwnd) & WS_CHILD))
                return SendMessage(parent, kContextMenu, wParam, lParam);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // An empty paint still matters: BeginPaint validates the window, and without that the
            // paint request would remain open.
            if (BeginPaint(hwnd, &ps) != nullptr) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // wParam carries the CDC pointer that BeginPaint sends. Returning 1 says the
            // background is done, so PAINTSTRUCT::fErase comes out false; 0 leaves it to the
            // painter.
            auto* dc = reinterpret_cast<CDC*>(wParam);
            RECT client;
            if (dc == nullptr || !GetClientRect(hwnd, &client)) return 0;
            dc->FillSolidRect(client, kButtonFaceColour);
            return 1;
        }
        case WM_SETFONT: {
            Display& d = GetDisplay();
            const std::lock_guard<std::mutex> lock(d.mutex);
            // The value is kept as it comes and returned by WM_GETFONT. Nothing is repainted here
            // and the font is not owned.
            if (DisplayState* s = Find(d, hwnd)) s->font = wParam;
            return 0;
        }
        case WM_GETFONT: {
            Display& d = GetDisplay();
            const std::lock_guard<std::mutex> lock(d.mutex);
            DisplayState* s = Find(d, hwnd);
            return s != nullptr ? static_cast<LRESULT>(s->font) : 0;
        }
        default:
            return 0;
    }
}

}  // namespace detail

// Creates the window in three steps: leave the arguments in t_pending, call Create on this thread,
// then show it. Fails for a null window, for a WS_CHILD window whose parent does not exist, or
// when Create fails.
bool CreateWindowEx(CWindow* window, DWORD exStyle, DWORD style, const RECT& rect, HWND parent,
                    const std::string& title) {
    if (window == nullptr) return false;
    if ((style & WS_CHILD) && !IsWindow(parent)) return false;
    t_pending = Pending{true, exStyle, style, rect, parent, title};
    if (!window->Create()) {
        // After a failed Create the arguments may still be waiting, and the next window made on
        // this thread would take them for its own.
        t_pending = Pending{};
        return false;
    }
    if (style & WS_VISIBLE) ShowWindow(window->m_hWnd, SW_SHOW);
    return true;
}

// The parent of a child window, or the owner of a top-level one; callers that need to tell them
// apart test WS_CHILD. Null for an unknown window or one with neither.
HWND GetParent(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr ? s->parent : nullptr;
}

std::vector<HWND> GetChildWindows(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr ? s->children : std::vector<HWND>();
}

namespace {

// The top-level window of `hwnd`, with the display's lock held.
HWND RootOf(Display& d, HWND hwnd) {
    // Climbs while the window is a child that has a parent, so an owned pop-up is its own root.
    // The last lookup turns an unknown handle into null.
    HWND at = hwnd;
    for (DisplayState* s = Find(d, at); s != nullptr && s->parent != nullptr && (s->style & WS_CHILD); s = Find(d, at))
        at = s->parent;
    return Find(d, at) != nullptr ? at : nullptr;
}

}  // namespace

HWND GetAncestorRoot(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    return RootOf(d, hwnd);
}

DWORD GetWindowStyle(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s == nullptr ? 0 : s->style | (s->visible ? WS_VISIBLE : 0) | (s->enabled ? 0 : WS_DISABLED);
}

DWORD GetWindowExStyle(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s == nullptr ? 0 : s->exStyle;
}

// Replaces the style except for the three kept bits, which come from the record. Showing a window
// goes through ShowWindow and enabling it through EnableWindow, since those also send the messages
// that belong to the change. The back end hears of it when the stored style changed.
void SetWindowStyle(HWND hwnd, DWORD style) {
    constexpr DWORD kKept = WS_VISIBLE | WS_DISABLED | WS_CHILD;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return;
        const DWORD next = (s->style & kKept) | (style & ~kKept);
        if (next == s->style) return;
        s->style = next;
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnStyleChanged(hwnd);
}

// An unchanged value costs nothing. A changed one repaints the whole window, because the extended
// style affects the picture: EndPaint draws a border for WS_EX_CLIENTEDGE.
void SetWindowExStyle(HWND hwnd, DWORD exStyle) {
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr || s->exStyle == exStyle) return;
        s->exStyle = exStyle;
    }
    InvalidateRect(hwnd, nullptr, 1);
}

// The structure starts zeroed and its address goes out in lParam, so what the window does not fill
// in stays 0. The message must be sent, not posted, as the structure lives on this stack.
MINMAXINFO GetMinMaxInfo(HWND hwnd) {
    MINMAXINFO info{};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

// Takes over a placement that has already happened on the screen, in screen coordinates. Unlike
// MoveWindow it does not call OnPlacementChanged, which would send the same placement back, and it
// posts its messages instead of sending them. Children are refused, as their rectangles are
// relative to a parent.
bool NoteDisplayPlacement(HWND hwnd, const RECT& screen) {
    bool moved = false;
    bool sized = false;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr || (s->style & WS_CHILD)) return false;
        moved = screen.left != s->rect.left || screen.top != s->rect.top;
        sized = Width(screen) != Width(s->rect) || Height(screen) != Height(s->rect);
        s->rect = screen;
    }
    if (moved) PostMessage(hwnd, WM_MOVE, 0, MakeLParam(screen.left, screen.top));
    if (sized) {
        PostMessage(hwnd, WM_SIZE, 0, MakeLParam(Width(screen), Height(screen)));
        // A new size makes Buffer() replace the bitmap, so the picture has to be drawn again. A
        // pure move keeps it.
        InvalidateRect(hwnd, nullptr, 1);
    }
    return moved || sized;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr || rect == nullptr) return 0;
    *rect = RECT{0, 0, Width(s->rect), Height(s->rect)};
    return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr || rect == nullptr) return 0;
    const POINT o = ScreenOrigin(d, hwnd);
    *rect = RECT{o.x, o.y, o.x + Width(s->rect), o.y + Height(s->rect)};
    return 1;
}

// Moves a window at the program's request: a child in its parent's coordinates, a top-level window
// in the screen's. The record changes first, so handlers of WM_MOVE and WM_SIZE already see the
// new rectangle. Those messages go out on a real change; the back end is called regardless.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    bool moved = false;
    bool sized = false;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        // Negative sizes are stored as 0, which keeps right >= left and bottom >= top for the hit
        // tests and for Width and Height.
        const RECT next{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        moved = next.left != s->rect.left || next.top != s->rect.top;
        sized = Width(next) != Width(s->rect) || Height(next) != Height(s->rect);
        s->rect = next;
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnPlacementChanged(hwnd);
    if (moved) SendMessage(hwnd, WM_MOVE, 0, MakeLParam(x, y));
    if (sized) SendMessage(hwnd, WM_SIZE, 0, MakeLParam(width, height));
    if (repaint) InvalidateRect(hwnd, nullptr, 1);
    return 1;
}

// Sets the window's own visible flag and returns its earlier value. SW_HIDE hides, SW_MINIMIZE
// goes to the back end and leaves the flag alone, and other commands show. Messages and repaints
// follow when the flag changed.
BOOL ShowWindow(HWND hwnd, int command) {
    if (command == SW_MINIMIZE) {
        if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnMinimizeWindow(hwnd);
        return IsWindowVisible(hwnd);
    }
    bool was = false;
    const bool show = command != SW_HIDE;
    std::vector<HWND> unpainted;  // windows within that show now and hold no picture
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        was = s->visible;
        s->visible = show;
        // Counted on the change from hidden to shown, so showing a visible window again does not
        // raise it in OwnTopLevelAt.
        if (show && !was) s->shownAt = ++d.shows;
        if (was != show) {
            std::vector<HWND> tree;
            CollectTree(d, hwnd, tree);
            for (HWND at : tree) {
                DisplayState* w = Find(d, at);
                // While a window is off-screen, InvalidateRect returns without asking for a paint
                // and its buffer may be gone. When an ancestor appears, the visible windows within
                // it that hold no buffer therefore need a paint request of their own. The window
                // itself is left out because it is invalidated separately below.
                if (show && at != hwnd && w->visible && !w->buffer && !IsOffScreen(d, *w)) unpainted.push_back(at);
                if (!show) ReleaseOffScreen(d, *w);
            }
        }
    }
    if (was != show) {
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnShowWindow(hwnd, show);
        if (show) InvalidateRect(hwnd, nullptr, 1);
        for (HWND at : unpainted) InvalidateRect(at, nullptr, 1);
    }
    return was ? 1 : 0;
}

// A child is visible when it and its parents up to the top-level window are. The owner of a pop-up
// has no say. A child that has lost its parent runs off the end of the loop and counts as hidden.
BOOL IsWindowVisible(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    for (DisplayState* s = Find(d, hwnd); s != nullptr; s = s->parent ? Find(d, s->parent) : nullptr) {
        if (!s->visible) return 0;
        if (!(s->style & WS_CHILD)) return 1;
    }
    return 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled = false;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        wasDisabled = !s->enabled;
        s->enabled = enable != 0;
    }
    // WM_ENABLE tells the window, so that it can show its new state.
    constexpr UINT kEnableMessage = 0x000A;
    // True on a real change: disabled before and enabled now, or the other way round. Setting the
    // same state again sends nothing.
    if (wasDisabled == (enable != 0)) SendMessage(hwnd, kEnableMessage, enable != 0 ? 1 : 0, 0);
    return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr && s->enabled ? 1 : 0;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (Find(d, hwnd) == nullptr || point == nullptr) return 0;
    const POINT o = ScreenOrigin(d, hwnd);
    point->x += o.x;
    point->y += o.y;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (Find(d, hwnd) == nullptr || point == nullptr) return 0;
    const POINT o = ScreenOrigin(d, hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return 1;
}

// Moves points from one window's coordinates to another's; a null window stands for the screen.
// With `from` at (100, 50) and `to` at (30, 20) on the screen, the shift is (70, 30) and the point
// (5, 5) becomes (75, 35). The shift is returned packed in one value.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    const POINT a = from != nullptr ? ScreenOrigin(d, from) : POINT{};
    const POINT b = to != nullptr ? ScreenOrigin(d, to) : POINT{};
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MakeLParam(dx, dy);
}

int MapWindowPoints(HWND from, HWND to, RECT* rect) {
    POINT p[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    const int r = MapWindowPoints(from, to, p, 2);
    *rect = RECT{p[0].x, p[0].y, p[1].x, p[1].y};
    return r;
}

BOOL SetWindowText(HWND hwnd, const std::string& text) {
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        s->title = text;
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnTitle(hwnd);
    return 1;
}

// Sets or clears a lasting urgent state, which IsWindowFlashing reads back; it does not blink once
// per call. Returns the state before.
BOOL FlashWindow(HWND hwnd, BOOL urgent) {
    bool was = false;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        was = s->urgent;
        s->urgent = urgent != 0;
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnUrgency(hwnd, urgent != 0);
    return was ? 1 : 0;
}

// For windows without a parent or owner. The bit goes into the extended style, which OwnTopLevelAt
// compares, and the back end is told as well so that the real window follows.
BOOL SetWindowTopMost(HWND hwnd, bool on) {
    if (GetParent(hwnd) != nullptr || !IsWindow(hwnd)) return 0;
    const DWORD exStyle = GetWindowExStyle(hwnd);
    SetWindowExStyle(hwnd, on ? exStyle | WS_EX_TOPMOST : exStyle & ~WS_EX_TOPMOST);
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnTopMost(hwnd, on);
    return 1;
}

void SetCompositionPoint(HWND hwnd, POINT caret, int lineHeight) {
    // Passes on the point at the bottom of the caret's line: a caret at (10, 20) with a line
    // height of 16 gives (10, 36), so the text being edited is not covered.
    if (IDisplayBackEnd* backEnd = DisplayBackEnd())
        backEnd->OnCompositionPoint(hwnd, POINT{caret.x, caret.y + lineHeight});
}

// Changes the opacity of a WS_EX_LAYERED window and fails for others. The colour key is ignored.
// Without LWA_ALPHA, or with the same alpha, it succeeds without calling the back end.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, uint8_t alpha, DWORD flags) {
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr || !(s->exStyle & WS_EX_LAYERED)) return 0;
        if (!(flags & LWA_ALPHA) || s->alpha == alpha) return 1;
        s->alpha = alpha;
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnOpacity(hwnd, alpha);
    return 1;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, uint8_t* alpha, DWORD* flags) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr || !(s->exStyle & WS_EX_LAYERED)) return 0;
    // No colour key is kept, so 0 is returned and the flags name the alpha alone.
    if (key != nullptr) *key = 0;
    if (alpha != nullptr) *alpha = s->alpha;
    if (flags != nullptr) *flags = LWA_ALPHA;
    return 1;
}

bool IsWindowFlashing(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr && s->urgent;
}

std::string GetWindowText(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr ? s->title : std::string();
}

// Finds the topmost visible child at a point in the parent's coordinates. Returns the parent when
// no child is hit, and null when the point is outside the parent. Disabled children are found too.
// It looks one level down; WindowFromPoint repeats it.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, parent);
    if (s == nullptr) return nullptr;
    if (point.x < 0 || point.y < 0 || point.x >= Width(s->rect) || point.y >= Height(s->rect)) return nullptr;
    // The list runs from bottom to top, so the walk goes backwards and the first hit is the one on
    // top.
    for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) {
        DisplayState* c = Find(d, *it);
        if (c == nullptr || !c->visible) continue;
        const POINT local{point.x - c->rect.left, point.y - c->rect.top};
        if (local.x < 0 || local.y < 0 || local.x >= Width(c->rect) || local.y >= Height(c->rect)) continue;
        // A point outside the child's shape falls through to whatever lies beneath it.
        if (c->shape && !gdi::PtInRegion(c->shape.get(), local.x, local.y)) continue;
        return *it;
    }
    return parent;
}

namespace {

// The program's visible top-level window at a point of the screen: the
// always-on-top ones above the others, and of those alike the one shown last.
HWND OwnTopLevelAt(POINT screen) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    HWND found = nullptr;
    std::pair<bool, uint64_t> highest{false, 0};
    for (const auto& [hwnd, s] : d.windows) {
        if ((s.style & WS_CHILD) || !s.visible) continue;
        const POINT o = ScreenOrigin(d, hwnd);
        const POINT local{screen.x - o.x, screen.y - o.y};
        if (local.x < 0 || local.y < 0 || local.x >= Width(s.rect) || local.y >= Height(s.rect)) continue;
        if (s.shape && !gdi::PtInRegion(s.shape.get(), local.x, local.y)) continue;
        // Pairs compare their first member first, so (true, 3) beats (false, 9): topmost wins over
        // a window shown later, and shownAt decides between equals.
        const std::pair<bool, uint64_t> height{(s.exStyle & WS_EX_TOPMOST) != 0, s.shownAt};
        if (found == nullptr || height > highest) found = hwnd, highest = height;
    }
    return found;
}

}  // namespace

// Asks the back end first, since it can know of other programs' windows. If it answers, a null
// result stands and means no window of this program; if it does not, the program's own records
// decide.
HWND WindowFromPoint(POINT screen) {
    HWND at = nullptr;
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    if (backEnd == nullptr || !backEnd->OnWindowAtPoint(screen, &at)) at = OwnTopLevelAt(screen);
    // Down through the children under the point.
    for (HWND inner = at; inner != nullptr;) {
        at = inner;
        POINT local = screen;
        ScreenToClient(at, &local);
        inner = ChildWindowFromPoint(at, local);
        // ChildWindowFromPoint returns the window itself when no child is hit. Without this test
        // the loop would go round for ever.
        if (inner == at) break;
    }
    return at;
}

// Asks for a repaint of the whole window; the rectangle is ignored. For an off-screen window the
// erase flag is still noted and the call succeeds, but no paint is requested.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return 0;
        if (erase) s->erase = true;
        // Painted once it shows (ShowWindow asks for that).
        if (IsOffScreen(d, *s)) return 1;
    }
    return InvalidateWindow(hwnd);
}

// Paints at once by sending WM_PAINT, without checking whether anything was invalid. When no
// picture is read it reports success and skips the work.
BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    // Nothing would show or keep the picture.
    if (!g_headlessPicturesRead.load(std::memory_order_relaxed)) return 1;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    return 1;
}

namespace {
// A context on the window's buffer is closed; true when the window is
// off-screen (there is nothing to show, and the buffer goes with the last
// context).
bool ClosePaintContext(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return false;
    if (s->contexts > 0) --s->contexts;
    return ReleaseOffScreen(d, *s);
}
}  // namespace

// Opens a context on the back buffer for painting. The caller owns it through paint->hdc until
// EndPaint deletes it, so a successful call needs its EndPaint: the open count otherwise keeps an
// off-screen buffer from being released.
CDC* BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (paint == nullptr) return nullptr;
    auto dc = std::make_unique<CDC>();
    bool erase = false;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) return nullptr;
        dc->AttachToBitmap(Buffer(*s));
        ++s->contexts;
        erase = s->erase;
        // Cleared before the erase message goes out, so an InvalidateRect made by a handler while
        // painting sets it again for the next paint.
        s->erase = false;
        paint->rcPaint = RECT{0, 0, Width(s->rect), Height(s->rect)};
    }
    ValidateWindow(hwnd);  // what is painted now needs no second paint
    // The message is sent when the background is owed. fErase ends up true when the window
    // answered 0, which tells the painter to fill the background itself.
    paint->fErase = erase && SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0) == 0;
    paint->hdc = dc.release();
    return paint->hdc;
}

// Ends a paint: draws the border, deletes the context, closes it in the window's record and
// presents the buffer unless the window is off-screen.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint == nullptr || paint->hdc == nullptr) return 0;
    if (GetWindowExStyle(hwnd) & WS_EX_CLIENTEDGE) {
        RECT r;
        GetClientRect(hwnd, &r);
        // The painter may have left a clip set, which would cut the border. Drawing it last puts
        // it over whatever was painted at the rim.
        paint->hdc->SelectClipRgn(nullptr);
        gdi::CBrush edge;
        edge.CreateSolidBrush(look::kBorder);
        paint->hdc->FrameRect(r, &edge);
    }
    // The context goes before ClosePaintContext, which may free the bitmap it is attached to.
    delete paint->hdc;
    if (ClosePaintContext(hwnd)) return 1;
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnPresent(hwnd);
    return 1;
}

// A context on the same buffer outside WM_PAINT: nothing is erased or validated, and drawing adds
// to the picture already there. It must be handed back to ReleaseDC, which deletes it and presents
// the result.
CDC* GetDC(HWND hwnd) {
    auto dc = std::make_unique<CDC>();
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return nullptr;
    dc->AttachToBitmap(Buffer(*s));
    ++s->contexts;
    return dc.release();
}

int ReleaseDC(HWND hwnd, CDC* dc) {
    if (dc == nullptr) return 0;
    delete dc;
    if (ClosePaintContext(hwnd)) return 1;
    if (IsWindow(hwnd))
        if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnPresent(hwnd);
    return 1;
}

// The bitmap stays owned by the window's record. A resize, a change of scale or a release while
// off-screen replaces or frees it, so it should be fetched anew rather than kept.
HBITMAP GetWindowBackBuffer(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return nullptr;
    // An off-screen window has a picture only while it paints.
    if (!s->buffer && IsOffScreen(d, *s)) return nullptr;
    return Buffer(*s);
}

namespace {
void Compose(Display& d, HWND hwnd, CDC& target, POINT at) {
    // Draws the window at `at` in the target, then its children over it from bottom to top, so
    // later siblings cover earlier ones. A window not painted yet contributes the plain fill of a
    // new buffer. Needs the display lock held.
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return;
    CDC source;
    source.AttachToBitmap(Buffer(*s));
    target.BitBlt(at.x, at.y, Width(s->rect), Height(s->rect), &source, 0, 0, gdi::SRCCOPY);
    for (HWND child : s->children) {
        DisplayState* c = Find(d, child);
        // Owned pop-ups are windows of their own on the screen, not part
        // of this picture.
        if (c == nullptr || !c->visible || !(c->style & WS_CHILD)) continue;
        // Child rectangles are relative, so the offset grows with the depth: a parent drawn at
        // (10, 20) and a child at (5, 6) give (15, 26).
        const POINT childAt{at.x + c->rect.left, at.y + c->rect.top};
        if (c->shape) {
            // The shape is copied before it is shifted to the child's place in the picture.
            // Shifting the stored one would move the window's real shape with each render.
            gdi::HRGN clip = gdi::CreateRectRgn(0, 0, 0, 0);
            gdi::CombineRgn(clip, c->shape.get(), nullptr, gdi::RGN_COPY);
            gdi::OffsetRgn(clip, childAt.x, childAt.y);
            target.SelectClipRgn(clip);
            gdi::DeleteObject(clip);
        }
        Compose(d, child, target, childAt);
        // Lifts the clip again, or the next sibling would be cut to this child's shape.
        target.SelectClipRgn(nullptr);
    }
}
}  // namespace

// Draws a window and its visible children into a new bitmap, which the caller owns. Null for an
// unknown window or when pictures are not being read. It shows what the buffers hold now and sends
// no paint message.
HBITMAP RenderWindow(HWND hwnd) {
    if (!g_headlessPicturesRead.load(std::memory_order_relaxed)) return nullptr;
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return nullptr;
    const int scale = g_displayScale.load();
    HBITMAP picture = gdi::CreateScaledBitmap(std::max(Width(s->rect), 1), std::max(Height(s->rect), 1), scale);
    {
        // The inner block ends the context before the bitmap is copied, deleted or handed out.
        CDC dc;
        dc.AttachToBitmap(picture);
        Compose(d, hwnd, dc, POINT{});
    }
    if (scale == 1) return picture;
    // At a larger scale the caller gets a copy in device pixels, and the scaled bitmap behind it
    // is no longer needed.
    HBITMAP pixels = gdi::CopyDevicePixels(picture);
    gdi::DeleteObject(picture);
    return pixels;
}

// Returns the previous setting, so a caller can restore it. Turning it off makes IsOffScreen true
// for every window, and buffers then go as their last contexts close.
bool SetHeadlessPicturesRead(bool read) { return g_headlessPicturesRead.exchange(read); }

bool detail::HeadlessPicturesRead() { return g_headlessPicturesRead.load(std::memory_order_relaxed); }

// Values outside the range are clamped. Existing buffers are not touched here; Buffer() notices
// the different scale when each is next used and replaces it.
void SetDisplayScale(int scale) { g_displayScale = std::clamp(scale, 1, gdi::kMaxBitmapScale); }

int GetDisplayScale() { return g_displayScale.load(); }

// Takes ownership of the region, even on failure, so the caller must not delete it afterwards. A
// null region removes the shape and gives back the full rectangle.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        DisplayState* s = Find(d, hwnd);
        if (s == nullptr) {
            gdi::DeleteObject(region);
            return 0;
        }
        s->shape.reset(region);
    }
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnShapeChanged(hwnd);
    if (redraw) InvalidateRect(hwnd, nullptr, 1);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr || !s->shape || region == nullptr) return gdi::ERROR;
    // The caller's region receives a copy; the window keeps its own.
    return gdi::CombineRgn(region, s->shape.get(), nullptr, gdi::RGN_COPY);
}

// Moves the focus, or clears it for null, and returns the window that had it. An unknown window
// changes nothing, and neither does the one that already has the focus.
HWND SetFocus(HWND hwnd) {
    HWND old = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        if (hwnd != nullptr && Find(d, hwnd) == nullptr) return nullptr;
        old = d.focus;
        if (old == hwnd) return old;
        // Stored before the messages, so GetFocus called from a WM_KILLFOCUS or WM_SETFOCUS
        // handler gives the new window. The old window is told first, then the new one, and the
        // back end last.
        d.focus = hwnd;
    }
    if (old != nullptr) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd != nullptr) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnFocus(hwnd);
    return old;
}

HWND GetFocus() {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    return d.focus;
}

HWND SetCapture(HWND hwnd) {
    HWND old = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        // Null is not a way to release the capture: it is not in the map, so the call returns
        // here. ReleaseCapture does that.
        if (Find(d, hwnd) == nullptr) return nullptr;
        old = d.capture;
        d.capture = hwnd;
    }
    if (old != nullptr && old != hwnd) SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(HwndValue(hwnd)));
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnCapture(hwnd);
    return old;
}

BOOL ReleaseCapture() {
    HWND old = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        old = d.capture;
        d.capture = nullptr;
    }
    if (old != nullptr) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnCapture(nullptr);
    return 1;
}

HWND GetCapture() {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    return d.capture;
}

namespace {
// Turns a table entry into the Win32 form: bit 0x80 (down) becomes the sign bit and bit 0
// (toggled) stays. An entry of 0x81 gives 0x8001, which is negative; that is why callers test for
// < 0. Codes outside 0 to 255 read as up.
int16_t KeyStateOf(const std::array<uint8_t, 256>& table, int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    const uint8_t k = table[static_cast<size_t>(virtualKey)];
    return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}
void SetKey(std::array<uint8_t, 256>& table, int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    uint8_t& k = table[static_cast<size_t>(virtualKey)];
    // The toggle flips when the key goes from up to down, so auto-repeat does not flip it. From
    // 0x00: down gives 0x81, a repeat keeps 0x81, up gives 0x01, and the next press gives 0x80.
    if (down && !(k & 0x80)) k ^= 1;  // toggled on each press
    k = static_cast<uint8_t>((k & 1) | (down ? 0x80 : 0));
}
}  // namespace

int16_t GetKeyState(int virtualKey) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    return KeyStateOf(d.keys, virtualKey);
}

int16_t GetAsyncKeyState(int virtualKey) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    // The toggle bit is masked out, leaving just whether the key is down.
    return static_cast<int16_t>(KeyStateOf(d.asyncKeys, virtualKey) & 0x8000);
}

// Records a key in the live table. The table behind GetKeyState is left alone until the message is
// taken from the queue and OnInputRetrieved runs, so a handler sees the keys as they were at its
// message.
void SetInputKeyState(int virtualKey, bool down) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    SetKey(d.asyncKeys, virtualKey, down);
}

namespace detail {
// The focused window when it shares its top-level window with `hwnd`, otherwise null.
HWND FocusWithin(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (d.focus == nullptr) return nullptr;
    const HWND root = RootOf(d, hwnd);
    return root != nullptr && RootOf(d, d.focus) == root ? d.focus : nullptr;
}

// Brings the GetKeyState table up to the message just taken. Key messages set their own key; mouse
// messages carry the buttons, Shift and Ctrl as flags in wParam, which set or clear those five
// keys.
void OnInputRetrieved(UINT message, WPARAM wParam) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            SetKey(d.keys, static_cast<int>(wParam & 0xFF), down);
            // The left and right keys as they are now.
            for (int vk : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
                d.keys[static_cast<size_t>(vk)] = d.asyncKeys[static_cast<size_t>(vk)];
            break;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL:
            SetKey(d.keys, VK_LBUTTON, (wParam & MK_LBUTTON) != 0);
            SetKey(d.keys, VK_RBUTTON, (wParam & MK_RBUTTON) != 0);
            SetKey(d.keys, VK_MBUTTON, (wParam & MK_MBUTTON) != 0);
            SetKey(d.keys, VK_SHIFT, (wParam & MK_SHIFT) != 0);
            SetKey(d.keys, VK_CONTROL, (wParam & MK_CONTROL) != 0);
            break;
        default:
            break;
    }
}
}  // namespace detail

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) return 0;
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    *point = d.cursorPos;
    return 1;
}

void SetInputCursorPos(POINT screen) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.cursorPos = screen;
}

// The handle is the address of the table's entry, so equal cursors give equal handles and nothing
// has to be freed. A cursor not in the table gives null.
HCURSOR LoadCursor(Cursor cursor) {
    for (const Cursor& c : kCursors)
        if (c == cursor) return &c;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        old = d.cursor;
        d.cursor = cursor;
    }
    // Windows tend to set the cursor on each mouse move; the back end hears of it when it changes.
    // A null cursor is stored but not passed on, as there is nothing to read through the pointer.
    if (cursor != nullptr && cursor != old)
        if (IDisplayBackEnd* backEnd = DisplayBackEnd()) backEnd->OnCursor(*cursor);
    return old;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    if (!IsWindow(hwnd)) return 0;
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnRegisterHotKey(hwnd, id, modifiers, virtualKey) ? 1 : 0;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnUnregisterHotKey(hwnd, id) ? 1 : 0;
}

BOOL SendKeyInput(int virtualKey, bool down) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnSendKey(virtualKey, down) ? 1 : 0;
}

DWORD GetIdleMilliseconds() {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr ? backEnd->OnIdleMilliseconds() : 0;
}

int GetKeyboardDelaySetting() {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    const int delay = backEnd != nullptr ? backEnd->OnKeyboardRepeatDelay() : -1;
    // No back end, or one that does not know the delay, gives setting 1. Otherwise the 125 rounds
    // to the nearest step: 500 ms gives 375 / 250 = 1, 660 ms gives 535 / 250 = 2, and 100 ms
    // gives 0.
    if (delay < 0) return 1;
    // The nearest of the four steps of 250 ms from 250 ms.
    return std::clamp((delay - 250 + 125) / 250, 0, 3);
}

bool SuspendScreenSaver(bool suspend) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnSuspendScreenSaver(suspend);
}

BOOL Beep(DWORD frequency, DWORD milliseconds) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    if (backEnd == nullptr || !backEnd->OnBeep(frequency, milliseconds)) return 0;
    // The call returns after the tone's length, as the Win32 one does, so tones played in a row do
    // not overlap. The calling thread handles no messages meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 1;
}

int GetDisplayBitsPerPixel() {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    const int bits = backEnd != nullptr ? backEnd->OnBitsPerPixel() : 0;
    return bits > 0 ? bits : 32;
}

namespace {
std::vector<IDisplayBackEnd::Monitor> Monitors() {
    // The list returned has at least one entry, so PrimaryOf and Fallback can index it without a
    // test.
    std::vector<IDisplayBackEnd::Monitor> monitors;
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    if (backEnd == nullptr || !backEnd->OnMonitors(&monitors) || monitors.empty()) {
        const RECT screen{0, 0, 1024, 768};  // headless: a screen of its own
        monitors = {IDisplayBackEnd::Monitor{screen, screen, true}};
    }
    return monitors;
}
size_t PrimaryOf(const std::vector<IDisplayBackEnd::Monitor>& monitors) {
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) return i;
    return 0;
}
// A handle is the place in the monitor list plus one, so that the first monitor does not come out
// as null. The list is fetched anew on each call, so a kept handle means whatever monitor holds
// that place later.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }
// The shared area of two rectangles, 0 when they merely touch. It is computed in 64 bits because
// the product of two 32-bit lengths may not fit in 32.
int64_t Overlap(const RECT& a, const RECT& b) {
    const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}
// Squared distance from a point to a rectangle (0 inside).
int64_t DistanceSquared(const RECT& r, POINT p) {
    // Right and bottom edges lie outside the rectangle, hence the + 1: with right = 1024, x = 1023
    // gives 0 and x = 1024 gives 1. So 0 means inside, which MonitorFromPoint uses as its hit
    // test.
    const int64_t dx = p.x < r.left ? int64_t{r.left} - p.x : p.x >= r.right ? int64_t{p.x} - r.right + 1 : 0;
    const int64_t dy = p.y < r.top ? int64_t{r.top} - p.y : p.y >= r.bottom ? int64_t{p.y} - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}
// The answer when nothing was hit, by the caller's flag: the primary monitor, the one nearest to
// the point, or null. Equal distances go to the earlier monitor.
HMONITOR Fallback(const std::vector<IDisplayBackEnd::Monitor>& monitors, DWORD flags, POINT centre) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) return MonitorHandle(PrimaryOf(monitors));
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < monitors.size(); ++i)
        if (DistanceSquared(monitors[i].area, centre) < DistanceSquared(monitors[best].area, centre)) best = i;
    return MonitorHandle(best);
}
}  // namespace

BOOL GetWorkArea(RECT* rect) {
    if (rect == nullptr) return 0;
    const std::vector<IDisplayBackEnd::Monitor> monitors = Monitors();
    *rect = monitors[PrimaryOf(monitors)].work;
    return 1;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    const std::vector<IDisplayBackEnd::Monitor> monitors = Monitors();
    for (size_t i = 0; i < monitors.size(); ++i)
        if (DistanceSquared(monitors[i].area, point) == 0) return MonitorHandle(i);
    return Fallback(monitors, flags, point);
}

HMONITOR MonitorFromRect(const RECT& rect, DWORD flags) {
    const std::vector<IDisplayBackEnd::Monitor> monitors = Monitors();
    size_t best = 0;
    int64_t most = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const int64_t overlap = Overlap(monitors[i].area, rect);
        // A strict comparison, so the earlier monitor wins a tie. With screens at 0 to 1024 and
        // 1024 to 2048, a window from 1000 to 1100 covers 24 columns of the first and 76 of the
        // second, and the second is chosen.
        if (overlap > most) {
            most = overlap;
            best = i;
        }
    }
    if (most > 0) return MonitorHandle(best);
    return Fallback(monitors, flags,
                    POINT{rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2});
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{}, MONITOR_DEFAULTTOPRIMARY);
    // An empty rectangle overlaps nothing, so its corner decides instead.
    if (r.right <= r.left || r.bottom <= r.top) return MonitorFromPoint(POINT{r.left, r.top}, flags);
    return MonitorFromRect(r, flags);
}

// Needs cbSize set by the caller. A handle whose place is beyond the present list, as after a
// monitor was removed, fails.
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(MONITORINFO) || monitor == nullptr) return 0;
    const std::vector<IDisplayBackEnd::Monitor> monitors = Monitors();
    const uintptr_t index = reinterpret_cast<uintptr_t>(monitor) - 1;
    if (index >= monitors.size()) return 0;
    info->rcMonitor = monitors[index].area;
    info->rcWork = monitors[index].work;
    info->dwFlags = monitors[index].primary ? MONITORINFOF_PRIMARY : 0;
    return 1;
}

// Centres a window over its owner, or over the primary work area when there is no owner, and then
// keeps it inside the work area of the monitor it mostly falls on. An owner from 100 to 500 and a
// window 200 wide give x = 100 + (400 - 200) / 2 = 200.
void PlaceOverOwner(HWND window, HWND owner) {
    RECT r{};
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    RECT area{};
    if (owner == nullptr || !GetWindowRect(owner, &area)) GetWorkArea(&area);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    MONITORINFO monitor;
    if (GetMonitorInfo(MonitorFromRect(RECT{x, y, x + width, y + height}, MONITOR_DEFAULTTONEAREST), &monitor)) {
        // The left and top limits are applied last, so a window too large for the screen keeps its
        // top left corner in view. Width 1200 in an area from 0 to 1024: x = -88, then min gives
        // -176, then max gives 0.
        x = std::max(monitor.rcWork.left, std::min(x, monitor.rcWork.right - width));
        y = std::max(monitor.rcWork.top, std::min(y, monitor.rcWork.bottom - height));
    }
    MoveWindow(window, x, y, width, height, 1);
}

BOOL AddTrayIcon(HWND owner, UINT id, UINT callbackMessage, HBITMAP icon, const std::string& tip) {
    if (!IsWindow(owner) || icon == nullptr) return 0;
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    // The first argument of OnTrayIcon picks the action: 0 adds, 1 changes and 2 deletes. Changing
    // and deleting pass 0 for the callback message.
    return backEnd != nullptr && backEnd->OnTrayIcon(0, owner, id, callbackMessage, icon, tip) ? 1 : 0;
}

BOOL ModifyTrayIcon(HWND owner, UINT id, HBITMAP icon, const std::string& tip) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnTrayIcon(1, owner, id, 0, icon, tip) ? 1 : 0;
}

BOOL DeleteTrayIcon(HWND owner, UINT id) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && backEnd->OnTrayIcon(2, owner, id, 0, nullptr, {}) ? 1 : 0;
}

BOOL GetTrayIconRect(HWND owner, RECT* rect, BOOL* hidden) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    bool isHidden = false;
    if (backEnd == nullptr || rect == nullptr || !backEnd->OnTrayIconRect(owner, rect, &isHidden)) return 0;
    if (hidden != nullptr) *hidden = isHidden ? 1 : 0;
    return 1;
}

BOOL GetNotificationAreaRect(RECT* rect) {
    IDisplayBackEnd* backEnd = DisplayBackEnd();
    return backEnd != nullptr && rect != nullptr && backEnd->OnNotificationAreaRect(rect) ? 1 : 0;
}

// The back end's clipboard comes first. When it does not take the text, the copy in Display serves
// instead, so copy and paste still work within the program.
BOOL SetClipboardText(const std::string& text) {
    if (IDisplayBackEnd* backEnd = DisplayBackEnd(); backEnd != nullptr && backEnd->OnSetClipboard(text)) return 1;
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    d.clipboard = text;
    d.hasClipboard = true;
    return 1;
}

bool GetClipboardText(std::string* text) {
    if (text == nullptr) return false;
    if (IDisplayBackEnd* backEnd = DisplayBackEnd()) {
        bool handled = false;
        const bool got = backEnd->OnGetClipboard(text, &handled);
        // `handled` separates a back end that looked and found no text, whose answer stands, from
        // one that has no clipboard, where the local copy is used.
        if (handled) return got;
    }
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.hasClipboard) return false;
    *text = d.clipboard;
    return true;
}

DWORD GetClassLong(HWND hwnd, int index) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    // The class style is kept per window here, so setting it on one window leaves others of its
    // class as they were. TranslateButtonDown reads CS_DBLCLKS from it.
    return s != nullptr && index == GCL_STYLE ? s->classStyle : 0;
}

DWORD SetClassLong(HWND hwnd, int index, DWORD value) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr || index != GCL_STYLE) return 0;
    const DWORD old = s->classStyle;
    s->classStyle = value;
    return old;
}

UINT GetDoubleClickTime() { return 500; }

// Turns a button press into the double-click message when it follows a press of the same button on
// the same window, soon and near enough, and the window has CS_DBLCLKS. Messages other than the
// three button presses come back unchanged.
UINT TranslateButtonDown(HWND hwnd, UINT down, POINT screen, DWORD time) {
    UINT doubleClick = 0;
    switch (down) {
        case WM_LBUTTONDOWN:
            doubleClick = WM_LBUTTONDBLCLK;
            break;
        case WM_RBUTTONDOWN:
            doubleClick = WM_RBUTTONDBLCLK;
            break;
        case WM_MBUTTONDOWN:
            doubleClick = WM_MBUTTONDBLCLK;
            break;
        default:
            return down;
    }
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    const Display::Press last = d.lastPress;
    // The press is recorded before the style test, so it replaces an older one even on a window
    // that takes no double clicks. The comparison below uses the copy made just before.
    d.lastPress = Display::Press{hwnd, down, screen, time};
    if (s == nullptr || !(s->classStyle & CS_DBLCLKS)) return down;
    // The time wraps after 49 days; unsigned subtraction keeps the distance.
    const bool soon = time - last.time <= GetDoubleClickTime();
    // The size is that of a whole area centred on the first press, so the distance is doubled: a
    // width of 4 would allow 2 pixels to either side.
    const bool near = std::abs(screen.x - last.at.x) * 2 <= kDoubleClickWidth &&
                      std::abs(screen.y - last.at.y) * 2 <= kDoubleClickHeight;
    if (last.hwnd != hwnd || last.down != down || !soon || !near) return down;
    d.lastPress = Display::Press{};  // a third press is a new first one
    return doubleClick;
}

namespace {
// With the lock held: the window whose leave request the pointer's move to
// `now` fulfils (null when none).
HWND TakeLeft(Display& d, HWND now) {
    // A leave request counts once: it is cleared as it is returned, and the window has to ask
    // again through TrackMouseEvent.
    d.pointer = now;
    if (d.leaveTracked == nullptr || d.leaveTracked == now) return nullptr;
    return std::exchange(d.leaveTracked, nullptr);
}
void PostLeave(HWND left) {
    if (left != nullptr) PostMessage(left, WM_MOUSELEAVE, 0, 0);
}
}  // namespace

// Notes which window the pointer is over now and posts WM_MOUSELEAVE to the one it left, if that
// one asked. The message is posted after the lock is released.
void SetInputPointerWindow(HWND hwnd) {
    HWND left = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        if (d.pointer == hwnd) return;
        left = TakeLeft(d, hwnd);
    }
    PostLeave(left);
}

void ClearInputPointerWindow(HWND hwnd) {
    HWND left = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        // Acts if the pointer is still noted on this window. A late leave report thus does not
        // undo the entry into another window.
        if (hwnd == nullptr || d.pointer != hwnd) return;
        left = TakeLeft(d, nullptr);
    }
    PostLeave(left);
}

// Accepts TME_LEAVE, alone or with TME_CANCEL, and refuses other flags. One window is tracked at a
// time, so a new request replaces the last. When the pointer is not over the window, WM_MOUSELEAVE
// is posted at once, since no later move would bring it.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) return 0;
    if ((track->dwFlags & ~TME_CANCEL) != TME_LEAVE) return 0;
    HWND leftNow = nullptr;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        if (Find(d, track->hwndTrack) == nullptr) return 0;
        if (track->dwFlags & TME_CANCEL) {
            if (d.leaveTracked == track->hwndTrack) d.leaveTracked = nullptr;
            return 1;
        }
        if (d.pointer != track->hwndTrack)
            leftNow = track->hwndTrack;  // not over it: it has left already
        else
            d.leaveTracked = track->hwndTrack;
    }
    PostLeave(leftNow);
    return 1;
}

namespace {
// With the lock held: the controls of `parent` in tab order, descending
// into control parents.
void CollectTabOrder(Display& d, HWND parent, std::vector<HWND>& out) {
    DisplayState* s = Find(d, parent);
    if (s == nullptr) return;
    for (HWND child : s->children) {
        DisplayState* c = Find(d, child);
        if (c == nullptr || !(c->style & WS_CHILD)) continue;
        // A control parent is a mere container: its controls take its place in the order and it is
        // not a stop itself. When hidden or disabled it is passed over with its contents. Plain
        // controls are added whatever their state, and the callers test that.
        if (c->exStyle & WS_EX_CONTROLPARENT) {
            if (c->visible && c->enabled) CollectTabOrder(d, child, out);
        } else {
            out.push_back(child);
        }
    }
}
// A tab stop that shows and takes input: it and the windows between it and
// the dialog are visible and enabled.
bool IsTabStop(Display& d, HWND hwnd, HWND dialog) {
    DisplayState* control = Find(d, hwnd);
    if (control == nullptr || !(control->style & WS_TABSTOP)) return false;
    // The dialog's own state is not looked at, so the tab order can be asked for before the dialog
    // is shown.
    for (HWND at = hwnd; at != nullptr && at != dialog;) {
        DisplayState* s = Find(d, at);
        if (s == nullptr || !s->visible || !s->enabled) return false;
        at = s->parent;
    }
    return true;
}
bool IsWithin(Display& d, HWND hwnd, HWND ancestor) {
    while (hwnd != nullptr) {
        if (hwnd == ancestor) return true;
        DisplayState* s = Find(d, hwnd);
        // Stops at a window without WS_CHILD, so a pop-up owned by a dialog does not count as part
        // of it and its keys stay its own.
        if (s == nullptr || !(s->style & WS_CHILD)) return false;
        hwnd = s->parent;
    }
    return false;
}
}  // namespace

int SetDlgCtrlID(HWND hwnd, int id) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    if (s == nullptr) return 0;
    const int old = s->id;
    s->id = id;
    return old;
}

int GetDlgCtrlID(HWND hwnd) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, hwnd);
    return s != nullptr && (s->style & WS_CHILD) ? s->id : 0;
}

// Searches the direct children; with duplicate ids the first in the list is found. Controls within
// a nested container are not.
HWND GetDlgItem(HWND dialog, int id) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    DisplayState* s = Find(d, dialog);
    if (s == nullptr) return nullptr;
    for (HWND child : s->children) {
        DisplayState* c = Find(d, child);
        if (c != nullptr && (c->style & WS_CHILD) && c->id == id) return child;
    }
    return nullptr;
}

namespace {

// A button's notification and the message that presses it (the standard
// controls' numbers).
constexpr WPARAM kButtonClicked = 0;
constexpr UINT kButtonClick = 0x00F5;
constexpr LRESULT kDefPushButtonCode = 0x0010;
constexpr LRESULT kPushButtonCode = 0x0020;

// The WM_COMMAND packing: the id in the low 16 bits and the notification code above it. Id 1 with
// code 3 gives 0x30001.
WPARAM CommandWParam(int id, WPARAM code) { return (static_cast<WPARAM>(id) & 0xFFFF) | (code << 16); }

// Enter: the focused push button, else the dialog's default button (IDOK
// when it names none), when it is there and enabled. Escape: IDCANCEL,
// whether or not a Cancel button is there.
void PressDialogButton(HWND dialog, HWND focus, LRESULT focusCode, bool enter) {
    if (!enter) {
        const HWND cancel = GetDlgItem(dialog, IDCANCEL);
        // A disabled Cancel button blocks Escape. A missing one does not: the command then goes
        // out with the value of a null handle.
        if (cancel != nullptr && !IsWindowEnabled(cancel)) return;
        SendMessage(dialog, WM_COMMAND, CommandWParam(IDCANCEL, kButtonClicked),
                    static_cast<LPARAM>(HwndValue(cancel)));
        return;
    }
    if (focus != nullptr && (focusCode & (kDefPushButtonCode | kPushButtonCode))) {
        SendMessage(focus, kButtonClick, 0, 0);
        return;
    }
    const LRESULT defId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    // The low word of the reply is an id when the high word is DC_HASDEFID. Any other reply, such
    // as the 0 of a window that does not know the message, means IDOK.
    const int id = ((defId >> 16) & 0xFFFF) == DC_HASDEFID ? static_cast<int>(defId & 0xFFFF) : IDOK;
    const HWND button = GetDlgItem(dialog, id);
    // A default button that is disabled or hidden makes Enter do nothing. If the dialog has no
    // such button, the command is sent all the same.
    if (button != nullptr && (!IsWindowEnabled(button) || !IsWindowVisible(button))) return;
    SendMessage(dialog, WM_COMMAND, CommandWParam(id, kButtonClicked), static_cast<LPARAM>(HwndValue(button)));
}

// The character a label's first '&' marks, folded; 0 for none (or a blank).
char32_t MnemonicOf(const std::string& label) {
    const gdi::PrefixedText parsed = gdi::ParsePrefixes(label);
    if (parsed.marked == std::string::npos) return 0;
    char32_t c = 0;
    text::DecodeUtf8(parsed.text, parsed.marked, c);
    return c == ' ' || c == '\t' ? 0 : text::FoldCharacter(c);
}

// A label that shows its mnemonic: a group box. Static texts show their
// text as it is (many show the user's data: names, companies), so an '&'
// in them marks nothing.
bool IsMnemonicLabel(HWND control) { return GetControlClassName(control) != "Static"; }

// The mnemonic `c` among the dialog's controls, from the one after the
// focus on (so that a second press finds the next with the same letter):
// a button is clicked (a check box or radio button takes the focus first),
// a label gives the focus to the next control that takes it. False when no
// shown, enabled button or label has it.
bool PressMnemonic(HWND dialog, HWND focus, char32_t c) {
    std::vector<HWND> candidates;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        std::vector<HWND> order;
        CollectTabOrder(d, dialog, order);
        const auto at = std::find(order.begin(), order.end(), focus);
        // Starting behind the focus and wrapping round puts the focused control last. With order
        // A, B, C and the focus on B, the search goes C, A, B.
        const size_t start = at == order.end() ? 0 : static_cast<size_t>(at - order.begin()) + 1;
        for (size_t i = 0; i < order.size(); ++i) {
            const HWND control = order[(start + i) % order.size()];
            DisplayState* s = Find(d, control);
            if (s == nullptr || MnemonicOf(s->title) != c) continue;
            bool shown = true;
            for (HWND up = control; shown && up != nullptr && up != dialog;) {
                DisplayState* u = Find(d, up);
                shown = u != nullptr && u->visible && u->enabled;
                up = u != nullptr ? u->parent : nullptr;
            }
            if (shown) candidates.push_back(control);
        }
    }
    // The candidates were collected under the lock, and the messages go out after it, since a
    // control's handler may call back into this layer. The first one that proves to be a button or
    // a label ends the search.
    for (const HWND control : candidates) {
        const LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_BUTTON) {
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(control);
            SendMessage(control, BM_CLICK, 0, 0);
            return true;
        }
        if ((code & DLGC_STATIC) && IsMnemonicLabel(control)) {
            const HWND next = GetNextDlgTabItem(dialog, control, 0);
            if (next != nullptr) SetFocus(next);
            return true;
        }
    }
    return false;
}

// Alt with a letter or digit, or the character alone when the focused
// control does not take characters (as an edit, or a list that finds its
// items as one types, does): the control with that mnemonic. True when one
// took it.
bool IsMnemonicKey(HWND dialog, const MSG& msg) {
    // With Ctrl held the key is a shortcut or, with Alt, a character typed with AltGr, and not a
    // mnemonic.
    if (GetKeyState(VK_CONTROL) < 0) return false;
    if (msg.message == WM_SYSKEYDOWN) {
        // The virtual key codes of letters and digits equal their ASCII capitals and digits, so
        // they can be folded and compared like characters.
        const auto vk = static_cast<char32_t>(msg.wParam);
        const bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
        return letter && PressMnemonic(dialog, GetFocus(), text::FoldCharacter(vk));
    }
    // Leaves out control characters, the space and 0x7F, none of which can be a mnemonic. Space in
    // particular has to reach a focused button.
    if (msg.message != WM_CHAR || msg.wParam < 0x21 || msg.wParam == 0x7F) return false;
    const LRESULT code =
        SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(const_cast<MSG*>(&msg)));
    if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) return false;
    return PressMnemonic(dialog, GetFocus(), text::FoldCharacter(static_cast<char32_t>(msg.wParam)));
}

}  // namespace

// The next control in tab order that can take the focus, going backwards for `previous` and
// wrapping round. The control itself comes last, and it is also returned when no stop is found.
// Null if it is not in the order and there is no stop.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Display& d = GetDisplay();
    const std::lock_guard<std::mutex> lock(d.mutex);
    std::vector<HWND> order;
    CollectTabOrder(d, dialog, order);
    if (previous) std::reverse(order.begin(), order.end());
    const auto at = std::find(order.begin(), order.end(), control);
    // Start after the control (at the beginning when it is not in the order).
    const size_t start = at == order.end() ? 0 : static_cast<size_t>(at - order.begin()) + 1;
    for (size_t i = 0; i < order.size(); ++i) {
        const HWND candidate = order[(start + i) % order.size()];
        if (IsTabStop(d, candidate, dialog)) return candidate;
    }
    return at != order.end() ? control : nullptr;
}

// Handles a message for the dialog or a window within it and returns 1; the caller must then not
// dispatch it, as this has been done or the key was used up. Enter and Escape come first, then
// Tab, then mnemonics, and the rest is dispatched. The focused control is asked with WM_GETDLGCODE
// before a key is taken from it.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    {
        Display& d = GetDisplay();
        const std::lock_guard<std::mutex> lock(d.mutex);
        // The lock is held for this test alone; what follows sends messages.
        if (!IsWithin(d, msg->hwnd, dialog)) return 0;
    }
    const bool tab = msg->wParam == static_cast<WPARAM>(VK_TAB);
    const bool tabChar = msg->message == WM_CHAR && msg->wParam == static_cast<WPARAM>('\t');
    const bool enter = msg->wParam == static_cast<WPARAM>(VK_RETURN);
    const bool escape = msg->wParam == static_cast<WPARAM>(VK_ESCAPE);
    if ((msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && (enter || escape)) {
        // Enter and Escape ('\r' and '\x1b' as characters too) belong to the
        // dialog unless the control wants them (a multi-line edit, a list
        // that is dropped down).
        const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            // One press yields WM_KEYDOWN and WM_CHAR. The button is pressed on the first and the
            // second is swallowed, or the command would come twice.
            if (msg->message == WM_KEYDOWN) PressDialogButton(dialog, msg->hwnd, code, enter);
            return 1;
        }
    }
    if ((msg->message == WM_KEYDOWN && tab) || tabChar) {
        // Only DLGC_WANTTAB keeps Tab: a multi-line edit that wants Enter
        // (DLGC_WANTALLKEYS) still lets Tab walk on.
        const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTTAB)) {
            // As with Enter, the character that follows the key is swallowed without moving the
            // focus a second time.
            if (!tabChar) {
                const HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0);
                if (next != nullptr) SetFocus(next);
            }
            return 1;
        }
    }
    if (IsMnemonicKey(dialog, *msg)) return 1;
    DispatchMessage(msg);
    return 1;
}

// Adds WM_NEXTDLGCTL to the default handling. With a nonzero lParam, wParam is the window to
// focus; otherwise wParam gives the direction, 0 for the next control and nonzero for the previous
// one.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NEXTDLGCTL) return DefWindowProc(dialog, message, wParam, lParam);
    HWND next = nullptr;
    if (lParam != 0)
        next = reinterpret_cast<HWND>(wParam);
    else
        next = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
    if (next != nullptr && IsWindow(next)) SetFocus(next);
    return 0;
}

}  // namespace platform::win
