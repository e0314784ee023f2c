// The X11 back end against a real X server: each run of this binary starts
// its own Xvfb (on a display number the server picks itself) the first time
// a test here needs it, and drives it with xdotool, xwininfo and import.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodec.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/SpareKeys.h"
#include "tests/platform/win/X11TestSupport.h"

// Only for the test's own stand-ins of a notification area and monitors, and
// for keys of other scripts on the test keyboard.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace {

using namespace platform::win;
namespace gdi = platform::gdi;

using xtest::Command;
using xtest::SpareKeys;
using xtest::XServer;

struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool shiftDown;
    bool leftDown;
};

// Paints stripes and records its input.
class CRecorder : public CWindow {
public:
    explicit CRecorder(gdi::COLORREF colour) : m_colour(colour) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            CDC* dc = BeginPaint(m_hWnd, &ps);
            RECT r;
            GetClientRect(m_hWnd, &r);
            dc->FillSolidRect(r, m_colour);
            for (int x = 0; x < r.right; x += 20) dc->FillSolidRect(x, 0, 10, r.bottom, gdi::RGB(250, 250, 250));
            dc->SetBkMode(gdi::TRANSPARENT);
            RECT text{0, 0, r.right, r.bottom};
            dc->DrawText("Talmo", &text, gdi::DT_SINGLELINE | gdi::DT_CENTER | gdi::DT_VCENTER);
            EndPaint(m_hWnd, &ps);
            ++m_paints;
            return 0;
        }
        if (message == WM_HOTKEY || message >= WM_APP || (message >= WM_KEYDOWN && message <= WM_SYSKEYUP) ||
            (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL && message != WM_MOUSEMOVE))
            m_input.push_back(Message{message, wParam, lParam, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_LBUTTON) < 0});
        return CWindow::WindowProc(message, wParam, lParam);
    }
    bool Has(UINT message, WPARAM wParam) const {
        for (const Message& m : m_input)
            if (m.message == message && m.wParam == wParam) return true;
        return false;
    }
    const Message* Find(UINT message) const {
        for (const Message& m : m_input)
            if (m.message == message) return &m;
        return nullptr;
    }
    gdi::COLORREF m_colour;
    int m_paints = 0;
    std::vector<Message> m_input;
};

// Rectangles as text, for readable failures.
std::string CRectOf(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The dialog whose navigation the loop runs (IsDialogMessage), if any.
HWND g_dialog = nullptr;

// Handles messages until `done` holds (false after a generous time).
bool PumpUntil(const std::function<bool()>& done) { return xtest::PumpUntil(done, g_dialog); }

class X11 : public xtest::BackEndSuite {
protected:
    // A visible top-level window, painted after the server shows it.
    void Show(CRecorder& w, const RECT& rect, const std::string& title) {
        ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, rect, nullptr, title));
        ASSERT_TRUE(PumpUntil([&] { return w.m_paints > 0; }));
        const std::string id = std::to_string(s_backEnd->GetXWindow(w.m_hWnd));
        ASSERT_NE(Command("xwininfo -id " + id).find("IsViewable"), std::string::npos);
        UpdateWindow(w.m_hWnd);  // once more, now that it is on the screen
    }
};

// The keyboard's repeat delay as the display has it, in the four steps of
// the setting.
TEST_F(X11, KeyboardDelayIsTheDisplaysInSteps) {
    struct Case {
        int milliseconds, setting;
    };
    for (const Case& c : {Case{250, 0}, Case{500, 1}, Case{660, 2}, Case{1000, 3}, Case{3000, 3}}) {
        Command("xset r rate " + std::to_string(c.milliseconds) + " 30");
        EXPECT_EQ(GetKeyboardDelaySetting(), c.setting) << c.milliseconds;
    }
    Command("xset r rate 660 25");  // the server's own
}

TEST_F(X11, WindowAppearsWhereItWasPlaced) {
    CRecorder w(gdi::RGB(0, 90, 160));
    Show(w, RECT{40, 30, 240, 130}, "Talmo X window");
    const std::string info = Command("xwininfo -name 'Talmo X window'");
    EXPECT_NE(info.find("Absolute upper-left X:  40"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  30"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 200"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 100"), std::string::npos) << info;
    MoveWindow(w.m_hWnd, 50, 60, 120, 80, 1);
    const std::string moved = Command("xwininfo -name 'Talmo X window'");
    EXPECT_NE(moved.find("Absolute upper-left X:  50"), std::string::npos) << moved;
    EXPECT_NE(moved.find("Width: 120"), std::string::npos) << moved;
    ShowWindow(w.m_hWnd, SW_HIDE);
    EXPECT_NE(Command("xwininfo -name 'Talmo X window'").find("IsUnMapped"), std::string::npos);
    w.DestroyWindow();
    EXPECT_NE(Command("xwininfo -name 'Talmo X window'").find("No window with name"), std::string::npos);
}

TEST_F(X11, ClicksAndKeysArriveAsWindowMessages) {
    CRecorder w(gdi::RGB(160, 90, 0));
    CRecorder child(gdi::RGB(0, 160, 0));
    Show(w, RECT{100, 100, 300, 200}, "Talmo input");
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{150, 50, 190, 90}, w.m_hWnd));
    Command("xdotool mousemove 130 125 click 1");
    ASSERT_TRUE(PumpUntil([&] { return w.Find(WM_LBUTTONUP) != nullptr; }));
    const Message* down = w.Find(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GetXLParam(down->lParam), 30);
    EXPECT_EQ(GetYLParam(down->lParam), 25);
    EXPECT_EQ(down->wParam, MK_LBUTTON);
    EXPECT_TRUE(down->leftDown);
    EXPECT_EQ(w.Find(WM_LBUTTONUP)->wParam, 0u);
    // A click on the child goes to the child, in its own coordinates.
    Command("xdotool mousemove 255 155 click 3");
    ASSERT_TRUE(PumpUntil([&] { return child.Find(WM_RBUTTONUP) != nullptr; }));
    EXPECT_EQ(GetXLParam(child.Find(WM_RBUTTONDOWN)->lParam), 5);
    EXPECT_EQ(GetYLParam(child.Find(WM_RBUTTONDOWN)->lParam), 5);
    // Keys go to the focused window, with the virtual keys and key state.
    SetFocus(w.m_hWnd);
    Command("xdotool key shift+a F5 Return");
    ASSERT_TRUE(PumpUntil([&] { return w.Has(WM_KEYUP, VK_RETURN); }));
    EXPECT_TRUE(w.Has(WM_KEYDOWN, VK_SHIFT));
    EXPECT_TRUE(w.Has(WM_KEYDOWN, 'A'));
    EXPECT_TRUE(w.Has(WM_CHAR, 'A'));
    EXPECT_TRUE(w.Has(WM_KEYDOWN, VK_F1 + 4));
    EXPECT_TRUE(w.Has(WM_CHAR, '\r'));
    for (const Message& m : w.m_input) {
        if (m.message == WM_KEYDOWN && m.wParam == 'A') {
            EXPECT_TRUE(m.shiftDown);
        }
        if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
            EXPECT_FALSE(m.shiftDown);
        }
    }
    // Synthesised keys take the same road.
    ASSERT_TRUE(SendKeyInput('Q', true));
    ASSERT_TRUE(SendKeyInput('Q', false));
    ASSERT_TRUE(PumpUntil([&] { return w.Has(WM_KEYUP, 'Q'); }));
    EXPECT_TRUE(w.Has(WM_CHAR, 'q'));
    EXPECT_LT(GetIdleMilliseconds(), 60000u);
    w.DestroyWindow();
}

