#include "platform/win/X11BackEnd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <langinfo.h>
#include <unistd.h>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"
#include "platform/text/Utf8.h"
#include "platform/win/ScreenScale.h"
#include "platform/win/TrayIconSize.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/controls/Control.h"

// X11 last: its headers define macros (None, Bool, Status) that would
// otherwise reach our own declarations.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace platform::win {

namespace {

// X errors (a window gone before a request reached the server, a key that
// another program grabbed) are expected here: they are counted, not fatal.
std::atomic<int> g_xErrors{0};
int CountError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// A lost connection (the server ended, the link broke; libxcb decides,
// and retries what EAGAIN and EINTR interrupt): Xlib's own handler prints
// and calls exit() on whichever thread noticed, while the program's other
// threads run on, and each display of the process does so at once. This
// one returns, and so does the exit handler of each display: Xlib then
// marks the display broken, and every later call on it returns at once.
int ReturnFromIOError(Display*) { return 0; }

struct KeyName {
    KeySym keysym;
    int vk;
};

const KeyName kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Pause, VK_PAUSE},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},
    {XK_Delete, VK_DELETE},
    {XK_Super_L, VK_LWIN},
    {XK_Menu, VK_APPS},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Shift_L, VK_LSHIFT},
    {XK_Shift_R, VK_RSHIFT},
    {XK_Control_L, VK_LCONTROL},
    {XK_Control_R, VK_RCONTROL},
    {XK_Alt_L, VK_LMENU},
    {XK_Alt_R, VK_RMENU},
    {XK_semicolon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
};

// The generic key of a left or right one.
int GenericKey(int vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return 0;
    }
}

WPARAM MouseKeys(unsigned state) {
    WPARAM keys = 0;
    if (state & Button1Mask) keys |= MK_LBUTTON;
    if (state & Button2Mask) keys |= MK_MBUTTON;
    if (state & Button3Mask) keys |= MK_RBUTTON;
    if (state & ShiftMask) keys |= MK_SHIFT;
    if (state & ControlMask) keys |= MK_CONTROL;
    return keys;
}

unsigned XModifiers(UINT modifiers) {
    unsigned mods = 0;
    if (modifiers & MOD_ALT) mods |= Mod1Mask;
    if (modifiers & MOD_CONTROL) mods |= ControlMask;
    if (modifiers & MOD_SHIFT) mods |= ShiftMask;
    if (modifiers & MOD_WIN) mods |= Mod4Mask;
    return mods;
}

// The lock modifiers that must not stop a hot key.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The most of another program's clipboard text taken in.
constexpr size_t kMaxClipboardText = size_t{64} << 20;

// The most text one key press may commit (an input method's whole phrase).
constexpr int kMaxCommittedText = 64 * 1024;

// Appends the code points of UTF-8 `text` to `out`; a malformed sequence
// becomes U+FFFD and reading goes on after its first byte.
void DecodeText(std::string_view text, std::vector<char32_t>* out) {
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t n = text::DecodeUtf8(text, at, c);
        out->push_back(n != 0 ? c : text::kReplacementCharacter);
        at += n != 0 ? n : 1;
    }
}

// The input styles this program asks for. First choice (`atCaret`): the
// input method shows what is being composed, and its candidates, at the
// caret, which the program tells it (XNSpotLocation); it needs a font set.
// Else (`plain`): in a window of its own, or nothing at all.
struct InputStyles {
    XIMStyle atCaret = 0;
    XIMStyle plain = 0;
};
InputStyles ChooseInputStyles(XIM im) {
    InputStyles chosen;
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) return chosen;
    for (unsigned short i = 0; i < styles->count_styles; ++i) {
        const XIMStyle style = styles->supported_styles[i];
        if (style == (XIMPreeditPosition | XIMStatusNothing)) chosen.atCaret = style;
        if (chosen.atCaret == 0 && style == (XIMPreeditPosition | XIMStatusNone)) chosen.atCaret = style;
        if (style == (XIMPreeditNothing | XIMStatusNothing)) chosen.plain = style;
        if (chosen.plain == 0 && style == (XIMPreeditNone | XIMStatusNone)) chosen.plain = style;
    }
    XFree(styles);
    return chosen;
}

// Opens the input method. Xlib takes the input method's character set and
// compose table from the locale current when it is opened; text is UTF-8
// here whatever the process's locale, so a UTF-8 locale is current for the
// call (the user's own when it is UTF-8, else C.UTF-8) and the previous one
// is restored afterwards. An input method named by XMODIFIERS that is not
// running gives way to Xlib's own, which composes. The font set the input
// method draws what is being composed with, at the caret, is made in the
// same locale (null when the display has no core fonts for it).
XIM OpenInputMethod(Display* display, XFontSet* fontSet) {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!utf8) {
        const char* user = std::setlocale(LC_CTYPE, "");
        if (user == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    XIM im = nullptr;
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        im = XOpenIM(display, nullptr, nullptr, nullptr);
        if (im == nullptr) {
            XSetLocaleModifiers("@im=none");
            im = XOpenIM(display, nullptr, nullptr, nullptr);
        }
    }
    // Only an input method that composes at the caret needs the font set.
    if (im != nullptr && ChooseInputStyles(im).atCaret != 0) {
        char** missing = nullptr;
        int missingCount = 0;
        char* drawn = nullptr;
        *fontSet = XCreateFontSet(display, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-*-*-*--*-*-*-*-*-*-*-*,*",
                                  &missing, &missingCount, &drawn);
        if (missing != nullptr) XFreeStringList(missing);
    }
    if (!utf8) std::setlocale(LC_CTYPE, previous.c_str());
    return im;
}

// Whether a focus change is about the window itself taking or losing the
// keyboard, not about one inside it (the virtual ones its ancestors get) or
// under the pointer. The keyboard coming back to a window from one inside
// it (NotifyInferior: a window manager or another program handing it to
// the top-level window while a field had it) is the window taking it; the
// keyboard going from the window into one inside it is that one's news.
bool HoldsTheKeyboard(const XFocusChangeEvent& e) {
    if (e.detail == NotifyAncestor || e.detail == NotifyNonlinear) return true;
    return e.type == FocusIn && e.detail == NotifyInferior;
}

// A client message of `type` to `window`, with 32-bit data (left zero).
XEvent ClientMessageTo(::Window window, Atom type) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    return e;
}

}  // namespace

int VirtualKeyFromKeysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>('0' + (keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<int>(VK_F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int>(VK_NUMPAD0 + (keysym - XK_KP_0));
    for (const KeyName& k : kKeys)
        if (k.keysym == keysym) return k.vk;
    return 0;
}

unsigned long KeysymFromVirtualKey(int vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + static_cast<unsigned long>(vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + static_cast<unsigned long>(vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return XK_F1 + static_cast<unsigned long>(vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return XK_KP_0 + static_cast<unsigned long>(vk - VK_NUMPAD0);
    if (vk == VK_SHIFT) return XK_Shift_L;
    if (vk == VK_CONTROL) return XK_Control_L;
    if (vk == VK_MENU) return XK_Alt_L;
    for (const KeyName& k : kKeys)
        if (k.vk == vk) return k.keysym;
    return 0;
}

struct CX11BackEnd::State {
    Display* display = nullptr;
    int screen = 0;
    ::Window root = 0;
    // The screen's scale, read once when connecting: every window is
    // `scale` times its size on the screen, and what the display reports
    // comes back in the windows' own units.
    int scale = 1;
    int ToScreen(int v) const { return v * scale; }
    int FromScreen(int v) const { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }
    RECT FromScreen(const RECT& r) const {
        return RECT{FromScreen(r.left), FromScreen(r.top), FromScreen(r.right), FromScreen(r.bottom)};
    }
    ::Window wakeWindow = 0;
    // The event thread ends only for a wake event that carries this
    // process's secret: any X client may send a ClientMessage of the
    // wake type to any window.
    long wakeSecret[4] = {};
    // A key grab the event thread makes for another thread (the hot keys):
    // the grab and the round trip that tells whether another program holds
    // the key run on the thread that reads the display, as Xlib's error
    // path does not bear a round trip of a second thread meanwhile.
    static constexpr long kGrabWake = 1;  // the wake event's last word
    // The caret moved: the event thread tells the input method, as an input
    // method's answers are read by the thread that reads the display.
    static constexpr long kCaretWake = 2;
    // A window went: its input context is destroyed by the event thread
    // (destroying one waits for the input method's answer, which only the
    // thread that reads the display sees).
    static constexpr long kRetireWake = 3;
    struct Grab {
        KeyCode keycode = 0;
        unsigned mods = 0;
        bool pending = false;
        bool ok = false;
    };
    std::mutex grabLock;
    std::condition_variable grabDone;
    Grab grab;
    Atom wmProtocols = 0, wmDelete = 0, wake = 0, motifHints = 0, netWmName = 0, utf8 = 0, netWorkarea = 0;
    Atom clipboardAtom = 0, targets = 0, transfer = 0, incr = 0;
    Atom trayOpcode = 0, xembedInfo = 0, trayIconSize = 0, trayOrientation = 0;
    Atom netWmPid = 0, netWmIcon = 0, netWmWindowType = 0, netWmWindowTypeDialog = 0;
    // A compositing manager holds this selection; _NET_WM_WINDOW_OPACITY
    // is the opacity hint of a window it composes.
    Atom compositorSelection = 0, netWmOpacity = 0;
    // The screen's 32-bit visual with alpha (null: none), for layered
    // windows under a compositing manager.
    Visual* argbVisual = nullptr;
    // What every top-level window carries (SetIdentity), under `mutex`.
    WindowIdentity identity;
    // A new notification area announces itself with MANAGER on the root.
    Atom manager = 0, traySelection = 0;
    // The last left press on a notification-area icon (event thread only):
    // a second one soon after is the double click.
    ::Window trayPressWindow = 0;
    Time trayPressTime = 0;
    bool shape = false;
    bool xtest = false;
    bool saver = false;
    bool randr = false;
    // The screen's size as last reported (event thread only after Open).
    int screenWidth = 0, screenHeight = 0;
    std::thread events;
    // Set when the connection is lost (inside Xlib, on any thread); the
    // handler runs once, after it.
    std::atomic<bool> lost{false};
    std::function<void()> onLost;
    // The input method, and an input context per top-level X window, made
    // the first time that window takes keys.
    XIM im = nullptr;
    XIMStyle imStyle = 0;       // at the caret, or 0
    XIMStyle imPlainStyle = 0;  // when a context at the caret cannot be made
    XFontSet imFontSet = nullptr;

    struct HotKey {
        HWND hwnd;
        int id;
        KeyCode keycode;
        unsigned mods;
        UINT modifiers;
        UINT vk;
    };

    std::mutex mutex;
    // Guarded by `mutex`.
    std::map<HWND, ::Window> windows;
    std::map<::Window, HWND> handles;
    std::map<::Window, XIC> inputContexts;
    // Contexts of windows that went, for the event thread to destroy.
    std::vector<XIC> retiredContexts;
    // For each context at the caret (by top-level X window): the X window
    // it composes for and where it was last told that window's caret is.
    struct CompositionPoint {
        ::Window focus;
        POINT at;  // the spot last told, in that window's pixels
    };
    std::map<::Window, CompositionPoint> compositionPoints;
    // For each context that has the keyboard (by top-level X window): the
    // X window it composes for.
    std::map<::Window, ::Window> composingFor;
    // The caret each X window last drew (its coordinates, foot of the line).
    std::map<::Window, POINT> carets;
    // For each top-level X window: the window inside it that drew a caret
    // last, the field the program's keys go to whichever of its X windows
    // holds the keyboard.
    std::map<::Window, ::Window> caretWindows;
    // The windows of 32-bit pixels (layered top-level windows and their
    // children), with the colour map a top-level one was made with (0 for
    // a child).
    std::map<::Window, Colormap> argbWindows;
    // The request that last placed each top-level window: the display's
    // reports of earlier places are stale.
    std::map<::Window, unsigned long> placementSerials;
    std::vector<HotKey> hotKeys;
    ::Window pointerWindow = 0;
    // The window the program gave the focus while the server could not
    // show it yet: it takes the keyboard when it shows.
    HWND refusedFocus = nullptr;
    std::map<Cursor, ::Cursor> cursors;
    // Notification-area icons by their X window.
    struct TrayIcon {
        HWND owner;
        UINT id;
        UINT callback;
        std::shared_ptr<gdi::Bitmap> picture;
        std::string tip;
        // The square it asks the notification area for, and which way the
        // area's icons run.
        int side = kTrayIconDefaultSide;
        bool vertical = false;
    };
    std::map<::Window, TrayIcon> trayIcons;
    // The tool tip of the icon under the pointer (event thread only).
    ::Window tipWindow = 0;
    ::Window tipIcon = 0;
    int tipX = 0, tipY = 0;  // where the pointer was
    gdi::BitmapPtr tipPicture;
    // The clipboard: what this program offers, and the answer to a request
    // for another program's text (filled on the event thread).
    std::string clipboardText;
    bool ownsClipboard = false;
    std::condition_variable clipboardAnswered;
    bool answerReady = false;
    bool answerOk = false;
    std::string answer;
    // Texts too large for one request travel in parts (INCR). Ours to other
    // programs, by their window and property, and another program's to us
    // (event thread only).
    struct Outgoing {
        ::Window requestor;
        Atom property;
        Atom type;
        std::string text;
        size_t offset;
    };
    std::vector<Outgoing> outgoing;
    bool incoming = false;
    std::string incomingText;

    // The window manager's frame and size limits of a top-level window
    // (the GUI thread's), and a placement the display reported (the event
    // thread's).
    void ApplyFrame(HWND hwnd, ::Window w);
    void ApplyIdentity(::Window w);
    void ApplyDialogKind(HWND hwnd, ::Window w);
    void ApplySizeHints(HWND hwnd, ::Window w);
    void Configured(XConfigureEvent e);
    void ScreenConfigured(XConfigureEvent e);
    void Framed(::Window w);
    void FocusShown(::Window w);
    void ReleaseFocusWithin(::Window w);
    // A window manager of the freedesktop hints runs (it names its check
    // window on the root).
    bool HasWindowManager();

    // Connected, and the connection not lost: Xlib may be asked.
    bool Live() const { return display != nullptr && !lost.load(); }
    // 0 once the connection is lost: nothing more goes to the server.
    ::Window XWindowOf(HWND hwnd) {
        if (lost.load()) return 0;
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = windows.find(hwnd);
        return it == windows.end() ? 0 : it->second;
    }
    HWND HandleOf(::Window w) {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = handles.find(w);
        return it == handles.end() ? nullptr : it->second;
    }

    static void OnConnectionLost(Display* d, void* state);
    void MakeWakeSecret();
    XEvent WakeEvent() const;
    bool IsOwnWake(const XEvent& e) const;
    bool GrabKey(KeyCode keycode, unsigned mods);
    void GrabOnEventThread();
    void Run();
    void Handle(XEvent& e);
    void Mouse(HWND hwnd, UINT message, WPARAM extra, unsigned state, int x, int y, int rootX, int rootY, Time time);
    void Key(XKeyEvent& e, bool down, bool filtered);
    bool LookUpCharacters(XKeyEvent& e, ::Window top, std::vector<char32_t>* characters);
    XIC InputContextOf(::Window w);
    ::Window KeyFilterWindow(const XKeyEvent& e);
    void FocusInputContext(::Window w, bool in);
    // Where the input method of `top` shows what is composed, in the pixels
    // of `w` (the window it composes for); false when no caret is known.
    bool CaretSpot(::Window top, ::Window w, XPoint* spot);
    void TellCompositionPoint(::Window top, ::Window w);
    void Activate(const XFocusChangeEvent& e, bool in);
    void PaintTrayIcon(::Window w);
    TTrayArea TrayAreaOf(::Window manager);
    void AskTrayIconSide(::Window w, int side);
    bool TrayIconConfigured(const XConfigureEvent& e);
    void OnNewNotificationArea();
    // `alpha` -1: the screen's own 24-bit pixels; else 32-bit pixels
    // premultiplied with it.
    void PutBitmap(::Window w, gdi::HBITMAP bitmap, int width, int height, int alpha = -1);
    bool CompositorRuns();
    bool IsArgb(::Window w) {
        const std::lock_guard<std::mutex> lock(mutex);
        return argbWindows.count(w) != 0;
    }
    ::Window MakeWindow(HWND hwnd, ::Window xParent, const RECT& r);
    void MoveResize(::Window w, const RECT& r) {
        XMoveResizeWindow(display, w, ToScreen(r.left), ToScreen(r.top),
                          static_cast<unsigned>(ToScreen(std::max(r.right - r.left, 1))),
                          static_cast<unsigned>(ToScreen(std::max(r.bottom - r.top, 1))));
    }
    void HandOnFocus(::Window w);
    void Present(HWND hwnd);
    size_t IncrChunk() const;
    void SendNextPart(::Window requestor, Atom property);
    void ReceivePart();
    void Answer(bool ok, std::string text);
    // True once the clipboard's owner (or the one that took it over) answered.
    bool AwaitClipboardAnswer(::Window owner);
    void ShowTip(::Window icon, int rootX, int rootY);
    void HideTip();
};

CX11BackEnd::CX11BackEnd() : m_state(std::make_unique<State>()) {}

CX11BackEnd::~CX11BackEnd() { Close(); }

bool CX11BackEnd::Open(const char* displayName) {
    if (m_state->display != nullptr) return true;
    XInitThreads();
    Display* d = XOpenDisplay(displayName);
    if (d == nullptr) return false;
    XSetErrorHandler(&CountError);
    XSetIOErrorHandler(&ReturnFromIOError);
    State& s = *m_state;
    s.lost = false;
    s.display = d;
    s.screen = DefaultScreen(d);
    s.root = RootWindow(d, s.screen);
    s.screenWidth = DisplayWidth(d, s.screen);
    s.screenHeight = DisplayHeight(d, s.screen);
    s.scale = ScreenScaleFactor({XResourceManagerString(d), std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR")});
    SetDisplayScale(s.scale);
    s.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
    s.wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    s.wake = XInternAtom(d, "_TALMO_WAKE", False);
    s.MakeWakeSecret();
    s.motifHints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    s.netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    s.utf8 = XInternAtom(d, "UTF8_STRING", False);
    s.netWorkarea = XInternAtom(d, "_NET_WORKAREA", False);
    s.clipboardAtom = XInternAtom(d, "CLIPBOARD", False);
    s.targets = XInternAtom(d, "TARGETS", False);
    s.transfer = XInternAtom(d, "_TALMO_CLIPBOARD", False);
    s.incr = XInternAtom(d, "INCR", False);
    s.trayOpcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    s.xembedInfo = XInternAtom(d, "_XEMBED_INFO", False);
    s.trayIconSize = XInternAtom(d, "_NET_SYSTEM_TRAY_ICON_SIZE", False);
    s.trayOrientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
    s.netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    s.netWmIcon = XInternAtom(d, "_NET_WM_ICON", False);
    s.netWmWindowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    s.netWmWindowTypeDialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    s.compositorSelection = XInternAtom(d, ("_NET_WM_CM_S" + std::to_string(s.screen)).c_str(), False);
    s.netWmOpacity = XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False);
    XVisualInfo wanted;
    if (XMatchVisualInfo(d, s.screen, 32, TrueColor, &wanted) != 0) s.argbVisual = wanted.visual;
    s.manager = XInternAtom(d, "MANAGER", False);
    s.traySelection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(s.screen)).c_str(), False);
    int event = 0, error = 0, major = 0, minor = 0;
    s.shape = XShapeQueryExtension(d, &event, &error) != 0;
    s.xtest = XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
    s.saver = XScreenSaverQueryExtension(d, &event, &error) != 0;
    s.randr = XRRQueryExtension(d, &event, &error) != 0 && XRRQueryVersion(d, &major, &minor) != 0 &&
              (major > 1 || (major == 1 && minor >= 5));
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(d, True, &detectable);
    s.wakeWindow = XCreateSimpleWindow(d, s.root, 0, 0, 1, 1, 0, 0, 0);
    XSetIOErrorExitHandler(d, &State::OnConnectionLost, &s);
    XSelectInput(d, s.wakeWindow, PropertyChangeMask);
    XSelectInput(d, s.root, KeyPressMask | StructureNotifyMask);
    s.im = OpenInputMethod(d, &s.imFontSet);
    if (s.im != nullptr) {
        const InputStyles styles = ChooseInputStyles(s.im);
        s.imStyle = s.imFontSet != nullptr ? styles.atCaret : 0;
        s.imPlainStyle = styles.plain;
    }
    XSync(d, False);
    // The modifier keys held when the program connects (a start with Shift held).
    char keys[32] = {};
    XQueryKeymap(d, keys);
    for (const auto& [keysym, virtualKey] : {std::pair<KeySym, int>{XK_Shift_L, VK_SHIFT},
                                             {XK_Shift_R, VK_SHIFT},
                                             {XK_Control_L, VK_CONTROL},
                                             {XK_Control_R, VK_CONTROL}}) {
        const KeyCode code = XKeysymToKeycode(d, keysym);
        if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) SetInputKeyState(virtualKey, true);
    }
    s.events = std::thread([&s] { s.Run(); });
    return true;
}

void CX11BackEnd::State::MakeWakeSecret() {
    std::random_device random;
    for (long& word : wakeSecret) word = static_cast<long>(random() & 0xFFFFFFFFu);
}

// The event that ends the event thread, with the secret.
XEvent CX11BackEnd::State::WakeEvent() const {
    XEvent e = ClientMessageTo(wakeWindow, wake);
    for (int i = 0; i < 4; ++i) e.xclient.data.l[i] = wakeSecret[i];
    return e;
}

bool CX11BackEnd::State::IsOwnWake(const XEvent& e) const {
    if (e.xclient.window != wakeWindow || e.xclient.format != 32) return false;
    for (int i = 0; i < 4; ++i)
        if ((e.xclient.data.l[i] & 0xFFFFFFFFL) != wakeSecret[i]) return false;
    return true;
}

void CX11BackEnd::Close() {
    State& s = *m_state;
    if (s.display == nullptr) return;
    if (s.lost.load()) {
        CloseLost();
        return;
    }
    XEvent e = s.WakeEvent();
    XSendEvent(s.display, s.wakeWindow, False, NoEventMask, &e);
    XFlush(s.display);
    s.events.join();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        for (const State::HotKey& k : s.hotKeys)
            for (unsigned variant : kLockVariants) XUngrabKey(s.display, k.keycode, k.mods | variant, s.root);
        s.hotKeys.clear();
        for (auto& [w, icon] : s.trayIcons) XDestroyWindow(s.display, w);
        s.trayIcons.clear();
        if (s.tipWindow != 0) XDestroyWindow(s.display, s.tipWindow);
        s.tipWindow = s.tipIcon = 0;
        s.tipPicture.reset();
        s.outgoing.clear();
        s.windows.clear();
        s.handles.clear();
        for (auto& [kind, cursor] : s.cursors) XFreeCursor(s.display, cursor);
        s.cursors.clear();
        for (auto& [w, ic] : s.inputContexts) XDestroyIC(ic);
        s.inputContexts.clear();
        for (XIC ic : s.retiredContexts) XDestroyIC(ic);
        s.retiredContexts.clear();
        s.compositionPoints.clear();
        s.carets.clear();
        s.caretWindows.clear();
    }
    if (s.im != nullptr) XCloseIM(s.im);
    s.im = nullptr;
    if (s.imFontSet != nullptr) XFreeFontSet(s.display, s.imFontSet);
    s.imFontSet = nullptr;
    XDestroyWindow(s.display, s.wakeWindow);
    XCloseDisplay(s.display);
    s.display = nullptr;
}

// After a lost connection Xlib takes no more requests (some would crash
// it, XCloseDisplay's among them): the back end forgets what it held, and
// the display stays open, kept where it can still be found, until the
// process ends.
void CX11BackEnd::CloseLost() {
    State& s = *m_state;
    s.events.join();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.hotKeys.clear();
        s.trayIcons.clear();
        s.tipWindow = s.tipIcon = 0;
        s.tipPicture.reset();
        s.outgoing.clear();
        s.windows.clear();
        s.handles.clear();
        s.cursors.clear();
        s.inputContexts.clear();
        s.compositionPoints.clear();
        s.carets.clear();
        s.caretWindows.clear();
    }
    s.im = nullptr;
    s.imFontSet = nullptr;
    static std::mutex lostLock;
    static std::vector<Display*>* const lostDisplays = new std::vector<Display*>;
    {
        const std::lock_guard<std::mutex> lock(lostLock);
        lostDisplays->push_back(s.display);
    }
    s.display = nullptr;
}

unsigned long CX11BackEnd::GetXWindow(HWND hwnd) const { return m_state->XWindowOf(hwnd); }

bool CX11BackEnd::GetCompositionSpot(HWND hwnd, unsigned long* window, POINT* spot) const {
    State& s = *m_state;
    const ::Window top = s.XWindowOf(GetAncestorRoot(hwnd));
    const std::lock_guard<std::mutex> lock(s.mutex);
    auto told = s.compositionPoints.find(top);
    if (told == s.compositionPoints.end() || told->second.at.x < 0) return false;
    *window = told->second.focus;
    *spot = told->second.at;
    return true;
}

void CX11BackEnd::SetIdentity(WindowIdentity identity) {
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->identity = std::move(identity);
}

void CX11BackEnd::SetOnDisplayLost(std::function<void()> handler) { m_state->onLost = std::move(handler); }

bool CX11BackEnd::IsDisplayLost() const { return m_state->lost.load(); }

// Called by Xlib on a lost connection, each time a thread notices it, with
// the display's user lock taken for the handlers: released here, or every
// other thread's next X call would wait for it for ever. The event thread
// waits in (or comes to) XNextEvent, which would read the empty queue of a
// lost connection: the wake event put back ends it. No other X calls and
// none of the back end's locks here (the thread may hold them).
void CX11BackEnd::State::OnConnectionLost(Display* d, void* state) {
    State& s = *static_cast<State*>(state);
    XEvent e = s.WakeEvent();
    XPutBackEvent(d, &e);
    XUnlockDisplay(d);
    if (s.lost.exchange(true)) return;
    if (s.onLost) s.onLost();
}

namespace {

// A window with a caption, or any top-level window that is not a popup, has
// the window manager's frame; a popup without one draws its own.
bool HasFrame(DWORD style) { return !(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION; }

}  // namespace

void CX11BackEnd::State::ApplyFrame(HWND hwnd, ::Window w) {
    const DWORD style = GetWindowStyle(hwnd);
    if (style & WS_CHILD) return;
    if (HasFrame(style)) {
        XDeleteProperty(display, w, motifHints);
    } else {
        const long hints[5] = {2, 0, 0, 0, 0};  // decorations: none
        XChangeProperty(display, w, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 5);
    }
}

// The class, the process and its machine, and the icon pictures, largest
// last (each as its width, its height and its pixels, one CARDINAL each).
void CX11BackEnd::State::ApplyIdentity(::Window w) {
    std::string instanceName, className;
    std::vector<long> icon;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        instanceName = identity.instanceName;
        className = identity.className;
        for (const IconPicture& picture : identity.icons) {
            const size_t count = static_cast<size_t>(picture.size) * static_cast<size_t>(picture.size);
            if (picture.size <= 0 || picture.pixels.size() != count) continue;
            icon.push_back(picture.size);
            icon.push_back(picture.size);
            icon.insert(icon.end(), picture.pixels.begin(), picture.pixels.end());
        }
    }
    if (!instanceName.empty() && !className.empty()) {
        XClassHint hint;
        hint.res_name = instanceName.data();
        hint.res_class = className.data();
        XSetClassHint(display, w, &hint);
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
        XChangeProperty(display, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
        const long pid = static_cast<long>(getpid());
        XChangeProperty(display, w, netWmPid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (!icon.empty())
        XChangeProperty(display, w, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

// A dialog box is typed as one and kept with the top-level window of its
// owner (above it, minimised with it).
void CX11BackEnd::State::ApplyDialogKind(HWND hwnd, ::Window w) {
    if (!(GetWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME)) return;
    XChangeProperty(display, w, netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&netWmWindowTypeDialog), 1);
    const HWND owner = GetParent(hwnd);
    if (owner == nullptr) return;
    const ::Window ownerWindow = XWindowOf(GetAncestorRoot(owner));
    if (ownerWindow != 0) XSetTransientForHint(display, w, ownerWindow);
}

void CX11BackEnd::State::ApplySizeHints(HWND hwnd, ::Window w) {
    const DWORD style = GetWindowStyle(hwnd);
    if (style & WS_CHILD) return;
    RECT client;
    GetClientRect(hwnd, &client);
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    // The place asked for is the client area's, frame or not.
    hints.flags = USPosition | USSize | PWinGravity | PMinSize | PMaxSize;
    hints.win_gravity = StaticGravity;
    if (style & WS_THICKFRAME) {
        const MINMAXINFO limits = GetMinMaxInfo(hwnd);
        hints.min_width = ToScreen(std::max<int>(limits.ptMinTrackSize.x, 1));
        hints.min_height = ToScreen(std::max<int>(limits.ptMinTrackSize.y, 1));
        hints.max_width = limits.ptMaxTrackSize.x > 0 ? ToScreen(limits.ptMaxTrackSize.x) : 32767;
        hints.max_height = limits.ptMaxTrackSize.y > 0 ? ToScreen(limits.ptMaxTrackSize.y) : 32767;
        if (scale > 1) {
            // Dragged in whole pixels of the window.
            hints.flags |= PResizeInc;
            hints.width_inc = hints.height_inc = scale;
        }
    } else {
        hints.min_width = hints.max_width = ToScreen(std::max<int>(client.right, 1));
        hints.min_height = hints.max_height = ToScreen(std::max<int>(client.bottom, 1));
    }
    XSetWMNormalHints(display, w, &hints);
}

void CX11BackEnd::State::Configured(XConfigureEvent e) {
    // Only the latest of a run of reports counts.
    XEvent next;
    while (XCheckTypedWindowEvent(display, e.window, ConfigureNotify, &next) == True) e = next.xconfigure;
    if (TrayIconConfigured(e)) return;
    const HWND hwnd = HandleOf(e.window);
    if (hwnd == nullptr || (GetWindowStyle(hwnd) & WS_CHILD)) return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = placementSerials.find(e.window);
        if (it != placementSerials.end() && e.serial < it->second) return;  // our own later place is on its way
    }
    int x = 0, y = 0;
    ::Window child = 0;
    if (XTranslateCoordinates(display, e.window, root, 0, 0, &x, &y, &child) != True) return;
    const RECT placed = FromScreen(RECT{x, y, x + e.width, y + e.height});
    if (NoteDisplayPlacement(hwnd, placed)) PostMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void CX11BackEnd::State::ScreenConfigured(XConfigureEvent e) {
    XEvent next;
    while (XCheckTypedWindowEvent(display, root, ConfigureNotify, &next) == True) e = next.xconfigure;
    // Xlib's own idea of the screen's size follows the report.
    XEvent update;
    update.xconfigure = e;
    if (randr) XRRUpdateConfiguration(&update);
    if (e.width == screenWidth && e.height == screenHeight) return;
    screenWidth = e.width;
    screenHeight = e.height;
    std::vector<HWND> known;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [hwnd, w] : windows) known.push_back(hwnd);
    }
    const auto depth = static_cast<WPARAM>(DefaultDepth(display, screen));
    for (const HWND hwnd : known)
        if (!(GetWindowStyle(hwnd) & WS_CHILD))
            PostMessage(hwnd, WM_DISPLAYCHANGE, depth, MakeLParam(FromScreen(e.width), FromScreen(e.height)));
}

bool CX11BackEnd::State::HasWindowManager() {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                                          &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

void CX11BackEnd::State::Framed(::Window w) {
    // A manager that framed or mapped the window may have put it elsewhere
    // without saying so in a configure report.
    XConfigureEvent e;
    std::memset(&e, 0, sizeof e);
    ::Window parent = 0;
    unsigned border = 0, depth = 0, width = 0, height = 0;
    int x = 0, y = 0;
    if (XGetGeometry(display, w, &parent, &x, &y, &width, &height, &border, &depth) == 0) return;
    e.window = w;
    e.width = static_cast<int>(width);
    e.height = static_cast<int>(height);
    e.serial = LastKnownRequestProcessed(display);
    Configured(e);
}

// The server gives the keyboard to no window that is not viewable, so the
// focus given while a window (or the popup it lies in) was still hidden goes
// to it once it shows, if the program has not moved it since.
void CX11BackEnd::State::FocusShown(::Window w) {
    const HWND shown = HandleOf(w);
    HWND focus = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        focus = refusedFocus;
    }
    if (shown == nullptr || focus == nullptr || GetFocus() != focus) return;
    HWND at = focus;
    while (at != nullptr && at != shown) at = (GetWindowStyle(at) & WS_CHILD) ? GetParent(at) : nullptr;
    if (at == nullptr) return;
    const ::Window target = XWindowOf(focus);
    XWindowAttributes a;
    if (target == 0 || !XGetWindowAttributes(display, target, &a) || a.map_state != IsViewable) return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (refusedFocus == focus) refusedFocus = nullptr;
    }
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XFlush(display);
}

void CX11BackEnd::OnStyleChanged(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    s.ApplyFrame(hwnd, w);
    s.ApplySizeHints(hwnd, w);
    XFlush(s.display);
}

void CX11BackEnd::OnWindowCreated(HWND hwnd) {
    State& s = *m_state;
    if (!s.Live()) return;
    const DWORD style = GetWindowStyle(hwnd);
    const HWND parent = GetParent(hwnd);
    ::Window xParent = s.root;
    RECT r;
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, (style & WS_CHILD) ? parent : nullptr, &r);
    if (style & WS_CHILD) {
        xParent = s.XWindowOf(parent);
        if (xParent == 0) return;
    }
    const ::Window w = s.MakeWindow(hwnd, xParent, r);
    if (!(style & WS_CHILD)) {
        XSetWMProtocols(s.display, w, &s.wmDelete, 1);
        s.ApplyFrame(hwnd, w);
        s.ApplyIdentity(w);
        s.ApplyDialogKind(hwnd, w);
    }
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.windows[hwnd] = w;
        s.handles[w] = hwnd;
    }
    OnTitle(hwnd);
    XFlush(s.display);
}

