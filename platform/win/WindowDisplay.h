#pragma once
// What a window is on the display: its place and size, its parent, its
// back buffer and painting, its shape, and the input state (focus,
// capture, keys, cursor) that the display back end feeds.
//
// Windows have no frame here: the client area is the whole window. A
// top-level window's rectangle is in screen coordinates, a child's in its
// parent's client coordinates. Every window paints into a back buffer of its
// own client size (BeginPaint/EndPaint, GetDC/ReleaseDC); the display back
// end shows it. Headless, the buffers are kept and RenderWindow composes a
// window with its children into one picture.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"

namespace platform::win {

using gdi::CDC;
using gdi::COLORREF;
using gdi::HBITMAP;
using gdi::HRGN;
using gdi::POINT;
using gdi::RECT;

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// A top-level window shown minimised or maximised.
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// The frame of a top-level window: a title bar, and edges the user can drag
// to resize it (without a thick frame the window keeps the size the program
// gives it). On the display the window manager draws both around the window.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// A child that holds controls of its own: dialog navigation goes into it.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
// A dialog box: on the display a dialog of its owner, kept with it.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
// A top-level window shown as a whole at one opacity, which
// SetLayeredWindowAttributes sets (made opaque). On the display: a window
// of 32-bit pixels with their alpha where a compositing manager runs, else
// the window's opacity hint, which shows no translucency until one runs.
inline constexpr DWORD WS_EX_LAYERED = 0x00080000;
// The pointer goes through the window to whatever lies below it.
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
// A top-level window gains (wParam WA_ACTIVE) or loses (WA_INACTIVE) the
// display's keyboard focus: posted by a display back end when the user
// moves it between windows (the window manager, another program).
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
// Sent to a top-level window before the display learns its size limits (when
// it is shown, and when its frame or size changes): lParam points to a
// MINMAXINFO the window may change. Only the tracking sizes are used.
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_NEXTDLGCTL = 0x0028;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
// Posted to every top-level window by a display back end when the size of
// the screen changed: wParam the bits per pixel, lParam the new width (low
// word) and height (high word).
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
// Posted to a top-level window once the user (through the window manager)
// has finished moving or resizing it: after the last of a run of placement
// changes the display reported.
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;  // 0: no limit
    POINT ptMaxTrackSize;  // 0: no limit
};
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_PRINTCLIENT = 0x0318;

inline constexpr UINT PRF_CLIENT = 0x0004;
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
// Asks the desktop to iconify the window; it stays shown for the program.
inline constexpr int SW_MINIMIZE = 6;

// The button face colour that an unpainted window shows.
inline constexpr COLORREF kButtonFaceColour = 0xF0F0F0;