TEST_F(X11, APopupFocusedBeforeItShowsTakesTheKeyboardWhenItShows) {
    CRecorder w(gdi::RGB(60, 60, 160));
    CRecorder field(gdi::RGB(240, 240, 240));
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP, RECT{40, 40, 240, 140}, nullptr, "Talmo popup"));
    // At the end the keyboard goes back to the popup itself, so that it
    // returns to the screen (not nowhere) when the popup goes.
    struct Closer {
        CRecorder& w;
        ~Closer() {
            SetFocus(w.m_hWnd);
            w.DestroyWindow();
        }
    } closer{w};
    ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, w.m_hWnd));
    SetFocus(field.m_hWnd);
    ShowWindow(w.m_hWnd, SW_SHOW);
    const unsigned long id = s_backEnd->GetXWindow(field.m_hWnd);
    auto focused = [] { return std::strtoul(Command("xdotool getwindowfocus").c_str(), nullptr, 10); };
    ASSERT_TRUE(PumpUntil([&] { return focused() == id; })) << focused() << " is not " << id;
    Command("xdotool key k");
    ASSERT_TRUE(PumpUntil([&] { return field.Has(WM_KEYUP, 'K'); }));
}

// Another program's window over ours: the screen shows that one there.
TEST_F(X11, WindowFromPointIsWhatTheScreenShows) {
    CRecorder w(gdi::RGB(120, 40, 40));
    CRecorder child(gdi::RGB(40, 120, 40));
    Show(w, RECT{300, 200, 500, 300}, "Talmo under");
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{100, 50, 190, 90}, w.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return child.m_paints > 0; }));
    EXPECT_EQ(WindowFromPoint(POINT{310, 210}), w.m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT{450, 280}), child.m_hWnd);
    EXPECT_EQ(WindowFromPoint(POINT{600, 400}), nullptr);
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    XSetWindowAttributes a;
    a.override_redirect = True;
    const ::Window other = XCreateWindow(d, DefaultRootWindow(d), 420, 260, 60, 30, 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(d, other);
    XSync(d, False);
    EXPECT_EQ(WindowFromPoint(POINT{450, 280}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{410, 280}), child.m_hWnd);
    XDestroyWindow(d, other);
    XCloseDisplay(d);
    w.DestroyWindow();
}

TEST_F(X11, CaptureTakesTheMouseOutsideTheWindow) {
    CRecorder w(gdi::RGB(90, 90, 90));
    Show(w, RECT{10, 10, 110, 110}, "Talmo capture");
    SetCapture(w.m_hWnd);
    Command("xdotool mousemove 300 250 click 1");
    ASSERT_TRUE(PumpUntil([&] { return w.Find(WM_LBUTTONUP) != nullptr; }));
    EXPECT_EQ(GetXLParam(w.Find(WM_LBUTTONDOWN)->lParam), 290);
    EXPECT_EQ(GetYLParam(w.Find(WM_LBUTTONDOWN)->lParam), 240);
    ReleaseCapture();
    w.DestroyWindow();
}

TEST_F(X11, ShapedWindowHasItsShape) {
    CRecorder w(gdi::RGB(200, 0, 0));
    Show(w, RECT{20, 20, 220, 120}, "Talmo shaped");
    gdi::HRGN left = gdi::CreateRectRgn(0, 0, 50, 50);
    gdi::HRGN right = gdi::CreateRectRgn(100, 20, 200, 100);
    gdi::CombineRgn(left, left, right, gdi::RGN_OR);
    gdi::DeleteObject(right);
    SetWindowRgn(w.m_hWnd, left, 1);
    const std::string info = Command("xwininfo -shape -id " + std::to_string(s_backEnd->GetXWindow(w.m_hWnd)));
    EXPECT_NE(info.find("Window shape extents:  200x100+0+0"), std::string::npos) << info;
    EXPECT_EQ(info.find("No window shape defined"), std::string::npos) << info;
    // Pixels outside the shape show the root window, inside the window.
    PumpUntil([&] { return true; });
    const std::string root = Command("import -window root -crop 1x1+90+90 txt:-");
    const std::string inside = Command("import -window root -crop 1x1+55+25 txt:-");
    EXPECT_EQ(root.find("srgb(200,0,0)"), std::string::npos) << root;
    EXPECT_NE(inside.find("srgb(200,0,0)"), std::string::npos) << inside << root;
    w.DestroyWindow();
}