bool CX11BackEnd::State::CompositorRuns() {
    return argbVisual != nullptr && XGetSelectionOwner(display, compositorSelection) != None;
}

// A layered top-level window under a compositing manager, and a child of
// such a window, is made of 32-bit pixels; a layered one without a
// compositing manager carries its opacity as a hint (opaque at first). A
// window the pointer goes through takes no input.
::Window CX11BackEnd::State::MakeWindow(HWND hwnd, ::Window xParent, const RECT& r) {
    const DWORD style = GetWindowStyle(hwnd);
    const DWORD exStyle = GetWindowExStyle(hwnd);
    const bool child = (style & WS_CHILD) != 0;
    const bool layered = !child && (exStyle & WS_EX_LAYERED);
    const bool argb = child ? IsArgb(xParent) : layered && CompositorRuns();
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask;
    attributes.override_redirect = (style & WS_POPUP) && (exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) ? True : False;
    attributes.background_pixel = argb ? 0xFFF0F0F0 : 0xF0F0F0;
    unsigned long mask = CWEventMask | CWOverrideRedirect | CWBackPixel;
    Colormap colormap = 0;
    if (argb && !child) {
        colormap = XCreateColormap(display, root, argbVisual, AllocNone);
        attributes.colormap = colormap;
        attributes.border_pixel = 0;
        attributes.background_pixel = 0;  // nothing shows before the first picture
        mask |= CWColormap | CWBorderPixel;
    }
    int depth = CopyFromParent;
    Visual* visual = nullptr;  // the parent's
    if (argb && !child) {
        depth = 32;
        visual = argbVisual;
    }
    const ::Window w =
        XCreateWindow(display, xParent, ToScreen(r.left), ToScreen(r.top), ToScreen(std::max(r.right - r.left, 1)),
                      ToScreen(std::max(r.bottom - r.top, 1)), 0, depth, InputOutput, visual, mask, &attributes);
    if (argb) {
        const std::lock_guard<std::mutex> lock(mutex);
        argbWindows[w] = colormap;
    } else if (layered) {
        const unsigned long opaque = 0xFFFFFFFFul;
        XChangeProperty(display, w, netWmOpacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&opaque), 1);
    }
    if (!child && (exStyle & WS_EX_TRANSPARENT) && shape)
        XShapeCombineRectangles(display, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    return w;
}