inline LPARAM MakeLParam(int low, int high) {
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline int GetXLParam(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int GetYLParam(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

// Makes a window with a place on the display (on the calling thread, as
// CWindow::Create). `rect` is in the parent's client coordinates for
// WS_CHILD, else in screen coordinates.
bool CreateWindowEx(CWindow* window, DWORD exStyle, DWORD style, const RECT& rect, HWND parent,
                    const std::string& title = {});

HWND GetParent(HWND hwnd);
// The window's child windows, bottom to top (none for a handle that names
// no window).
std::vector<HWND> GetChildWindows(HWND hwnd);
// The top-level window that holds `hwnd` (itself when it has no parent).
HWND GetAncestorRoot(HWND hwnd);
DWORD GetWindowStyle(HWND hwnd);
DWORD GetWindowExStyle(HWND hwnd);
// Sets the window's style (not WS_VISIBLE, WS_DISABLED or WS_CHILD, which
// keep their state); the display back end follows a changed frame.
void SetWindowStyle(HWND hwnd, DWORD style);
// Sets the extended style; WS_EX_CLIENTEDGE draws a thin frame around the
// window over what it paints.
void SetWindowExStyle(HWND hwnd, DWORD exStyle);
// Asks the window for its size limits (WM_GETMINMAXINFO on a zeroed record).
MINMAXINFO GetMinMaxInfo(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
// In screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// From `from`'s client coordinates to `to`'s (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
int MapWindowPoints(HWND from, HWND to, RECT* rect);
BOOL SetWindowText(HWND hwnd, const std::string& text);
// Asks for the user's attention to a top-level window (its task-bar entry
// flashes: the X urgency hint) or withdraws the request; returns whether
// it was asked for before.
BOOL FlashWindow(HWND hwnd, BOOL urgent);
bool IsWindowFlashing(HWND hwnd);
// Keeps a top-level window above the others (WS_EX_TOPMOST; on the display
// the window manager's "above" state) or lets it go back among them.
BOOL SetWindowTopMost(HWND hwnd, bool on);
std::string GetWindowText(HWND hwnd);
// The visible child of `parent` under a point of its client area, or
// `parent` itself; null when the point is outside.
HWND ChildWindowFromPoint(HWND parent, POINT point);
// The window of this program that the screen shows at a point of the
// screen: the deepest visible child of the top-level window there; null
// when another program's window (or none) is there. Without a display the
// program's own visible top-level windows are all there is, the always-on-
// top ones above the others.
HWND WindowFromPoint(POINT screen);

// Painting. InvalidateRect asks for WM_PAINT; BeginPaint, in that handler,
// gives a context on the back buffer (after WM_ERASEBKGND when asked);
// EndPaint hands the buffer to the display.
struct PAINTSTRUCT {
    CDC* hdc = nullptr;
    BOOL fErase = 0;
    RECT rcPaint;
};
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
CDC* BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A context on the back buffer outside WM_PAINT; ReleaseDC shows it.
CDC* GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, CDC* dc);
// The window's back buffer (owned by the window; valid until it is resized
// or destroyed).
HBITMAP GetWindowBackBuffer(HWND hwnd);
// A new picture of the window with its visible children over it, as the
// screen shows it: at the display's scale, in device pixels (the caller
// deletes it). Null when windows' pictures are not read (below).
HBITMAP RenderWindow(HWND hwnd);

// Whether the pictures of windows that no display shows are read
// (RenderWindow, GetWindowBackBuffer, the tests): yes unless set. A program
// without a display back end whose pictures nothing reads says no; its
// windows then keep no back buffer outside a paint and are not painted for
// being shown or invalidated, as hidden children are. Returns the setting
// before.
bool SetHeadlessPicturesRead(bool read);

// The display's scale: device pixels to a side for each pixel of a window.
// Windows keep their coordinates; their back buffers are drawn at the
// scale (one for the process, set before its windows are made: the X11
// back end sets what the screen asks for, a headless test the scale it
// renders at). Whole factors from 1 to gdi::kMaxBitmapScale.
void SetDisplayScale(int scale);
int GetDisplayScale();

// The opacity of a WS_EX_LAYERED window: with LWA_ALPHA in `flags`, 0
// (invisible) to 255 (opaque); a colour key is not kept. FALSE for a
// window without the style.
inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, uint8_t alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, uint8_t* alpha, DWORD* flags);

// The window's shape: only the region's pixels belong to the window. The
// window takes ownership of the region; null restores the rectangle.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// A copy of the shape into `region`; ERROR (0) when it has none.
int GetWindowRgn(HWND hwnd, HRGN region);

// Input state.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// High bit: the key is down; low bit: toggled (for the lock keys). As of
// the input message taken last from a queue, so that a handler sees the
// keys as they were when its message was made.
int16_t GetKeyState(int virtualKey);
// High bit: the key is down now.
int16_t GetAsyncKeyState(int virtualKey);
BOOL GetCursorPos(POINT* point);

enum class Cursor {
    Arrow = 32512,
    IBeam = 32513,
    Wait = 32514,
    Cross = 32515,
    Hand = 32649,
    SizeAll = 32646,
    SizeNWSE = 32642,  // a lower-right corner being sized
    SizeWE = 32644,    // a column's edge being moved left or right
};
using HCURSOR = const Cursor*;
HCURSOR LoadCursor(Cursor cursor);
HCURSOR SetCursor(HCURSOR cursor);

// The class style of a window (GCL_STYLE); CS_DBLCLKS makes a second press
// of a button within the double-click time and distance arrive as
// WM_xBUTTONDBLCLK instead of WM_xBUTTONDOWN.
inline constexpr int GCL_STYLE = -26;
inline constexpr DWORD CS_VREDRAW = 0x0001;
inline constexpr DWORD CS_HREDRAW = 0x0002;
inline constexpr DWORD CS_DBLCLKS = 0x0008;
DWORD GetClassLong(HWND hwnd, int index);
// Returns the previous value; 0 for an index other than GCL_STYLE.
DWORD SetClassLong(HWND hwnd, int index, DWORD value);
// Milliseconds between the presses of a double click; the presses lie
// within a rectangle this many pixels wide and high around the first.
UINT GetDoubleClickTime();
inline constexpr int kDoubleClickWidth = 4;
inline constexpr int kDoubleClickHeight = 4;

// WM_MOUSELEAVE once the pointer leaves the window (posted at once when it
// is not over it). One request, one message; a window asks again on its
// next WM_MOUSEMOVE. Only TME_LEAVE (with TME_CANCEL to withdraw it).
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

// Dialog navigation among the children of `dialog` (and the children of
// those with WS_EX_CONTROLPARENT), in creation order: the next (or
// previous) visible, enabled child with WS_TABSTOP after `control`,
// wrapping round; `control` itself when it is the only one, null when
// there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// In a message loop, for a message taken from the queue: TRUE when it was
// for `dialog` or one of its children and has been handled (dispatched, or
// Tab / Shift+Tab moved the focus); FALSE for other windows' messages,
// which the caller dispatches. A control that answers WM_GETDLGCODE with
// DLGC_WANTTAB keeps its Tab keys.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;  // as DLGC_WANTALLKEYS
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
// Enter presses the focused push button (BM_CLICK), else sends the dialog
// WM_COMMAND (BN_CLICKED) of its default button: the id DM_GETDEFID
// answers with DC_HASDEFID in the high word, else IDOK; nothing when that
// button is disabled or hidden. Escape sends WM_COMMAND of IDCANCEL (not
// when a Cancel button is there and disabled). A control that answers
// WM_GETDLGCODE with DLGC_WANTALLKEYS keeps them; the characters '\r' and
// '\x1b' that follow the keys are swallowed with them.
// Mnemonics ("&x" in a button's or a group box's text): Alt+x, or x alone
// when the focused control does not answer DLGC_WANTCHARS, clicks the
// button (BM_CLICK; a check box or radio button takes the focus too) or
// gives the focus to the first tab stop after the group box's title,
// searching from the control after the focus on.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr int DC_HASDEFID = 0x534B;
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// A control's id in its dialog (given by whoever made the control); 0 for
// a window without one or not a child. SetDlgCtrlID returns the old id.
int SetDlgCtrlID(HWND hwnd, int id);
int GetDlgCtrlID(HWND hwnd);
// The child of `dialog` with the id; null when there is none.
HWND GetDlgItem(HWND dialog, int id);
// A dialog's default handling: WM_NEXTDLGCTL (lParam non-zero: focus the
// control wParam; else the next control, or with wParam non-zero the
// previous); everything else as DefWindowProc.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
                     VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
                     VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                     VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                     VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60,
                     VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
                     VK_F1 = 0x70, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1,
                     VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA,
                     VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
                     VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD,
                     VK_OEM_7 = 0xDE;

// Global hot keys: WM_HOTKEY with wParam = id to the window when the key
// is pressed anywhere. Modifiers as below. FALSE without a display or when
// the key is taken.
inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);
// The keyboard hook of the calling thread: called with each key message
// (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) that GetMessage or
// PeekMessage (PM_REMOVE) takes on this thread, before it is handled, with
// no lock held. Null removes it; returns the hook set before.
using KeyboardHookProc = void (*)(UINT message, WPARAM key, LPARAM lParam);
KeyboardHookProc SetThreadKeyboardHook(KeyboardHookProc hook);
// Synthesises a key going down or up, as if typed (to the focused window).
BOOL SendKeyInput(int virtualKey, bool down);
// Milliseconds since the user last used the keyboard or the mouse; 0
// without a display that knows.
DWORD GetIdleMilliseconds();
// The keyboard's delay before a held key repeats, as the setting 0 (shortest,
// about 250 ms) to 3 (longest, about 1 s); 1 without a display that knows.
int GetKeyboardDelaySetting();
// Holds the screen saver and the display's power saving off while `suspend`
// is true (nested calls count); false when the display cannot.
bool SuspendScreenSaver(bool suspend);
// A tone of `frequency` Hz for `milliseconds` on the display's bell; returns
// after that time. False (and at once) when the display has no bell.
BOOL Beep(DWORD frequency, DWORD milliseconds);
// Bits per pixel of the display (headless: 32).
int GetDisplayBitsPerPixel();
// The part of the primary monitor that windows may use (without panels).
BOOL GetWorkArea(RECT* rect);
// Monitors: each with its rectangle on the screen and its work area.
// Handles stay valid while the monitors stay as they are.
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
    DWORD cbSize = sizeof(MONITORINFO);
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags = 0;
};
// The monitor that holds the point, that the rectangle overlaps most, or
// that holds most of the window; `flags` says what comes when none does.
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT& rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
// Moves `window` to the middle of its owner (of the work area without one),
// kept on that monitor's work area, its top first.
void PlaceOverOwner(HWND window, HWND owner);
// The notification-area (system tray) icon of a window: clicks on it reach
// the window as `callbackMessage` with wParam = id and lParam = the mouse
// message (WM_LBUTTONUP, WM_RBUTTONUP, ...). The picture is copied. FALSE
// when there is no notification area to hold it.
BOOL AddTrayIcon(HWND owner, UINT id, UINT callbackMessage, HBITMAP icon, const std::string& tip);
BOOL ModifyTrayIcon(HWND owner, UINT id, HBITMAP icon, const std::string& tip);
BOOL DeleteTrayIcon(HWND owner, UINT id);
// Where the first notification-area icon of `owner` is on the screen, and
// whether it is hidden there; FALSE when the window has none or there is
// no notification area.
BOOL GetTrayIconRect(HWND owner, RECT* rect, BOOL* hidden);
// The notification area's rectangle on the screen; FALSE when there is none.
BOOL GetNotificationAreaRect(RECT* rect);
// The clipboard's text (UTF-8). Headless, a clipboard of the process.
BOOL SetClipboardText(const std::string& text);
// False when the clipboard holds no text.
bool GetClipboardText(std::string* text);