TEST_F(X11, ScreenshotMatchesTheHeadlessPicture) {
    CRecorder w(gdi::RGB(0, 120, 60));
    CRecorder child(gdi::RGB(30, 30, 200));
    Show(w, RECT{200, 150, 360, 250}, "Talmo screenshot");
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{20, 20, 80, 60}, w.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return child.m_paints > 0; }));
    UpdateWindow(child.m_hWnd);
    char pattern[] = "/tmp/talmo-shot-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    Command("import -window root -crop 160x100+200+150 " + dir + "/shot.png");
    std::ifstream in(dir + "/shot.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gdi::DecodedImage shot;
    ASSERT_TRUE(gdi::DecodeImage(png.data(), png.size(), &shot));
    gdi::HBITMAP headless = RenderWindow(w.m_hWnd);
    ASSERT_EQ(shot.width, 160);
    ASSERT_EQ(shot.height, 100);
    int different = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            if ((gdi::GetBitmapPixel(headless, x, y) & 0xFFFFFF) !=
                (gdi::GetBitmapPixel(shot.frames[0].get(), x, y) & 0xFFFFFF))
                ++different;
    EXPECT_EQ(different, 0);
    gdi::DeleteObject(headless);
    std::remove((dir + "/shot.png").c_str());
    rmdir(dir.c_str());
    w.DestroyWindow();
}

// A layered window: without a compositing manager an ordinary window whose
// opacity is its _NET_WM_WINDOW_OPACITY; made while one runs, a window of
// 32-bit pixels premultiplied with it (opaque again once the compositing
// manager is gone). A window the pointer goes through takes no input.
TEST_F(X11, LayeredWindowsShowTheirOpacity) {
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    const auto depthOf = [](HWND hwnd) {
        const std::string info = Command("xwininfo -id " + std::to_string(s_backEnd->GetXWindow(hwnd)));
        const size_t at = info.find("Depth: ");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 7);
    };
    const auto opacityHint = [](HWND hwnd) {
        return Command("xprop -id " + std::to_string(s_backEnd->GetXWindow(hwnd)) + " _NET_WM_WINDOW_OPACITY");
    };
    // A pixel of the window's own (not a stripe, not the text), as the server holds it.
    const auto pixel = [&](HWND hwnd) {
        XImage* image = XGetImage(d, s_backEnd->GetXWindow(hwnd), 15, 5, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0ul;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    };
    constexpr DWORD kLayered = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    {
        CRecorder plain(gdi::RGB(200, 0, 0));
        ASSERT_TRUE(CreateWindowEx(&plain, kLayered, WS_POPUP | WS_VISIBLE, RECT{20, 20, 120, 80}, nullptr));
        ASSERT_TRUE(PumpUntil([&] { return plain.m_paints > 0 && Viewable(plain.m_hWnd); }));
        EXPECT_EQ(depthOf(plain.m_hWnd), 24);
        EXPECT_NE(opacityHint(plain.m_hWnd).find("= 4294967295"), std::string::npos) << opacityHint(plain.m_hWnd);
        ASSERT_TRUE(SetLayeredWindowAttributes(plain.m_hWnd, 0, 128, LWA_ALPHA));
        EXPECT_NE(opacityHint(plain.m_hWnd).find("= 2155905152"), std::string::npos) << opacityHint(plain.m_hWnd);
        EXPECT_EQ(pixel(plain.m_hWnd) & 0xFFFFFF, 0xC80000u);  // shown as it is
        plain.DestroyWindow();
    }
    // A compositing manager: whoever holds the selection.
    const ::Window manager = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), manager, CurrentTime);
    XSync(d, False);
    {
        CRecorder fading(gdi::RGB(200, 0, 0));
        ASSERT_TRUE(CreateWindowEx(&fading, kLayered | WS_EX_TRANSPARENT, WS_POPUP | WS_VISIBLE, RECT{20, 20, 120, 80},
                                   nullptr));
        ASSERT_TRUE(PumpUntil([&] { return fading.m_paints > 0 && Viewable(fading.m_hWnd); }));
        EXPECT_EQ(depthOf(fading.m_hWnd), 32);
        EXPECT_EQ(opacityHint(fading.m_hWnd).find("= "), std::string::npos) << opacityHint(fading.m_hWnd);
        EXPECT_EQ(pixel(fading.m_hWnd), 0xFFC80000u);
        ASSERT_TRUE(SetLayeredWindowAttributes(fading.m_hWnd, 0, 128, LWA_ALPHA));
        EXPECT_EQ(pixel(fading.m_hWnd), 0x80640000u);  // 200 x 128 / 255
        int count = -1, ordering = 0;
        XRectangle* input = XShapeGetRectangles(d, s_backEnd->GetXWindow(fading.m_hWnd), ShapeInput, &count, &ordering);
        EXPECT_EQ(count, 0);
        if (input != nullptr) XFree(input);
        // The compositing manager ends: the next picture is opaque.
        XDestroyWindow(d, manager);
        XSync(d, False);
        InvalidateRect(fading.m_hWnd, nullptr, 0);
        UpdateWindow(fading.m_hWnd);
        EXPECT_EQ(pixel(fading.m_hWnd), 0xFFC80000u);
        fading.DestroyWindow();
    }
    XCloseDisplay(d);
}

// A window holding the keyboard that goes, with the window around it,
// leaves the display's focus following the pointer, not on no window (where
// every key, hot keys too, would be dropped).
TEST_F(X11, TheFocusOfAWindowThatGoesIsNotLost) {
    CRecorder host(gdi::RGB(0, 90, 0));
    CRecorder field(gdi::RGB(200, 200, 0));
    Show(host, RECT{40, 40, 240, 140}, "Talmo focus");
    ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, host.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return field.m_paints > 0 && Viewable(field.m_hWnd); }));
    SetFocus(field.m_hWnd);
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, s_backEnd->GetXWindow(field.m_hWnd));
    field.DestroyWindow();
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, s_backEnd->GetXWindow(host.m_hWnd));  // the window around it
    host.DestroyWindow();
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, static_cast<::Window>(PointerRoot));
    XCloseDisplay(d);
}