// X hands the focus of a window that goes to its parent with no way back:
// once the parent goes as well, the keys reach no one (the hot keys
// included). So the focus goes on first: to the parent where that is on the
// screen, else back to following the pointer.
void CX11BackEnd::State::HandOnFocus(::Window w) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != w) return;
    ::Window top = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, w, &top, &parent, &children, &count) != 0 && children != nullptr) XFree(children);
    XWindowAttributes a;
    if (parent != 0 && parent != root && XGetWindowAttributes(display, parent, &a) != 0 && a.map_state == IsViewable)
        XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    else
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

void CX11BackEnd::OnWindowDestroyed(HWND hwnd) {
    State& s = *m_state;
    if (!s.Live()) return;
    ::Window w = 0;
    Colormap colormap = 0;
    bool retired = false;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.windows.find(hwnd);
        if (it == s.windows.end()) return;
        w = it->second;
        s.windows.erase(it);
        s.handles.erase(w);
        s.placementSerials.erase(w);
        for (auto k = s.hotKeys.begin(); k != s.hotKeys.end();) {
            if (k->hwnd == hwnd) {
                for (unsigned variant : kLockVariants) XUngrabKey(s.display, k->keycode, k->mods | variant, s.root);
                k = s.hotKeys.erase(k);
            } else {
                ++k;
            }
        }
        if (s.pointerWindow == w) s.pointerWindow = 0;
        if (auto argb = s.argbWindows.find(w); argb != s.argbWindows.end()) {
            colormap = argb->second;
            s.argbWindows.erase(argb);
        }
        if (auto ic = s.inputContexts.find(w); ic != s.inputContexts.end()) {
            s.retiredContexts.push_back(ic->second);
            s.inputContexts.erase(ic);
            retired = true;
        }
        s.compositionPoints.erase(w);
        s.composingFor.erase(w);
        s.carets.erase(w);
        std::erase_if(s.caretWindows, [w](const auto& drawn) { return drawn.first == w || drawn.second == w; });
        for (auto t = s.trayIcons.begin(); t != s.trayIcons.end();) {
            if (t->second.owner == hwnd) {
                XDestroyWindow(s.display, t->first);
                t = s.trayIcons.erase(t);
            } else {
                ++t;
            }
        }
    }
    s.HandOnFocus(w);
    if (!(GetWindowStyle(hwnd) & WS_CHILD)) s.ReleaseFocusWithin(w);
    XDestroyWindow(s.display, w);
    if (colormap != 0) XFreeColormap(s.display, colormap);
    if (retired) {
        XEvent e = s.WakeEvent();
        e.xclient.data.l[4] = State::kRetireWake;
        XSendEvent(s.display, s.wakeWindow, False, NoEventMask, &e);
    }
    XFlush(s.display);
}

// A keyboard focus that went from a child back to its top-level window has
// nowhere to go when that one goes too: the server would send the keys
// nowhere. It goes back to the screen first (a window manager then gives it
// to its choice).
void CX11BackEnd::State::ReleaseFocusWithin(::Window w) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (::Window at = focus; at != 0 && at != root && at != PointerRoot;) {
        if (at == w) {
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
            return;
        }
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &rootReturn, &parent, &children, &count)) return;
        if (children != nullptr) XFree(children);
        at = parent;
    }
}

void CX11BackEnd::OnPlacementChanged(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    RECT r;
    GetClientRect(hwnd, &r);
    const bool child = (GetWindowStyle(hwnd) & WS_CHILD) != 0;
    MapWindowPoints(hwnd, child ? GetParent(hwnd) : nullptr, &r);
    if (!child) {
        s.ApplySizeHints(hwnd, w);  // a fixed size follows the new one
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.placementSerials[w] = NextRequest(s.display);
        s.MoveResize(w, r);
    } else {
        s.MoveResize(w, r);
    }
    XFlush(s.display);
}

// The window manager iconifies it (without one nothing changes).
void CX11BackEnd::OnMinimizeWindow(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    XIconifyWindow(s.display, w, s.screen);
    XFlush(s.display);
}

void CX11BackEnd::OnShowWindow(HWND hwnd, bool show) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    if (show) {
        s.ApplySizeHints(hwnd, w);
        XMapWindow(s.display, w);
    } else {
        XUnmapWindow(s.display, w);
    }
    XFlush(s.display);
}

void CX11BackEnd::OnPresent(HWND hwnd) {
    State& s = *m_state;
    if (!s.Live()) return;
    s.Present(hwnd);
    XSync(s.display, False);
}

// A window of 32-bit pixels shows its top-level window's opacity while a
// compositing manager runs, and opaque when none does (its pixels would be
// shown as they stand).
void CX11BackEnd::State::Present(HWND hwnd) {
    const ::Window w = XWindowOf(hwnd);
    if (w == 0) return;
    HBITMAP buffer = GetWindowBackBuffer(hwnd);
    gdi::BITMAP info;
    if (buffer == nullptr || !gdi::GetBitmapInfo(buffer, &info)) return;
    int alpha = -1;
    if (IsArgb(w)) {
        uint8_t opacity = 255;
        if (CompositorRuns()) GetLayeredWindowAttributes(GetAncestorRoot(hwnd), nullptr, &opacity, nullptr);
        alpha = opacity;
    }
    const int factor = gdi::GetBitmapScale(buffer);
    PutBitmap(w, buffer, info.bmWidth * factor, info.bmHeight * factor, alpha);
}

void CX11BackEnd::OnOpacity(HWND hwnd, uint8_t alpha) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    if (!s.IsArgb(w)) {
        const unsigned long opacity = static_cast<unsigned long>(alpha) * 0x01010101ul;
        XChangeProperty(s.display, w, s.netWmOpacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&opacity), 1);
        XFlush(s.display);
        return;
    }
    // The window and each child show their pictures at the new opacity.
    std::vector<HWND> pending{hwnd};
    while (!pending.empty()) {
        const HWND next = pending.back();
        pending.pop_back();
        if (IsWindowVisible(next) || next == hwnd) s.Present(next);
        for (HWND child : GetChildWindows(next)) pending.push_back(child);
    }
    XSync(s.display, False);
}

void CX11BackEnd::OnShapeChanged(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0 || !s.shape) return;
    gdi::HRGN region = gdi::CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd, region) == gdi::ERROR) {
        XShapeCombineMask(s.display, w, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        std::vector<XRectangle> rects;
        for (const RECT& r : gdi::GetRegionRects(region))
            rects.push_back(XRectangle{static_cast<short>(s.ToScreen(r.left)), static_cast<short>(s.ToScreen(r.top)),
                                       static_cast<unsigned short>(s.ToScreen(r.right - r.left)),
                                       static_cast<unsigned short>(s.ToScreen(r.bottom - r.top))});
        XShapeCombineRectangles(s.display, w, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                ShapeSet, YXBanded);
    }
    gdi::DeleteObject(region);
    XFlush(s.display);
}

void CX11BackEnd::OnFocus(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(s.display, w, &a) && a.map_state == IsViewable;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.refusedFocus = viewable ? nullptr : hwnd;
    }
    if (viewable) XSetInputFocus(s.display, w, RevertToParent, CurrentTime);
    XFlush(s.display);
}

void CX11BackEnd::OnCapture(HWND hwnd) {
    State& s = *m_state;
    if (!s.Live()) return;
    const ::Window w = hwnd != nullptr ? s.XWindowOf(hwnd) : 0;
    if (w != 0)
        XGrabPointer(s.display, w, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(s.display, CurrentTime);
    XFlush(s.display);
}

void CX11BackEnd::OnCursor(Cursor cursor) {
    State& s = *m_state;
    if (!s.Live()) return;
    unsigned shape = XC_left_ptr;
    switch (cursor) {
        case Cursor::Arrow:
            shape = XC_left_ptr;
            break;
        case Cursor::IBeam:
            shape = XC_xterm;
            break;
        case Cursor::Wait:
            shape = XC_watch;
            break;
        case Cursor::Cross:
            shape = XC_crosshair;
            break;
        case Cursor::Hand:
            shape = XC_hand2;
            break;
        case Cursor::SizeNWSE:
            shape = XC_bottom_right_corner;
            break;
        case Cursor::SizeAll:
            shape = XC_fleur;
            break;
        case Cursor::SizeWE:
            shape = XC_sb_h_double_arrow;
            break;
    }
    ::Window w = 0;
    ::Cursor x = 0;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.cursors.find(cursor);
        if (it == s.cursors.end()) it = s.cursors.emplace(cursor, XCreateFontCursor(s.display, shape)).first;
        x = it->second;
        w = s.pointerWindow;
    }
    if (w != 0) XDefineCursor(s.display, w, x);
    XFlush(s.display);
}

void CX11BackEnd::OnTitle(HWND hwnd) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    const std::string title = NameOnDesktop(hwnd);
    XStoreName(s.display, w, title.c_str());
    XChangeProperty(s.display, w, s.netWmName, s.utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(s.display);
}