// For display back ends: records a key or button going down or up at once
// (GetAsyncKeyState; GetKeyState follows the input messages), and where the
// pointer is on the screen.
void SetInputKeyState(int virtualKey, bool down);
void SetInputCursorPos(POINT screen);
// The window the pointer is over now (null: none of ours); a window that
// asked for WM_MOUSELEAVE and is left gets it. ClearInputPointerWindow
// forgets `hwnd` only when it is the one.
void SetInputPointerWindow(HWND hwnd);
void ClearInputPointerWindow(HWND hwnd);
// The message for a button press of `hwnd` at a screen point and time (ms):
// `down` itself, or its double-click message when the window's class asks
// for them and the previous press of that button on the window was close
// enough in time and place (a third press starts over).
UINT TranslateButtonDown(HWND hwnd, UINT down, POINT screen, DWORD time);
// For display back ends: the display placed a top-level window at `screen`
// (its client area, screen coordinates), the window manager or the user
// having moved or resized it. The window takes the place without telling the
// back end again and gets WM_MOVE and WM_SIZE (posted) for what changed;
// false when nothing changed.
bool NoteDisplayPlacement(HWND hwnd, const RECT& screen);
// Where the input method shows what is being composed for `hwnd`, and its
// candidates: at the caret, `caret` in the window's client coordinates, on
// a line `lineHeight` tall. A control that draws a caret tells it each time.
void SetCompositionPoint(HWND hwnd, POINT caret, int lineHeight);