TEST_F(X11, HotKeyFiresItsHandler) {
    CRecorder w(gdi::RGB(0, 0, 0));
    Show(w, RECT{0, 0, 50, 50}, "Talmo hot key");
    ASSERT_TRUE(RegisterHotKey(w.m_hWnd, 7, MOD_CONTROL | MOD_SHIFT, VK_F1 + 8));
    EXPECT_FALSE(RegisterHotKey(w.m_hWnd, 8, MOD_CONTROL | MOD_SHIFT, VK_F1 + 8));  // taken already
    Command("xdotool key ctrl+shift+F9");
    ASSERT_TRUE(PumpUntil([&] { return w.Find(WM_HOTKEY) != nullptr; }));
    const Message* hot = w.Find(WM_HOTKEY);
    EXPECT_EQ(hot->wParam, 7u);
    EXPECT_EQ(GetXLParam(hot->lParam), static_cast<int>(MOD_CONTROL | MOD_SHIFT));
    EXPECT_EQ(GetYLParam(hot->lParam), VK_F1 + 8);
    EXPECT_TRUE(UnregisterHotKey(w.m_hWnd, 7));
    EXPECT_FALSE(UnregisterHotKey(w.m_hWnd, 7));
    RECT work;
    ASSERT_TRUE(GetWorkArea(&work));
    EXPECT_EQ(work.right, 640);
    EXPECT_EQ(work.bottom, 480);
    w.DestroyWindow();
}

TEST(VirtualKeys, KeysymsMapBothWays) {
    const int keys[] = {'A',         'Z',       '0',       '9',     VK_F1,     VK_F1 + 11,
                        VK_RETURN,   VK_ESCAPE, VK_SPACE,  VK_LEFT, VK_DELETE, VK_NUMPAD0 + 5,
                        VK_OEM_PLUS, VK_OEM_2,  VK_LSHIFT, VK_RMENU};
    for (int vk : keys) EXPECT_EQ(VirtualKeyFromKeysym(KeysymFromVirtualKey(vk)), vk) << vk;
    EXPECT_EQ(KeysymFromVirtualKey(0xFF), 0u);
}

}  // namespace

namespace {

TEST_F(X11, ClipboardTextCrossesToAnotherProgram) {
    ASSERT_TRUE(SetClipboardText("Grüße, Talmo"));
    std::string text;
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, "Grüße, Talmo");
    // A second connection to the server is another program.
    CX11BackEnd other;
    ASSERT_TRUE(other.Open(XServer::Get().Display().c_str()));
    bool handled = false;
    std::string received;
    ASSERT_TRUE(other.OnGetClipboard(&received, &handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(received, "Grüße, Talmo");
    // When the other takes the clipboard, ours reads its text.
    ASSERT_TRUE(other.OnSetClipboard("from the other"));
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, "from the other");
    other.Close();
}

}  // namespace

namespace {

TEST_F(X11, TrayIconDocksInTheNotificationAreaAndReportsClicks) {
    CRecorder owner(gdi::RGB(10, 10, 10));
    Show(owner, RECT{0, 0, 40, 40}, "Talmo tray owner");
    gdi::HBITMAP icon = gdi::CreateBitmap(16, 16);
    {
        CDC dc;
        dc.AttachToBitmap(icon);
        dc.FillSolidRect(0, 0, 16, 16, gdi::RGB(220, 0, 0));
    }
    const UINT callback = WM_APP + 7;
    EXPECT_FALSE(AddTrayIcon(owner.m_hWnd, 5, callback, icon, "Talmo"));  // no notification area yet
    // A notification area of the test's own, on a connection of its own.
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    const ::Window tray = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 400, 100, 30, 0, 0, 0xFFFFFF);
    XMapWindow(d, tray);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), tray, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(AddTrayIcon(owner.m_hWnd, 5, callback, icon, "Talmo"));
    EXPECT_FALSE(AddTrayIcon(owner.m_hWnd, 5, callback, icon, "Talmo"));  // one icon per id
    gdi::DeleteObject(icon);                                              // the icon keeps its own copy
    // The dock request names the icon's window.
    ::Window iconWindow = 0;
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (iconWindow == 0 && std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        XNextEvent(d, &e);  // the request is already on its way: XSync above came after it
        if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0)
            iconWindow = static_cast<::Window>(e.xclient.data.l[2]);
    }
    ASSERT_NE(iconWindow, 0u);
    const std::string xprop = Command("xprop -id " + std::to_string(iconWindow) + " _XEMBED_INFO");
    EXPECT_NE(xprop.find("= 0x0, 0x1"), std::string::npos) << "[" << xprop << "]";
    // It asks for a square the tray's height (the hints an embedding tray
    // sizes it by); given a thin strip, it asks for the square again.
    const auto minimum = [&] {
        return Command("xprop -id " + std::to_string(iconWindow) + " WM_NORMAL_HINTS | grep minimum");
    };
    EXPECT_NE(minimum().find("30 by 30"), std::string::npos) << minimum();
    XReparentWindow(d, iconWindow, tray, 10, 0);
    XResizeWindow(d, iconWindow, 1, 28);
    XMapWindow(d, iconWindow);
    XSync(d, False);
    ASSERT_TRUE(PumpUntil([&] { return minimum().find("28 by 28") != std::string::npos; })) << minimum();
    // Drawn in the middle at a whole factor (16 px in 28: once), the tray
    // showing around it.
    XResizeWindow(d, iconWindow, 28, 28);
    XSync(d, False);
    const auto pixel = [&](int x, int y) {
        XImage* image = XGetImage(d, iconWindow, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long value = image != nullptr ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
        if (image != nullptr) XDestroyImage(image);
        return value;
    };
    // (Waited for whole: the new size's picture may come in more than one part.)
    EXPECT_TRUE(PumpUntil([&] {
        return pixel(14, 14) == 0xDC0000 && pixel(1, 1) == 0xFFFFFF && pixel(5, 14) == 0xFFFFFF &&
               pixel(6, 14) == 0xDC0000;
    })) << std::hex
        << pixel(14, 14) << " " << pixel(1, 1) << " " << pixel(5, 14) << " " << pixel(6, 14);
    Command("xdotool mousemove 315 410 click 1");
    ASSERT_TRUE(PumpUntil([&] { return owner.Has(callback, 5) && owner.m_input.back().lParam == WM_LBUTTONUP; }));
    EXPECT_EQ(owner.Find(callback)->lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
    // Resting on the icon shows its tip; a new tip shows at once; leaving hides it.
    const auto tipShows = [&](const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            const std::string id = Command("xdotool search --classname talmo-tooltip");
            const std::string info = Command("xwininfo -id " + id.substr(0, id.find('\n')));
            if (info.find("IsViewable") != std::string::npos && info.find('"' + text + '"') != std::string::npos)
                return info;
            usleep(20 * 1000);  // the tip is the back end's own: nothing to wait on but the server
        }
        return std::string();
    };
    Command("xdotool mousemove 100 100 mousemove 318 412");
    const std::string tip = tipShows("Talmo");
    ASSERT_FALSE(tip.empty());
    EXPECT_NE(tip.find("Absolute upper-left Y:  432"), std::string::npos) << tip;  // below the pointer
    ASSERT_TRUE(ModifyTrayIcon(owner.m_hWnd, 5, nullptr, "Talmo: 2 calls"));
    EXPECT_FALSE(tipShows("Talmo: 2 calls").empty());
    Command("xdotool mousemove 100 100");
    const std::string gone = Command("xdotool search --classname talmo-tooltip");
    bool hidden = false;
    for (int i = 0; i < 1500 && !hidden; ++i) {
        hidden = Command("xwininfo -id " + gone.substr(0, gone.find('\n'))).find("IsUnMapped") != std::string::npos;
        if (!hidden) usleep(20 * 1000);
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(DeleteTrayIcon(owner.m_hWnd, 5));
    EXPECT_FALSE(DeleteTrayIcon(owner.m_hWnd, 5));
    XCloseDisplay(d);
    owner.DestroyWindow();
}

}  // namespace