void CX11BackEnd::OnUrgency(HWND hwnd, bool urgent) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    XWMHints* hints = XGetWMHints(s.display, w);
    XWMHints fresh{};
    XWMHints* use = hints != nullptr ? hints : &fresh;
    if (urgent)
        use->flags |= XUrgencyHint;
    else
        use->flags &= ~XUrgencyHint;
    XSetWMHints(s.display, w, use);
    if (hints != nullptr) XFree(hints);
    XFlush(s.display);
}

// A window manager that speaks the freedesktop window-manager hints is
// asked for the "above" state; without one the state is written on the
// window itself and the window raised.
void CX11BackEnd::OnTopMost(HWND hwnd, bool on) {
    State& s = *m_state;
    const ::Window w = s.XWindowOf(hwnd);
    if (w == 0) return;
    const Atom state = XInternAtom(s.display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(s.display, "_NET_WM_STATE_ABOVE", False);
    if (s.HasWindowManager()) {
        XEvent e = ClientMessageTo(w, state);
        e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
        e.xclient.data.l[1] = static_cast<long>(above);
        e.xclient.data.l[3] = 1;  // a normal program
        XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else if (on) {
        XChangeProperty(s.display, w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        XRaiseWindow(s.display, w);
    } else {
        XDeleteProperty(s.display, w, state);
    }
    XFlush(s.display);
}

bool CX11BackEnd::OnRegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    State& s = *m_state;
    if (!s.Live()) return false;
    const KeySym keysym = KeysymFromVirtualKey(static_cast<int>(virtualKey));
    const KeyCode keycode = keysym != 0 ? XKeysymToKeycode(s.display, keysym) : 0;
    if (keycode == 0) return false;
    const unsigned mods = XModifiers(modifiers);
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        for (const State::HotKey& k : s.hotKeys)
            if ((k.hwnd == hwnd && k.id == id) || (k.keycode == keycode && k.mods == mods)) return false;
    }
    if (!s.GrabKey(keycode, mods)) return false;
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.hotKeys.push_back(State::HotKey{hwnd, id, keycode, mods, modifiers, virtualKey});
    return true;
}

// Asks the event thread for the grab and waits for its answer (a thread
// that is the event thread grabs itself).
bool CX11BackEnd::State::GrabKey(KeyCode keycode, unsigned mods) {
    std::unique_lock<std::mutex> lock(grabLock);
    grab = Grab{keycode, mods, true, false};
    if (std::this_thread::get_id() == events.get_id()) {
        lock.unlock();
        GrabOnEventThread();
        lock.lock();
    } else {
        XEvent e = WakeEvent();
        e.xclient.data.l[4] = kGrabWake;
        XSendEvent(display, wakeWindow, False, NoEventMask, &e);
        XFlush(display);
        // A thread that does not answer (a display going) leaves the key
        // ungrabbed: the request is taken back.
        if (!grabDone.wait_for(lock, std::chrono::seconds(5), [this] { return !grab.pending; })) grab.pending = false;
    }
    return grab.ok;
}

void CX11BackEnd::State::GrabOnEventThread() {
    const std::lock_guard<std::mutex> lock(grabLock);
    if (!grab.pending) return;
    XSync(display, False);
    const int before = g_xErrors;
    for (unsigned variant : kLockVariants)
        XGrabKey(display, grab.keycode, grab.mods | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    grab.ok = g_xErrors == before;
    if (!grab.ok) {  // another program holds the key
        for (unsigned variant : kLockVariants) XUngrabKey(display, grab.keycode, grab.mods | variant, root);
        XFlush(display);
    }
    grab.pending = false;
    grabDone.notify_all();
}

bool CX11BackEnd::OnUnregisterHotKey(HWND hwnd, int id) {
    State& s = *m_state;
    if (!s.Live()) return false;
    const std::lock_guard<std::mutex> lock(s.mutex);
    for (auto k = s.hotKeys.begin(); k != s.hotKeys.end(); ++k) {
        if (k->hwnd == hwnd && k->id == id) {
            for (unsigned variant : kLockVariants) XUngrabKey(s.display, k->keycode, k->mods | variant, s.root);
            XFlush(s.display);
            s.hotKeys.erase(k);
            return true;
        }
    }
    return false;
}

bool CX11BackEnd::OnSendKey(int virtualKey, bool down) {
    State& s = *m_state;
    if (!s.Live() || !s.xtest) return false;
    const KeySym keysym = KeysymFromVirtualKey(virtualKey);
    const KeyCode keycode = keysym != 0 ? XKeysymToKeycode(s.display, keysym) : 0;
    if (keycode == 0) return false;
    XTestFakeKeyEvent(s.display, keycode, down ? True : False, CurrentTime);
    XFlush(s.display);
    return true;
}

// The server counts the suspensions of each client; they end with it.
bool CX11BackEnd::OnSuspendScreenSaver(bool suspend) {
    State& s = *m_state;
    if (!s.Live() || !s.saver) return false;
    XScreenSaverSuspend(s.display, suspend ? True : False);
    XFlush(s.display);
    return true;
}

// The keyboard's bell takes the tone's pitch and length for this one ring;
// the user's own bell settings come back right after it.
bool CX11BackEnd::OnBeep(DWORD frequency, DWORD milliseconds) {
    State& s = *m_state;
    if (!s.Live()) return false;
    XKeyboardState before;
    XGetKeyboardControl(s.display, &before);
    XKeyboardControl tone;
    tone.bell_pitch = static_cast<int>(std::min<DWORD>(frequency, 32767));
    tone.bell_duration = static_cast<int>(std::min<DWORD>(milliseconds, 32767));
    XChangeKeyboardControl(s.display, KBBellPitch | KBBellDuration, &tone);
    XBell(s.display, 0);
    XKeyboardControl restore;
    restore.bell_pitch = static_cast<int>(before.bell_pitch);
    restore.bell_duration = static_cast<int>(before.bell_duration);
    XChangeKeyboardControl(s.display, KBBellPitch | KBBellDuration, &restore);
    XFlush(s.display);
    return true;
}

int CX11BackEnd::OnBitsPerPixel() {
    State& s = *m_state;
    return s.display != nullptr ? DefaultDepth(s.display, s.screen) : 0;
}

DWORD CX11BackEnd::OnIdleMilliseconds() {
    State& s = *m_state;
    if (!s.Live() || !s.saver) return 0;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return 0;
    DWORD idle = 0;
    if (XScreenSaverQueryInfo(s.display, s.root, info)) idle = static_cast<DWORD>(info->idle);
    XFree(info);
    return idle;
}

int CX11BackEnd::OnKeyboardRepeatDelay() {
    State& s = *m_state;
    if (!s.Live()) return -1;
    unsigned int delay = 0, interval = 0;
    if (!XkbGetAutoRepeatRate(s.display, XkbUseCoreKbd, &delay, &interval)) return -1;
    return static_cast<int>(delay);
}

bool CX11BackEnd::OnWindowAtPoint(POINT screen, HWND* window) {
    State& s = *m_state;
    if (!s.Live() || window == nullptr) return false;
    // From the screen down through the windows there, the topmost at each
    // level (a manager's frame first): the first of ours is the program's
    // window at the point; none of ours on the way is another program's.
    ::Window from = s.root, child = 0;
    int x = s.ToScreen(screen.x), y = s.ToScreen(screen.y);
    *window = nullptr;
    while (XTranslateCoordinates(s.display, from, from, x, y, &x, &y, &child) && child != 0) {
        int cx = 0, cy = 0;
        ::Window ignored = 0;
        if (!XTranslateCoordinates(s.display, from, child, x, y, &cx, &cy, &ignored)) break;
        if (const HWND ours = s.HandleOf(child)) {
            *window = ours;
            break;
        }
        from = child, x = cx, y = cy;
    }
    return true;
}

bool CX11BackEnd::OnMonitors(std::vector<Monitor>* monitors) {
    State& s = *m_state;
    if (!s.Live()) return false;
    const RECT screen{0, 0, s.FromScreen(DisplayWidth(s.display, s.screen)),
                      s.FromScreen(DisplayHeight(s.display, s.screen))};
    // The desktop's work area (without panels), as the window manager
    // publishes it; each monitor's is its part of it.
    RECT desktop = screen;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(s.display, s.root, s.netWorkarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 32 && count >= 4) {
            const long* v = reinterpret_cast<const long*>(data);
            desktop = s.FromScreen(RECT{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                                        static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])});
        }
        XFree(data);
    }
    monitors->clear();
    int n = 0;
    XRRMonitorInfo* info = s.randr ? XRRGetMonitors(s.display, s.root, True, &n) : nullptr;
    for (int i = 0; i < n; ++i)
        monitors->push_back(
            Monitor{s.FromScreen(RECT{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height}),
                    RECT{}, info[i].primary != 0});
    if (info != nullptr) XRRFreeMonitors(info);
    if (monitors->empty()) monitors->push_back(Monitor{screen, screen, true});
    for (Monitor& m : *monitors) {
        m.work = RECT{std::max(m.area.left, desktop.left), std::max(m.area.top, desktop.top),
                      std::min(m.area.right, desktop.right), std::min(m.area.bottom, desktop.bottom)};
        if (m.work.right <= m.work.left || m.work.bottom <= m.work.top) m.work = m.area;  // panels elsewhere only
    }
    return true;
}

bool CX11BackEnd::OnSetClipboard(const std::string& text) {
    State& s = *m_state;
    if (!s.Live()) return false;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.clipboardText = text;
        s.ownsClipboard = true;
    }
    XSetSelectionOwner(s.display, s.clipboardAtom, s.wakeWindow, CurrentTime);
    XSync(s.display, False);
    return XGetSelectionOwner(s.display, s.clipboardAtom) == s.wakeWindow;
}

bool CX11BackEnd::OnGetClipboard(std::string* text, bool* handled) {
    State& s = *m_state;
    *handled = s.display != nullptr;
    if (!s.Live()) return false;
    // The server knows who owns it now (our own flag may not yet have heard).
    const ::Window owner = XGetSelectionOwner(s.display, s.clipboardAtom);
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (owner == s.wakeWindow && s.ownsClipboard) {
            *text = s.clipboardText;
            return true;
        }
        s.answerReady = false;
    }
    if (owner == None) return false;
    if (!s.AwaitClipboardAnswer(owner)) return false;
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.answerOk) return false;
    *text = s.answer;
    return true;
}

// Asks the owner for the text and waits for its answer. An owner may give
// up the clipboard, or quit, without answering (a program that serves one
// paste and ends): the owner is looked at again now and then, and the
// text asked of the one that took the clipboard over; with none, nothing.
// A generous bound for an owner that stays and never answers.
bool CX11BackEnd::State::AwaitClipboardAnswer(::Window owner) {
    constexpr auto kOwnerCheck = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    XConvertSelection(display, clipboardAtom, utf8, transfer, wakeWindow, CurrentTime);
    XFlush(display);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (clipboardAnswered.wait_for(lock, kOwnerCheck, [this] { return answerReady; })) return true;
        }
        const ::Window now = XGetSelectionOwner(display, clipboardAtom);
        if (now == owner) continue;
        if (now == None || now == wakeWindow) return false;
        owner = now;
        XConvertSelection(display, clipboardAtom, utf8, transfer, wakeWindow, CurrentTime);
        XFlush(display);
    }
    return false;
}