// What a display back end hears of besides creation and destruction
// (IWindowBackEnd in Window.h); the defaults do nothing.
class IDisplayBackEnd : public IWindowBackEnd {
public:
    virtual void OnPlacementChanged(HWND) {}
    virtual void OnStyleChanged(HWND) {}
    virtual void OnShowWindow(HWND, bool) {}
    virtual void OnMinimizeWindow(HWND) {}
    virtual void OnPresent(HWND) {}
    virtual void OnShapeChanged(HWND) {}
    virtual void OnFocus(HWND) {}
    virtual void OnCapture(HWND) {}
    virtual void OnCursor(Cursor) {}
    virtual void OnTitle(HWND) {}
    virtual void OnUrgency(HWND, bool) {}
    virtual void OnTopMost(HWND, bool) {}
    // A layered window's opacity changed (0..255).
    virtual void OnOpacity(HWND, uint8_t) {}
    // The caret of `hwnd` is at `at` (its client coordinates, the foot of
    // the caret's line).
    virtual void OnCompositionPoint(HWND /*hwnd*/, POINT /*at*/) {}
    virtual bool OnRegisterHotKey(HWND, int, UINT, UINT) { return false; }
    virtual bool OnUnregisterHotKey(HWND, int) { return false; }
    virtual bool OnSendKey(int, bool) { return false; }
    virtual DWORD OnIdleMilliseconds() { return 0; }
    // The delay before a held key repeats in milliseconds, -1 when unknown.
    virtual int OnKeyboardRepeatDelay() { return -1; }
    virtual bool OnSuspendScreenSaver(bool) { return false; }
    // Sounds the bell with that pitch and length, without waiting for it.
    virtual bool OnBeep(DWORD, DWORD) { return false; }
    // 0: the back end cannot tell.
    virtual int OnBitsPerPixel() { return 0; }
    // The monitors, the primary one flagged; false: the back end knows none
    // (headless: one 1024 x 768 monitor).
    struct Monitor {
        RECT area;
        RECT work;
        bool primary = false;
    };
    virtual bool OnMonitors(std::vector<Monitor>*) { return false; }
    // The program's top-level window the screen shows at a point (null for
    // another program's window or none); false when the back end can't tell.
    virtual bool OnWindowAtPoint(POINT /*screen*/, HWND* /*window*/) { return false; }
    virtual bool OnTrayIcon(int /*0 add, 1 modify, 2 delete*/, HWND, UINT, UINT, HBITMAP, const std::string&) {
        return false;
    }
    virtual bool OnTrayIconRect(HWND, RECT*, bool* /*hidden*/) { return false; }
    virtual bool OnNotificationAreaRect(RECT*) { return false; }
    // False: the back end has no clipboard (the process's own is used).
    virtual bool OnSetClipboard(const std::string&) { return false; }
    virtual bool OnGetClipboard(std::string*, bool* handled) {
        *handled = false;
        return false;
    }
};

}  // namespace platform::win