namespace {

// Records its focus and asks for WM_MOUSELEAVE whenever the pointer is on it.
class CTracker : public CRecorder {
public:
    explicit CTracker(gdi::COLORREF colour) : CRecorder(colour) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MOUSEMOVE && !m_tracking) {
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m_hWnd;
            m_tracking = TrackMouseEvent(&track) != 0;
        }
        if (message == WM_MOUSELEAVE) m_tracking = false;
        if (message == WM_SETFOCUS || message == WM_MOUSELEAVE) m_input.push_back(Message{message, 0, 0, false, false});
        return CRecorder::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const {
        return static_cast<int>(
            std::count_if(m_input.begin(), m_input.end(), [&](const Message& m) { return m.message == message; }));
    }
    bool m_tracking = false;
};

TEST_F(X11, TabDoubleClickAndMouseLeaveFromTheKeyboardAndPointer) {
    CRecorder dialog(gdi::RGB(200, 200, 200));
    Show(dialog, RECT{100, 100, 400, 300}, "Talmo navigation");
    CTracker first(gdi::RGB(200, 0, 0)), plain(gdi::RGB(0, 200, 0)), doubles(gdi::RGB(0, 0, 200)),
        singles(gdi::RGB(200, 200, 0));
    const DWORD tab = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    ASSERT_TRUE(CreateWindowEx(&first, 0, tab, RECT{10, 10, 60, 60}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&plain, 0, WS_CHILD | WS_VISIBLE, RECT{70, 10, 120, 60}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&doubles, 0, tab, RECT{130, 10, 180, 60}, dialog.m_hWnd));
    ASSERT_TRUE(CreateWindowEx(&singles, 0, tab, RECT{190, 10, 240, 60}, dialog.m_hWnd));
    SetClassLong(doubles.m_hWnd, GCL_STYLE, CS_DBLCLKS);
    ASSERT_TRUE(PumpUntil([&] { return singles.m_paints > 0; }));
    g_dialog = dialog.m_hWnd;
    SetFocus(first.m_hWnd);
    struct Step {
        std::string command;
        CTracker* window;
        UINT message;
        int count;  // of that message on that window, once the step is done
    };
    const Step steps[] = {
        {"key Tab", &doubles, WM_SETFOCUS, 1},  // the control without WS_TABSTOP is passed over
        {"key Tab", &singles, WM_SETFOCUS, 1},
        {"key Tab", &first, WM_SETFOCUS, 2},  // round to the first
        {"key shift+Tab", &singles, WM_SETFOCUS, 2},
        {"mousemove 250 130 click --repeat 2 --delay 30 1", &doubles, WM_LBUTTONDBLCLK, 1},
        {"mousemove 310 130 click --repeat 2 --delay 30 1", &singles, WM_LBUTTONDOWN, 2},
        {"mousemove 130 130", &first, WM_MOUSEMOVE, 0},
        {"mousemove 140 140", &first, WM_MOUSEMOVE, 0},
        {"mousemove 105 105", &first, WM_MOUSELEAVE, 1},  // onto the dialog itself
        {"mousemove 130 130", &first, WM_MOUSEMOVE, 0},
        {"mousemove 20 20", &first, WM_MOUSELEAVE, 2},  // off the program's windows
        {"mousemove 130 130", &first, WM_MOUSEMOVE, 0},
        {"mousedown 1 mousemove 20 20", &first, WM_MOUSELEAVE, 3},  // with the button held too
        {"mouseup 1", &first, WM_LBUTTONUP, 1},                     // which still comes back to it
    };
    for (const Step& step : steps) {
        Command("xdotool " + step.command);
        if (step.message == WM_MOUSEMOVE) {
            ASSERT_TRUE(PumpUntil([&] { return step.window->m_tracking; })) << step.command;
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return step.window->Count(step.message) >= step.count; })) << step.command;
        EXPECT_EQ(step.window->Count(step.message), step.count) << step.command;
    }
    EXPECT_EQ(plain.Count(WM_SETFOCUS), 0);
    EXPECT_EQ(doubles.Count(WM_LBUTTONDOWN), 1);    // the second press was the double click
    EXPECT_EQ(singles.Count(WM_LBUTTONDBLCLK), 0);  // no CS_DBLCLKS: two plain presses
    EXPECT_FALSE(first.Has(WM_KEYDOWN, VK_TAB));    // Tab moved the focus and went no further
    g_dialog = nullptr;
    SetFocus(nullptr);
    dialog.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(X11, MonitorsHaveTheirOwnWorkAreas) {
    // Two monitors side by side, the left one primary, and a panel along the
    // bottom.
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    const ::Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const auto addMonitor = [&](const char* name, int x, bool primary) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(d, primary ? 1 : 0);
        monitor->name = XInternAtom(d, name, False);
        monitor->x = x;
        monitor->y = 0;
        monitor->width = 320;
        monitor->height = 480;
        monitor->mwidth = 85;
        monitor->mheight = 127;
        monitor->primary = primary;
        if (primary) monitor->outputs[0] = resources->outputs[0];  // in place of the whole screen's
        XRRSetMonitor(d, root, monitor);
        return monitor;
    };
    XRRMonitorInfo* left = addMonitor("talmo-left", 0, true);
    XRRMonitorInfo* right = addMonitor("talmo-right", 320, false);
    XSync(d, False);
    Command("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '0, 0, 640, 450'");

    RECT work;
    ASSERT_TRUE(GetWorkArea(&work));
    EXPECT_EQ(CRectOf(work), CRectOf(RECT{0, 0, 320, 450}));
    CRecorder w(gdi::RGB(0, 0, 0));
    Show(w, RECT{300, 100, 400, 150}, "Talmo on the right");
    struct Case {
        HMONITOR monitor;
        RECT area;
        RECT work;
        DWORD flags;
    };
    const Case cases[] = {
        {MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL),
         {0, 0, 320, 480},
         {0, 0, 320, 450},
         MONITORINFOF_PRIMARY},
        {MonitorFromPoint(POINT{320, 470}, MONITOR_DEFAULTTONULL), {320, 0, 640, 480}, {320, 0, 640, 450}, 0},
        {MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONEAREST), {320, 0, 640, 480}, {320, 0, 640, 450}, 0},
        {MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTOPRIMARY),
         {0, 0, 320, 480},
         {0, 0, 320, 450},
         MONITORINFOF_PRIMARY},
        {MonitorFromWindow(w.m_hWnd, MONITOR_DEFAULTTONULL), {320, 0, 640, 480}, {320, 0, 640, 450}, 0},  // most of it
        {MonitorFromRect(RECT{-50, 0, -10, 10}, MONITOR_DEFAULTTONEAREST),
         {0, 0, 320, 480},
         {0, 0, 320, 450},
         MONITORINFOF_PRIMARY},
    };
    for (const Case& k : cases) {
        MONITORINFO info;
        ASSERT_TRUE(GetMonitorInfo(k.monitor, &info));
        EXPECT_EQ(CRectOf(info.rcMonitor), CRectOf(k.area));
        EXPECT_EQ(CRectOf(info.rcWork), CRectOf(k.work));
        EXPECT_EQ(info.dwFlags, k.flags);
    }
    EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO info;
    EXPECT_FALSE(GetMonitorInfo(nullptr, &info));
    info.cbSize = 4;
    EXPECT_FALSE(GetMonitorInfo(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTOPRIMARY), &info));
    w.DestroyWindow();

    Command("xprop -root -remove _NET_WORKAREA");
    XRRDeleteMonitor(d, root, left->name);
    XRRDeleteMonitor(d, root, right->name);
    XRRFreeMonitors(left);
    XRRFreeMonitors(right);
    XRRFreeScreenResources(resources);
    XCloseDisplay(d);
    ASSERT_TRUE(GetWorkArea(&work));
    EXPECT_EQ(CRectOf(work), CRectOf(RECT{0, 0, 640, 480}));
}