bool CX11BackEnd::OnTrayIcon(int operation, HWND owner, UINT id, UINT callbackMessage, HBITMAP icon,
                             const std::string& tip) {
    State& s = *m_state;
    if (!s.Live()) return false;
    ::Window existing = 0;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        for (auto& [w, t] : s.trayIcons)
            if (t.owner == owner && t.id == id) existing = w;
    }
    std::shared_ptr<gdi::Bitmap> picture;
    if (icon != nullptr) picture.reset(gdi::CopyBitmap(icon), [](gdi::Bitmap* b) { gdi::DeleteObject(b); });
    if (operation == 2 || operation == 1) {
        if (existing == 0) return false;
        if (operation == 2) {
            {
                const std::lock_guard<std::mutex> lock(s.mutex);
                s.trayIcons.erase(existing);
            }
            XDestroyWindow(s.display, existing);
        } else {
            {
                const std::lock_guard<std::mutex> lock(s.mutex);
                if (picture) s.trayIcons[existing].picture = picture;
                s.trayIcons[existing].tip = tip;
            }
            XStoreName(s.display, existing, tip.c_str());
            XClearArea(s.display, existing, 0, 0, 0, 0, True);  // repaints through Expose
        }
        XFlush(s.display);
        return true;
    }
    if (existing != 0 || !picture) return false;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(s.screen);
    const ::Window manager = XGetSelectionOwner(s.display, XInternAtom(s.display, selection.c_str(), False));
    if (manager == None) return false;
    const TTrayArea area = s.TrayAreaOf(manager);
    const int side = TrayIconSide(area, s.scale);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
    // The area shows through where the picture is transparent.
    attributes.background_pixmap = ParentRelative;
    const ::Window w =
        XCreateWindow(s.display, s.root, 0, 0, static_cast<unsigned>(side), static_cast<unsigned>(side), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    s.AskTrayIconSide(w, side);
    XStoreName(s.display, w, tip.c_str());
    const long info[2] = {0, 1};  // XEmbed version 0, mapped
    XChangeProperty(s.display, w, s.xembedInfo, s.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.trayIcons[w] = State::TrayIcon{owner, id, callbackMessage, picture, tip, side, area.vertical};
    }
    XEvent dock = ClientMessageTo(manager, s.trayOpcode);
    dock.xclient.data.l[0] = CurrentTime;
    dock.xclient.data.l[1] = 0;  // request dock
    dock.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(s.display, manager, False, NoEventMask, &dock);
    XSync(s.display, False);
    return true;
}

namespace {

// A window's rectangle on the screen; false when it is gone.
bool ScreenRect(::Display* display, ::Window root, ::Window w, RECT* rect, bool* viewable) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, w, &attributes) == 0) return false;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) return false;
    *rect = RECT{x, y, x + attributes.width, y + attributes.height};
    if (viewable != nullptr) *viewable = attributes.map_state == IsViewable;
    return true;
}

}  // namespace

bool CX11BackEnd::OnTrayIconRect(HWND owner, RECT* rect, bool* hidden) {
    State& s = *m_state;
    if (!s.Live()) return false;
    ::Window icon = 0;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& [w, t] : s.trayIcons) {
            if (t.owner == owner) {
                icon = w;
                break;
            }
        }
    }
    bool viewable = false;
    if (icon == 0 || !ScreenRect(s.display, s.root, icon, rect, &viewable)) return false;
    *rect = s.FromScreen(*rect);
    *hidden = !viewable;
    return true;
}

bool CX11BackEnd::OnNotificationAreaRect(RECT* rect) {
    State& s = *m_state;
    if (!s.Live()) return false;
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(s.screen);
    const ::Window manager = XGetSelectionOwner(s.display, XInternAtom(s.display, selection.c_str(), False));
    if (manager == None || !ScreenRect(s.display, s.root, manager, rect, nullptr)) return false;
    *rect = s.FromScreen(*rect);
    return true;
}

// The icons of the notification area that went are orphans now: they are
// taken down, and every window hears "TaskbarCreated" to add its icon anew.
void CX11BackEnd::State::OnNewNotificationArea() {
    std::vector<::Window> orphans;
    std::vector<HWND> targets;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [w, icon] : trayIcons) orphans.push_back(w);
        trayIcons.clear();
        for (const auto& [hwnd, w] : windows) targets.push_back(hwnd);
    }
    if (tipIcon != 0) HideTip();
    trayPressWindow = 0;
    for (::Window w : orphans) XDestroyWindow(display, w);
    XFlush(display);
    static const UINT taskbarCreated = RegisterWindowMessage("TaskbarCreated");
    for (HWND hwnd : targets) PostMessage(hwnd, taskbarCreated, 0, 0);
}

// What the notification area says of itself: the icon size it wants, the
// way its icons run, and its window's size when that is on the screen.
TTrayArea CX11BackEnd::State::TrayAreaOf(::Window manager) {
    TTrayArea area;
    const auto cardinal = [&](Atom property, int* value) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, manager, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 32 && count == 1)
            *value = static_cast<int>(*reinterpret_cast<long*>(data));
        if (data != nullptr) XFree(data);
    };
    cardinal(trayIconSize, &area.iconSize);
    int orientation = 0;
    cardinal(trayOrientation, &orientation);
    area.vertical = orientation == 1;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, manager, &attributes) != 0 && attributes.map_state == IsViewable) {
        area.width = attributes.width;
        area.height = attributes.height;
    }
    return area;
}

// The size hints by which an embedding notification area sizes the icon.
void CX11BackEnd::State::AskTrayIconSide(::Window w, int side) {
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.min_height = side;
    hints.base_width = hints.base_height = side;
    XSetWMNormalHints(display, w, &hints);
}

// The area gave the icon a size: one thinner than the area's breadth asks
// again for the square. True when `e` was an icon's.
bool CX11BackEnd::State::TrayIconConfigured(const XConfigureEvent& e) {
    int side = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = trayIcons.find(e.window);
        if (it == trayIcons.end()) return false;
        const int given = TrayIconSideGiven(it->second.vertical, e.width, e.height);
        if (given != it->second.side) side = it->second.side = given;
    }
    if (side != 0) AskTrayIconSide(e.window, side);
    PaintTrayIcon(e.window);
    return true;
}

void CX11BackEnd::State::PaintTrayIcon(::Window w) {
    std::shared_ptr<gdi::Bitmap> picture;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = trayIcons.find(w);
        if (it == trayIcons.end()) return;
        picture = it->second.picture;
    }
    XWindowAttributes a;
    if (!picture || !XGetWindowAttributes(display, w, &a) || a.width <= 0 || a.height <= 0 || a.map_state != IsViewable)
        return;
    gdi::BITMAP info;
    gdi::GetBitmapInfo(picture.get(), &info);
    // The picture at a whole factor in the middle, over what the area shows
    // behind the icon.
    XClearWindow(display, w);
    XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return;
    const TTrayPicturePlace place = PlaceTrayPicture(std::max(info.bmWidth, info.bmHeight), a.width, a.height);
    for (int y = 0; y < info.bmHeight * place.factor; ++y) {
        for (int x = 0; x < info.bmWidth * place.factor; ++x) {
            const int tx = place.left + x, ty = place.top + y;
            if (tx < 0 || ty < 0 || tx >= a.width || ty >= a.height) continue;
            const uint32_t source = gdi::GetBitmapPixel(picture.get(), x / place.factor, y / place.factor);
            const uint32_t alpha = source >> 24;
            if (alpha == 0) continue;
            const unsigned long behind = XGetPixel(image, tx, ty);
            unsigned long mixed = 0;
            for (int shift : {0, 8, 16}) {
                const uint32_t s = (source >> shift) & 0xFF, b = (behind >> shift) & 0xFF;
                mixed |= static_cast<unsigned long>((s * alpha + b * (255 - alpha) + 127) / 255) << shift;
            }
            XPutPixel(image, tx, ty, mixed);
        }
    }
    GC gc = XCreateGC(display, w, 0, nullptr);
    XPutImage(display, w, gc, image, 0, 0, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XFlush(display);
    if (w == tipIcon) ShowTip(w, tipX, tipY);  // its text may have changed
}

void CX11BackEnd::State::PutBitmap(::Window w, gdi::HBITMAP bitmap, int width, int height, int alpha) {
    int stride = 0;
    const uint32_t* pixels = gdi::BeginPixelAccess(bitmap, &stride);
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    char* copy = static_cast<char*>(std::malloc(bytes));  // freed by XDestroyImage
    if (copy == nullptr) return;
    for (int y = 0; y < height; ++y) {
        const uint32_t* from = pixels + static_cast<size_t>(y) * stride;
        uint32_t* to = reinterpret_cast<uint32_t*>(copy) + static_cast<size_t>(y) * width;
        if (alpha < 0) {
            std::memcpy(to, from, static_cast<size_t>(width) * 4);
            continue;
        }
        const auto a = static_cast<uint32_t>(alpha);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = from[x];
            const auto scale = [a](uint32_t channel) { return (channel * a + 127) / 255; };
            to[x] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
        }
    }
    Visual* visual = alpha < 0 ? DefaultVisual(display, screen) : argbVisual;
    XImage* image = XCreateImage(display, visual, alpha < 0 ? 24 : 32, ZPixmap, 0, copy, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, width * 4);
    if (image == nullptr) {
        std::free(copy);
        return;
    }
    GC gc = XCreateGC(display, w, 0, nullptr);
    XPutImage(display, w, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XFlush(display);
}

void CX11BackEnd::State::ShowTip(::Window icon, int rootX, int rootY) {
    std::string tip;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = trayIcons.find(icon);
        if (it == trayIcons.end()) return;
        tip = it->second.tip;
    }
    if (tip.empty()) {
        HideTip();
        return;
    }
    // The text on the tool-tip colours, framed.
    gdi::BitmapPtr measure(gdi::CreateBitmap(1, 1));
    gdi::CDC probe;
    probe.AttachToBitmap(measure.get());
    const gdi::CSize extent = probe.GetTextExtent(tip);
    const int width = std::min(extent.cx + 8, 800);
    const int height = std::min(extent.cy + 6, 200);
    tipPicture.reset(gdi::CreateScaledBitmap(width, height, scale));
    {
        gdi::CDC dc;
        dc.AttachToBitmap(tipPicture.get());
        dc.FillSolidRect(0, 0, width, height, gdi::RGB(0, 0, 0));
        dc.FillSolidRect(1, 1, width - 2, height - 2, gdi::RGB(255, 255, 225));
        dc.SetBkMode(gdi::TRANSPARENT);
        dc.SetTextColor(gdi::RGB(0, 0, 0));
        RECT text{4, 3, width - 4, height - 3};
        dc.DrawText(tip, &text, gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
    }
    // Below the pointer, kept on the screen (in the screen's pixels).
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    const int tipWidth = ToScreen(width), tipHeight = ToScreen(height);
    int x = std::max(0, std::min(rootX, screenWidth - tipWidth));
    int y = rootY + ToScreen(20);
    if (y + tipHeight > screenHeight) y = std::max(0, rootY - ToScreen(4) - tipHeight);
    if (tipWindow == 0) {
        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof attributes);
        attributes.override_redirect = True;
        attributes.event_mask = ExposureMask;
        tipWindow =
            XCreateWindow(display, root, x, y, static_cast<unsigned>(tipWidth), static_cast<unsigned>(tipHeight), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XClassHint hint;
        char name[] = "talmo-tooltip";
        char kind[] = "Talmo";
        hint.res_name = name;
        hint.res_class = kind;
        XSetClassHint(display, tipWindow, &hint);
    } else {
        XMoveResizeWindow(display, tipWindow, x, y, static_cast<unsigned>(tipWidth), static_cast<unsigned>(tipHeight));
    }
    XStoreName(display, tipWindow, tip.c_str());
    tipIcon = icon;
    tipX = rootX;
    tipY = rootY;
    XMapRaised(display, tipWindow);
    PutBitmap(tipWindow, tipPicture.get(), tipWidth, tipHeight);
}

void CX11BackEnd::State::HideTip() {
    if (tipWindow != 0) XUnmapWindow(display, tipWindow);
    tipIcon = 0;
    XFlush(display);
}

size_t CX11BackEnd::State::IncrChunk() const {
    // What one request may carry (in 4-byte units), less the request's own fields.
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    const size_t limit = units > 64 ? static_cast<size_t>(units) * 4 - 256 : 1024;
    return std::min<size_t>(limit, 256 * 1024);
}

void CX11BackEnd::State::SendNextPart(::Window requestor, Atom property) {
    for (auto it = outgoing.begin(); it != outgoing.end(); ++it) {
        if (it->requestor != requestor || it->property != property) continue;
        // The requestor took the last part: the next one, or an empty one to end.
        const size_t n = std::min(IncrChunk(), it->text.size() - it->offset);
        XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->text.data() + it->offset), static_cast<int>(n));
        it->offset += n;
        if (n == 0) {
            XSelectInput(display, requestor, NoEventMask);
            outgoing.erase(it);
        }
        XFlush(display);
        return;
    }
}

void CX11BackEnd::State::ReceivePart() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, wakeWindow, transfer, 0, 0x1000000, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
        incoming = false;
        Answer(false, {});
        return;
    }
    const bool text = data != nullptr && format == 8 && (type == utf8 || type == XA_STRING);
    if (count == 0) {  // the empty part ends the transfer
        incoming = false;
        Answer(true, std::move(incomingText));
        incomingText.clear();
    } else if (!text || incomingText.size() + count > kMaxClipboardText) {
        incoming = false;
        incomingText.clear();
        Answer(false, {});
    } else {
        incomingText.append(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
}

void CX11BackEnd::State::Answer(bool ok, std::string text) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answer = std::move(text);
        answerOk = ok;
        answerReady = true;
    }
    clipboardAnswered.notify_all();
}

void CX11BackEnd::State::Run() {
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == ClientMessage && e.xclient.message_type == wake) {
            if (!IsOwnWake(e)) continue;  // another client's: it ends nothing
            if (e.xclient.data.l[4] == kRetireWake) {
                const std::lock_guard<std::mutex> lock(mutex);
                for (XIC ic : retiredContexts) XDestroyIC(ic);
                retiredContexts.clear();
                continue;
            }
            if (e.xclient.data.l[4] == kCaretWake) {
                const std::lock_guard<std::mutex> lock(mutex);
                for (const auto& [top, told] : compositionPoints) TellCompositionPoint(top, told.focus);
                continue;
            }
            if (e.xclient.data.l[4] != kGrabWake) return;
            GrabOnEventThread();
            continue;
        }
        // The input method sees every event first; what it takes (keys of
        // a compose sequence, its own traffic) goes no further, but a key
        // still counts as down or up.
        bool filtered = false;
        const ::Window filterFor = (e.type == KeyPress || e.type == KeyRelease) ? KeyFilterWindow(e.xkey) : None;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            filtered = XFilterEvent(&e, filterFor) == True;
        }
        if (e.type == KeyPress || e.type == KeyRelease)
            Key(e.xkey, e.type == KeyPress, filtered);
        else if (!filtered)
            Handle(e);
    }
}

void CX11BackEnd::State::Mouse(HWND hwnd, UINT message, WPARAM extra, unsigned state, int x, int y, int rootX,
                               int rootY, Time time) {
    x = FromScreen(x), y = FromScreen(y), rootX = FromScreen(rootX), rootY = FromScreen(rootY);
    SetInputCursorPos(POINT{rootX, rootY});
    HWND target = hwnd;
    POINT p{x, y};
    if (const HWND capture = GetCapture()) {
        target = capture;
        p = POINT{rootX, rootY};
        ScreenToClient(capture, &p);
    }
    if (target == nullptr) return;
    message = TranslateButtonDown(target, message, POINT{rootX, rootY}, static_cast<DWORD>(time));
    PostInputMessage(target, message, MouseKeys(state) | extra, MakeLParam(p.x, p.y));
}

namespace {

// The character of a key symbol when no input method is there: control
// characters as the key gives them, else the symbol's own code point.
char32_t CharacterOfKeysym(KeySym keysym, const char* text, int length) {
    if (length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F))
        return static_cast<unsigned char>(text[0]);
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
    if ((keysym & 0xFF000000) == 0x01000000) return static_cast<char32_t>(keysym & 0x00FFFFFF);
    return 0;
}

}  // namespace

XIC CX11BackEnd::State::InputContextOf(::Window w) {
    // Called with `mutex` held; `w` is a top-level X window of ours.
    auto it = inputContexts.find(w);
    if (it != inputContexts.end()) return it->second;
    if (im == nullptr) return nullptr;
    XIC ic = nullptr;
    if (imStyle != 0) {
        XPoint spot{0, 0};
        XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, imFontSet, nullptr);
        ic = XCreateIC(im, XNInputStyle, imStyle, XNClientWindow, w, XNFocusWindow, w, XNPreeditAttributes, preedit,
                       nullptr);
        XFree(preedit);
        if (ic != nullptr) compositionPoints[w] = CompositionPoint{w, POINT{0, 0}};
    }
    if (ic == nullptr && imPlainStyle != 0)
        ic = XCreateIC(im, XNInputStyle, imPlainStyle, XNClientWindow, w, XNFocusWindow, w, nullptr);
    if (ic == nullptr) return nullptr;
    inputContexts.emplace(w, ic);
    return ic;
}

void CX11BackEnd::OnCompositionPoint(HWND hwnd, POINT at) {
    State& s = *m_state;
    if (!s.Live()) return;
    const ::Window w = s.XWindowOf(hwnd);
    const ::Window top = w != 0 ? s.XWindowOf(GetAncestorRoot(hwnd)) : 0;
    if (top == 0) return;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        auto old = s.carets.find(w);
        const bool moved = old == s.carets.end() || old->second.x != at.x || old->second.y != at.y;
        ::Window& drawer = s.caretWindows[top];
        if (!moved && drawer == w) return;
        s.carets[w] = at;
        drawer = w;
        if (!s.compositionPoints.contains(top)) return;
    }
    XEvent e = s.WakeEvent();
    e.xclient.data.l[4] = State::kCaretWake;
    XSendEvent(s.display, s.wakeWindow, False, NoEventMask, &e);
    XFlush(s.display);
}

bool CX11BackEnd::State::CaretSpot(::Window top, ::Window w, XPoint* spot) {
    // Called on the event thread with `mutex` held.
    auto drawer = caretWindows.find(top);
    const ::Window from = drawer != caretWindows.end() ? drawer->second : w;
    auto caret = carets.find(from);
    if (caret == carets.end()) return false;
    int x = std::clamp<int32_t>(ToScreen(caret->second.x), SHRT_MIN, SHRT_MAX);
    int y = std::clamp<int32_t>(ToScreen(caret->second.y), SHRT_MIN, SHRT_MAX);
    ::Window child = 0;
    if (from != w && !XTranslateCoordinates(display, from, w, x, y, &x, &y, &child)) return false;
    *spot = XPoint{static_cast<short>(std::clamp(x, SHRT_MIN, SHRT_MAX)),
                   static_cast<short>(std::clamp(y, SHRT_MIN, SHRT_MAX))};
    return true;
}

void CX11BackEnd::State::TellCompositionPoint(::Window top, ::Window w) {
    // Called on the event thread with `mutex` held. Only a context at the
    // caret takes the point, and only for the window it composes for (the
    // point is in that window's coordinates): the caret of the field that
    // drew one last, moved into that window when the keyboard is on the
    // window round the field.
    auto ic = inputContexts.find(top);
    auto told = compositionPoints.find(top);
    if (ic == inputContexts.end() || told == compositionPoints.end() || told->second.focus != w) return;
    XPoint spot{};
    if (!CaretSpot(top, w, &spot)) return;
    if (told->second.at.x == spot.x && told->second.at.y == spot.y) return;
    told->second.at = POINT{spot.x, spot.y};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(ic->second, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    XFlush(display);
}

void CX11BackEnd::State::FocusInputContext(::Window w, bool in) {
    const HWND hwnd = HandleOf(w);
    const ::Window top = hwnd != nullptr ? XWindowOf(GetAncestorRoot(hwnd)) : 0;
    if (top == 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    XIC ic = InputContextOf(top);
    if (ic == nullptr) return;
    if (in) {
        composingFor[top] = w;
        XSetICValues(ic, XNFocusWindow, w, nullptr);
        if (auto told = compositionPoints.find(top); told != compositionPoints.end()) {
            told->second = CompositionPoint{w, POINT{-1, -1}};
            TellCompositionPoint(top, w);
        }
        XSetICFocus(ic);
    } else {
        composingFor.erase(top);
        XUnsetICFocus(ic);
    }
}

// The X server gives a key to the window under the pointer when that lies
// inside the window that has the keyboard; the input method takes the keys
// of the window it composes for, so a key inside that one is filtered as
// its own. None: the key's own window.
::Window CX11BackEnd::State::KeyFilterWindow(const XKeyEvent& e) {
    HWND at = HandleOf(e.window);
    if (at == nullptr) return None;
    const ::Window top = XWindowOf(GetAncestorRoot(at));
    ::Window composing = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = composingFor.find(top);
        if (it == composingFor.end()) return None;
        composing = it->second;
    }
    for (; at != nullptr; at = (GetWindowStyle(at) & WS_CHILD) ? GetParent(at) : nullptr)
        if (XWindowOf(at) == composing) return composing;
    return None;
}

void CX11BackEnd::State::Activate(const XFocusChangeEvent& e, bool in) {
    // Only the keyboard moving onto or off a top-level window itself, from
    // or to another window (not between its own children, not grabs).
    if (e.mode != NotifyNormal && e.mode != NotifyWhileGrabbed) return;
    if (e.detail != NotifyNonlinear && e.detail != NotifyAncestor && e.detail != NotifyNonlinearVirtual) return;
    const HWND hwnd = HandleOf(e.window);
    if (hwnd == nullptr || (GetWindowStyle(hwnd) & WS_CHILD)) return;
    // The event may be old news (our own SetFocus moves the X focus too,
    // and it may have moved again since): what counts is where the X focus
    // is now.
    ::Window now = 0;
    int revert = 0;
    XGetInputFocus(display, &now, &revert);
    const HWND nowHandle = HandleOf(now);
    const bool there = nowHandle != nullptr && GetAncestorRoot(nowHandle) == hwnd;
    if (in != there) return;
    const HWND focus = GetFocus();
    // Our own SetFocus moving the X focus into the window is no news.
    if (in && focus != nullptr && GetAncestorRoot(focus) == hwnd) return;
    PostMessage(hwnd, WM_ACTIVATE, in ? WA_ACTIVE : WA_INACTIVE, 0);
}

void CX11BackEnd::State::Key(XKeyEvent& e, bool down, bool filtered) {
    const KeySym plain = e.keycode != 0 ? XkbKeycodeToKeysym(display, static_cast<KeyCode>(e.keycode), 0, 0) : 0;
    const int vk = VirtualKeyFromKeysym(plain);
    if (e.window == root) {
        // A grabbed hot key.
        if (!down) return;
        const unsigned mods = e.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        std::vector<std::pair<HWND, HotKey>> hits;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (const HotKey& k : hotKeys)
                if (k.keycode == e.keycode && k.mods == mods) hits.emplace_back(k.hwnd, k);
        }
        for (auto& [hwnd, k] : hits)
            PostMessage(hwnd, WM_HOTKEY, static_cast<WPARAM>(k.id),
                        MakeLParam(static_cast<int>(k.modifiers), static_cast<int>(k.vk)));
        return;
    }
    if (vk != 0) {
        SetInputKeyState(vk, down);
        if (const int generic = GenericKey(vk)) SetInputKeyState(generic, down);
    }
    if (filtered) return;
    const HWND window = HandleOf(e.window);
    // The focused window, when it is in the window that the X server gave
    // the keys to (the window manager may have moved them to another).
    HWND target = GetFocus();
    if (target == nullptr || (window != nullptr && GetAncestorRoot(target) != GetAncestorRoot(window))) target = window;
    if (target == nullptr) return;
    const bool alt = (e.state & Mod1Mask) != 0 || vk == VK_LMENU || vk == VK_RMENU;
    const int scan = static_cast<int>(e.keycode) - 8;
    LPARAM lParam = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    // Keys without a virtual key (letters of other scripts, text an input
    // method committed) come as characters only.
    if (vk != 0) {
        const int generic = GenericKey(vk);
        const WPARAM key = static_cast<WPARAM>(generic != 0 ? generic : vk);
        PostKeyboardMessage(target, down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), key,
                            lParam);
    }
    if (!down || alt) return;
    std::vector<char32_t> characters;
    const ::Window top = window != nullptr ? XWindowOf(GetAncestorRoot(window)) : 0;
    if (!LookUpCharacters(e, top, &characters)) return;
    // One WM_CHAR per code point.
    for (const char32_t c : characters) PostKeyboardMessage(target, WM_CHAR, static_cast<WPARAM>(c), lParam);
}