// An owner that gives the clipboard up and quits without answering the
// request in hand (as a program serving one paste does when the next one
// takes over): the text comes from the owner that took it over.
TEST_F(X11, AClipboardTakenOverWhileAskedIsReadFromTheNewOwner) {
    ::Display* d = XOpenDisplay(XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const ::Window silent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, silent, CurrentTime);
    XSync(d, False);
    ASSERT_EQ(XGetSelectionOwner(d, clipboard), silent);
    CX11BackEnd next;
    ASSERT_TRUE(next.Open(XServer::Get().Display().c_str()));
    std::thread owner([d, &next] {
        XEvent e;
        do {
            XNextEvent(d, &e);
        } while (e.type != SelectionRequest);
        next.OnSetClipboard("from the next owner");
        XCloseDisplay(d);  // the request is never answered
    });
    std::string text;
    EXPECT_TRUE(GetClipboardText(&text));
    owner.join();
    EXPECT_EQ(text, "from the next owner");
    ASSERT_TRUE(SetClipboardText("ours again"));
    next.Close();
}

TEST_F(X11, LargeClipboardTextsTravelInParts) {
    // Larger than what one request carries either way (INCR both ways).
    std::string big;
    big.reserve(1600 * 1000);
    for (int i = 0; big.size() < 1600 * 1000; ++i) big += "line " + std::to_string(i) + " Grüße\n";
    ASSERT_TRUE(SetClipboardText(big));
    EXPECT_EQ(Command("xclip -selection clipboard -o -target UTF8_STRING"), big);

    char pattern[] = "/tmp/talmo-clip-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/text";
    std::string other = big;
    other.replace(0, 5, "other");
    std::ofstream(file, std::ios::binary) << other;
    Command("xclip -selection clipboard -i " + file + " >/dev/null 2>&1 </dev/null &");
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text != other && std::chrono::steady_clock::now() < until) {
        text.clear();
        GetClipboardText(&text);  // ours until xclip has taken the clipboard
    }
    EXPECT_EQ(text.size(), other.size());
    EXPECT_TRUE(text == other);
    ASSERT_TRUE(SetClipboardText("small again"));  // xclip ends when it loses the clipboard
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

}  // namespace