bool CX11BackEnd::State::LookUpCharacters(XKeyEvent& e, ::Window top, std::vector<char32_t>* characters) {
    std::string text(64, '\0');
    KeySym keysym = 0;
    Status status = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        XIC ic = top != 0 ? InputContextOf(top) : nullptr;
        if (ic != nullptr) {
            int length = Xutf8LookupString(ic, &e, text.data(), static_cast<int>(text.size()), &keysym, &status);
            if (status == XBufferOverflow) {
                // The input method says how much it has; more than a key
                // press can sensibly commit is refused whole.
                if (length <= 0 || length > kMaxCommittedText) return false;
                text.assign(static_cast<size_t>(length), '\0');
                length = Xutf8LookupString(ic, &e, text.data(), length, &keysym, &status);
            }
            if (status != XLookupChars && status != XLookupBoth) return false;
            if (length < 0 || static_cast<size_t>(length) > text.size()) return false;
            DecodeText(std::string_view(text.data(), static_cast<size_t>(length)), characters);
            return !characters->empty();
        }
    }
    // No input method: the key's own symbol.
    const int length = XLookupString(&e, text.data(), static_cast<int>(text.size()) - 1, &keysym, nullptr);
    const char32_t c = CharacterOfKeysym(keysym, text.data(), length);
    if (c == 0) return false;
    characters->push_back(c);
    return true;
}

void CX11BackEnd::State::Handle(XEvent& e) {
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) {
                if (const HWND hwnd = HandleOf(e.xexpose.window))
                    InvalidateRect(hwnd, nullptr, 0);
                else if (gdi::BITMAP tip; e.xexpose.window == tipWindow && gdi::GetBitmapInfo(tipPicture.get(), &tip))
                    PutBitmap(tipWindow, tipPicture.get(), tip.bmWidth, tip.bmHeight);
                else
                    PaintTrayIcon(e.xexpose.window);
            }
            break;
        case ButtonPress:
        case ButtonRelease: {
            {
                // A click on a notification-area icon goes to its owner.
                std::unique_lock<std::mutex> lock(mutex);
                auto it = trayIcons.find(e.xbutton.window);
                if (it != trayIcons.end()) {
                    const TrayIcon icon = it->second;
                    lock.unlock();
                    HideTip();
                    const bool down = e.type == ButtonPress;
                    UINT mouse = e.xbutton.button == Button1   ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                                 : e.xbutton.button == Button3 ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                 : e.xbutton.button == Button2 ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                                               : 0;
                    if (mouse == WM_LBUTTONDOWN) {
                        const bool again = trayPressWindow == e.xbutton.window &&
                                           e.xbutton.time - trayPressTime <= GetDoubleClickTime();
                        trayPressWindow = again ? 0 : e.xbutton.window;
                        trayPressTime = e.xbutton.time;
                        if (again) mouse = WM_LBUTTONDBLCLK;
                    }
                    SetInputCursorPos(POINT{FromScreen(e.xbutton.x_root), FromScreen(e.xbutton.y_root)});
                    if (mouse != 0) PostMessage(icon.owner, icon.callback, icon.id, static_cast<LPARAM>(mouse));
                    break;
                }
            }
            const HWND hwnd = HandleOf(e.xbutton.window);
            const bool down = e.type == ButtonPress;
            const XButtonEvent& b = e.xbutton;
            UINT message = 0;
            WPARAM extra = 0;
            switch (b.button) {
                case Button1:
                    message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                    SetInputKeyState(VK_LBUTTON, down);
                    break;
                case Button2:
                    message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                    SetInputKeyState(VK_MBUTTON, down);
                    break;
                case Button3:
                    message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                    SetInputKeyState(VK_RBUTTON, down);
                    break;
                case Button4:
                case Button5:
                    if (!down) return;
                    message = WM_MOUSEWHEEL;
                    extra = static_cast<WPARAM>(static_cast<uint16_t>(b.button == Button4 ? 120 : -120)) << 16;
                    break;
                default:
                    return;
            }
            // The state holds the buttons before this event; Windows reports them after it.
            unsigned state = b.state;
            const unsigned mask = b.button == Button1   ? Button1Mask
                                  : b.button == Button2 ? Button2Mask
                                  : b.button == Button3 ? Button3Mask
                                                        : 0;
            state = down ? (state | mask) : (state & ~mask);
            Mouse(hwnd, message, extra, state, b.x, b.y, b.x_root, b.y_root, b.time);
            break;
        }
        case MotionNotify:
            Mouse(HandleOf(e.xmotion.window), WM_MOUSEMOVE, 0, e.xmotion.state, e.xmotion.x, e.xmotion.y,
                  e.xmotion.x_root, e.xmotion.y_root, e.xmotion.time);
            break;
        case EnterNotify: {
            bool trayIcon = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                pointerWindow = e.xcrossing.window;
                trayIcon = trayIcons.count(e.xcrossing.window) != 0;
            }
            if (trayIcon) ShowTip(e.xcrossing.window, e.xcrossing.x_root, e.xcrossing.y_root);
            // Crossings made by grabs (capture) are not the pointer moving.
            if (e.xcrossing.mode == NotifyNormal) {
                SetInputCursorPos(POINT{FromScreen(e.xcrossing.x_root), FromScreen(e.xcrossing.y_root)});
                SetInputPointerWindow(HandleOf(e.xcrossing.window));
            }
            break;
        }
        case LeaveNotify:
            if (e.xcrossing.window == tipIcon) HideTip();
            // Into a child too: the parent is no longer under the pointer.
            // The pointer's place where it went: no motion of ours follows
            // when it leaves for another program's window.
            if (e.xcrossing.mode == NotifyNormal) {
                SetInputCursorPos(POINT{FromScreen(e.xcrossing.x_root), FromScreen(e.xcrossing.y_root)});
                ClearInputPointerWindow(HandleOf(e.xcrossing.window));
            }
            break;
        case MappingNotify:
            // Another program changed the keyboard map (xdotool, xmodmap).
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case FocusIn:
        case FocusOut:
            // The input method composes for the X window that has the keyboard.
            if (HoldsTheKeyboard(e.xfocus)) FocusInputContext(e.xfocus.window, e.type == FocusIn);
            Activate(e.xfocus, e.type == FocusIn);
            break;
        case SelectionClear:
            if (e.xselectionclear.selection == clipboardAtom) {
                const std::lock_guard<std::mutex> lock(mutex);
                ownsClipboard = false;
            }
            break;
        case SelectionRequest: {
            // Another program asks for our text.
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply;
            std::memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            std::string text;
            bool owns = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                owns = ownsClipboard;
                text = clipboardText;
            }
            const Atom property = r.property != None ? r.property : r.target;
            if (owns && r.selection == clipboardAtom) {
                if (r.target == targets) {
                    const Atom offered[3] = {targets, utf8, XA_STRING};
                    XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered), 3);
                    reply.xselection.property = property;
                } else if ((r.target == utf8 || r.target == XA_STRING) && text.size() > IncrChunk()) {
                    // In parts: the size first; each part once the requestor deleted the last.
                    XSelectInput(display, r.requestor, PropertyChangeMask | StructureNotifyMask);
                    const long size = static_cast<long>(text.size());
                    XChangeProperty(display, r.requestor, property, incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    std::erase_if(outgoing, [&](const Outgoing& o) {
                        return o.requestor == r.requestor && o.property == property;
                    });
                    outgoing.push_back(Outgoing{r.requestor, property, r.target, std::move(text), 0});
                    reply.xselection.property = property;
                } else if (r.target == utf8 || r.target == XA_STRING) {
                    XChangeProperty(display, r.requestor, property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                    reply.xselection.property = property;
                }
            }
            XSendEvent(display, r.requestor, False, NoEventMask, &reply);
            XFlush(display);
            break;
        }
        case SelectionNotify: {
            const XSelectionEvent& n = e.xselection;
            if (n.requestor != wakeWindow || n.selection != clipboardAtom) break;
            bool ok = false;
            std::string text;
            incoming = false;
            incomingText.clear();
            if (n.property != None) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // Reading deletes the property, which for INCR asks for the first part.
                if (XGetWindowProperty(display, wakeWindow, n.property, 0, 0x1000000, True, AnyPropertyType, &type,
                                       &format, &count, &after, &data) == Success) {
                    if (type == incr) {
                        incoming = true;
                    } else if (data != nullptr && format == 8 && (type == utf8 || type == XA_STRING)) {
                        text.assign(reinterpret_cast<const char*>(data), count);
                        ok = true;
                    }
                    if (data != nullptr) XFree(data);
                }
            }
            if (!incoming) Answer(ok, std::move(text));
            break;
        }
        case PropertyNotify: {
            const XPropertyEvent& p = e.xproperty;
            if (p.window == wakeWindow) {
                if (incoming && p.atom == transfer && p.state == PropertyNewValue) ReceivePart();
            } else if (p.state == PropertyDelete) {
                SendNextPart(p.window, p.atom);
            }
            break;
        }
        case ConfigureNotify:
            if (e.xconfigure.window == root)
                ScreenConfigured(e.xconfigure);
            else
                Configured(e.xconfigure);
            break;
        case ReparentNotify:
            Framed(e.xreparent.window);
            break;
        case MapNotify:
            Framed(e.xmap.window);
            FocusShown(e.xmap.window);
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == tipIcon) HideTip();
            // A requestor gone in the middle of a transfer in parts.
            std::erase_if(outgoing, [&](const Outgoing& o) { return o.requestor == e.xdestroywindow.window; });
            break;
        case ClientMessage:
            if (e.xclient.window == root && e.xclient.message_type == manager &&
                static_cast<Atom>(e.xclient.data.l[1]) == traySelection) {
                OnNewNotificationArea();
                break;
            }
            if (e.xclient.message_type == wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete)
                if (const HWND hwnd = HandleOf(e.xclient.window)) PostMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

}  // namespace platform::win