namespace {

// The characters (WM_CHAR code points) a window received, as UTF-8.
std::string TypedText(const CRecorder& w) {
    std::string text;
    for (const Message& m : w.m_input) {
        if (m.message != WM_CHAR) continue;
        const auto c = static_cast<char32_t>(m.wParam);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

TEST_F(X11, TextOfAnyScriptArrivesThroughTheInputMethod) {
    const std::vector<KeySym> keys = {
        XK_udiaeresis,  XK_ssharp,      XK_Greek_OMEGA, XK_Greek_mu, XK_Greek_epsilonaccent,
        XK_Greek_gamma, XK_Greek_alpha, 0x1004F60,      0x100597D,   XK_Multi_key};
    const SpareKeys spare(keys);
    ASSERT_TRUE(spare.Ready(keys.size()));
    CRecorder w(gdi::RGB(20, 90, 20));
    Show(w, RECT{60, 60, 260, 160}, "Talmo typing");
    CRecorder child(gdi::RGB(200, 200, 200));
    ASSERT_TRUE(CreateWindowEx(&child, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, w.m_hWnd));
    SetFocus(child.m_hWnd);
    const std::string typed = "Grüße Ωμέγα 你好";
    // One WM_CHAR per code point, whatever the script, into the focused child.
    Command("xdotool type --delay 20 '" + typed + "'");
    ASSERT_TRUE(PumpUntil([&] { return TypedText(child) == typed; })) << TypedText(child);
    std::vector<WPARAM> points;
    for (const Message& m : child.m_input)
        if (m.message == WM_CHAR) points.push_back(m.wParam);
    const std::vector<WPARAM> expected = {'G',   'r',   0xFC,  0xDF,  'e', ' ',    0x3A9,
                                          0x3BC, 0x3AD, 0x3B3, 0x3B1, ' ', 0x4F60, 0x597D};
    EXPECT_EQ(points, expected);
    EXPECT_TRUE(w.m_input.empty());

    // A compose sequence gives one character; its keys give none of their own.
    child.m_input.clear();
    Command("xdotool key Multi_key quotedbl a Multi_key o slash x");
    ASSERT_TRUE(PumpUntil([&] { return child.Has(WM_CHAR, 'x'); }));
    EXPECT_EQ(TypedText(child), "äøx");
    // Control keys still come as their characters.
    child.m_input.clear();
    Command("xdotool key Return BackSpace Tab Escape ctrl+a");
    ASSERT_TRUE(PumpUntil([&] { return child.Has(WM_CHAR, 1); }));
    EXPECT_EQ(TypedText(child), "\r\b\t\x1b\x01");
    w.DestroyWindow();
}

}  // namespace

namespace {

// The back end on a screen that asks for twice the size (GDK_SCALE 2 when it
// connects): windows keep their own coordinates, the X windows are twice
// as large, what comes back is halved.
class X11AtTwice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!XServer::Get().Running()) return;
        setenv("GDK_SCALE", "2", 1);
        s_backEnd = new CX11BackEnd;
        s_open = s_backEnd->Open(XServer::Get().Display().c_str());
        unsetenv("GDK_SCALE");
        if (s_open) SetWindowBackEnd(s_backEnd);
    }
    static void TearDownTestSuite() {
        SetWindowBackEnd(nullptr);
        delete s_backEnd;
        s_backEnd = nullptr;
        SetDisplayScale(1);
    }
    void SetUp() override {
        if (!XServer::Get().Running()) GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_TRUE(s_open) << "no connection to " << XServer::Get().Display();
    }
    static inline CX11BackEnd* s_backEnd = nullptr;
    static inline bool s_open = false;
};

TEST_F(X11AtTwice, WindowsAreTwiceTheirSizeAndInputComesBackInTheirOwnPixels) {
    EXPECT_EQ(GetDisplayScale(), 2);
    CRecorder w(gdi::RGB(0, 90, 160));
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{40, 30, 240, 130}, nullptr, "Talmo at twice"));
    ASSERT_TRUE(PumpUntil([&] { return w.m_paints > 0; }));
    const std::string id = std::to_string(s_backEnd->GetXWindow(w.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return Command("xwininfo -id " + id).find("IsViewable") != std::string::npos; }));
    UpdateWindow(w.m_hWnd);
    const std::string info = Command("xwininfo -id " + id);
    EXPECT_NE(info.find("Absolute upper-left X:  80"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  60"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 200"), std::string::npos) << info;
    // The screen is half its pixels wide and high.
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    EXPECT_EQ(CRectOf(monitor.rcMonitor), "0,0,320,240");
    // A click at the screen's (140, 110) is at the window's (30, 25).
    Command("xdotool mousemove 140 110 click 1");
    ASSERT_TRUE(PumpUntil([&] { return w.Find(WM_LBUTTONUP) != nullptr; }));
    EXPECT_EQ(GetXLParam(w.Find(WM_LBUTTONDOWN)->lParam), 30);
    EXPECT_EQ(GetYLParam(w.Find(WM_LBUTTONDOWN)->lParam), 25);
    // Moved by the program, placed at twice the place.
    MoveWindow(w.m_hWnd, 50, 60, 120, 80, 1);
    const std::string moved = Command("xwininfo -id " + id);
    EXPECT_NE(moved.find("Absolute upper-left X:  100"), std::string::npos) << moved;
    EXPECT_NE(moved.find("Width: 240"), std::string::npos) << moved;
    // What the screen shows is the headless picture at twice the scale.
    ASSERT_TRUE(PumpUntil([&] { return w.m_paints > 1; }));
    UpdateWindow(w.m_hWnd);
    char pattern[] = "/tmp/talmo-shot-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    Command("import -window root -crop 240x160+100+120 " + dir + "/shot.png");
    std::ifstream in(dir + "/shot.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove((dir + "/shot.png").c_str());
    rmdir(dir.c_str());
    gdi::DecodedImage shot;
    ASSERT_TRUE(gdi::DecodeImage(png.data(), png.size(), &shot));
    gdi::HBITMAP headless = RenderWindow(w.m_hWnd);
    gdi::BITMAP size;
    ASSERT_TRUE(gdi::GetBitmapInfo(headless, &size));
    EXPECT_EQ(size.bmWidth, 240);
    EXPECT_EQ(size.bmHeight, 160);
    int different = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            if ((gdi::GetBitmapPixel(headless, x, y) & 0xFFFFFF) !=
                (gdi::GetBitmapPixel(shot.frames[0].get(), x, y) & 0xFFFFFF))
                ++different;
    EXPECT_EQ(different, 0);
    gdi::DeleteObject(headless);
    w.DestroyWindow();
}

}  // namespace

namespace {

// A suite whose back end opens with an input method that composes pinyin
// running on the private X server (tests/support/pinyin_input_method.sh);
// skipped when uim-xim is not installed. The input method keeps what it
// needs in a folder of its own, removed at the end.
class X11InputMethod : public xtest::BackEndSuite {
protected:
    static void SetUpTestSuite() {
        if (!XServer::Get().Running()) return;
        char pattern[] = "/tmp/talmo-uim-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        s_folder = pattern;
        const std::string script = std::string(TALMO_SOURCE_DIR) + "/tests/support/pinyin_input_method.sh";
        s_method = fork();
        if (s_method == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("DISPLAY", XServer::Get().Display().c_str(), 1);
            execlp("bash", "bash", script.c_str(), s_folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it has announced itself on the root window.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (Command("xprop -root XIM_SERVERS").find("@server=uim") == std::string::npos) {
            if (waitpid(s_method, &status, WNOHANG) == s_method) {
                s_method = -1;
                s_missing = WIFEXITED(status) && WEXITSTATUS(status) == 2;
                return;
            }
            if (std::chrono::steady_clock::now() > until) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const char* before = std::getenv("XMODIFIERS");
        const std::string previous = before != nullptr ? before : "";
        setenv("XMODIFIERS", "@im=uim", 1);
        BackEndSuite::SetUpTestSuite();
        if (before != nullptr)
            setenv("XMODIFIERS", previous.c_str(), 1);
        else
            unsetenv("XMODIFIERS");
    }
    static void TearDownTestSuite() {
        BackEndSuite::TearDownTestSuite();
        if (s_method > 0) {
            kill(s_method, SIGTERM);
            int status = 0;
            waitpid(s_method, &status, 0);
            s_method = -1;
        }
        if (!s_folder.empty()) std::filesystem::remove_all(s_folder);
        s_folder.clear();
    }
    void SetUp() override {
        if (s_missing) GTEST_SKIP() << "uim-xim is not installed";
        ASSERT_GT(s_method, 0) << "the input method did not start";
        BackEndSuite::SetUp();
    }
    static inline pid_t s_method = -1;
    static inline bool s_missing = false;
    static inline std::string s_folder;
};

// The input method composes for the window that has the keyboard, also
// when the keyboard comes back to a window from a field inside it (the
// window manager or a program hands it to the top-level window); what it
// composes shows at the field's caret in both cases.
TEST_F(X11InputMethod, PinyinComposesIntoTheFocusedFieldWhereverTheKeyboardCameFrom) {
    CRecorder w(gdi::RGB(20, 90, 20));
    CRecorder field(gdi::RGB(200, 200, 200));
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{60, 60, 260, 160}, nullptr, "Talmo pinyin"));
    ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, w.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return field.m_paints > 0 && Viewable(field.m_hWnd); }));
    SetFocus(field.m_hWnd);
    const std::string fieldId = std::to_string(s_backEnd->GetXWindow(field.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return Command("xdotool getwindowfocus").find(fieldId) == 0; }));
    // What is composed shows at the field's caret, told in the pixels of the
    // X window that has the keyboard.
    const auto spotAt = [&](HWND keyboard, POINT expected) {
        return PumpUntil([&] {
            unsigned long window = 0;
            POINT spot{};
            return s_backEnd->GetCompositionSpot(field.m_hWnd, &window, &spot) &&
                   window == s_backEnd->GetXWindow(keyboard) && spot.x == expected.x && spot.y == expected.y;
        });
    };
    SetCompositionPoint(field.m_hWnd, POINT{40, 4}, 20);
    EXPECT_TRUE(spotAt(field.m_hWnd, POINT{40, 24}));
    // Shift+Space switches pinyin on; the letters and 1 commit the first word.
    Command("xdotool key --delay 30 shift+space n i 1");
    ASSERT_TRUE(PumpUntil([&] { return TypedText(field) == "你"; })) << TypedText(field);
    // The keyboard goes to the window around the field, as a window manager
    // gives it, with the pointer over the field (where the X server then
    // sends the keys); they still compose, into the field the program focused.
    Command("xdotool mousemove 100 85");
    const std::string windowId = std::to_string(s_backEnd->GetXWindow(w.m_hWnd));
    Command("xdotool windowfocus " + windowId);
    ASSERT_TRUE(PumpUntil([&] { return Command("xdotool getwindowfocus").find(windowId) == 0; }));
    // The spot is still the field's caret (the field lies at 10,10 in the
    // window), and it follows the caret as it moves.
    EXPECT_TRUE(spotAt(w.m_hWnd, POINT{50, 34}));
    SetCompositionPoint(field.m_hWnd, POINT{60, 4}, 20);
    EXPECT_TRUE(spotAt(w.m_hWnd, POINT{70, 34}));
    Command("xdotool key --delay 30 h a o 1");
    ASSERT_TRUE(PumpUntil([&] { return TypedText(field) == "你好"; })) << TypedText(field);
    EXPECT_EQ(TypedText(w), "");
    SetFocus(w.m_hWnd);
    w.DestroyWindow();
}

// A window whose input context the input method holds goes at once, and
// the input method still composes for the windows that come after it
// (destroying a context waits for the input method's answer: it must not
// wait on the thread that reads the display).
TEST_F(X11InputMethod, AWindowWithAnInputContextGoesAtOnce) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::seconds(120), [&] { return done; })) return;
        std::fprintf(stderr, "destroying windows with input contexts hung\n");
        std::_Exit(1);
    });
    for (int i = 0; i < 12; ++i) {
        CRecorder w(gdi::RGB(20, 20, 90));
        CRecorder field(gdi::RGB(200, 200, 200));
        ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{60, 60, 260, 160}, nullptr, "Talmo goes"));
        ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, w.m_hWnd));
        ASSERT_TRUE(PumpUntil([&] { return field.m_paints > 0 && Viewable(field.m_hWnd); }));
        SetFocus(field.m_hWnd);
        const std::string fieldId = std::to_string(s_backEnd->GetXWindow(field.m_hWnd));
        ASSERT_TRUE(PumpUntil([&] { return Command("xdotool getwindowfocus").find(fieldId) == 0; }));
        // A key through the context: it exists and the input method knows it.
        Command("xdotool key x");
        ASSERT_TRUE(PumpUntil([&] { return field.Has(WM_CHAR, 'x'); }));
        w.DestroyWindow();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    CRecorder w(gdi::RGB(20, 90, 20));
    CRecorder field(gdi::RGB(200, 200, 200));
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{60, 60, 260, 160}, nullptr, "Talmo after"));
    ASSERT_TRUE(CreateWindowEx(&field, 0, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 40}, w.m_hWnd));
    ASSERT_TRUE(PumpUntil([&] { return field.m_paints > 0 && Viewable(field.m_hWnd); }));
    SetFocus(field.m_hWnd);
    Command("xdotool key --delay 30 shift+space m a 1 shift+space");
    ASSERT_TRUE(PumpUntil([&] { return TypedText(field) == "吗"; })) << TypedText(field);
    SetFocus(w.m_hWnd);
    w.DestroyWindow();
}

}  // namespace
