#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/XServer.h"
#include "ui/shell/TrayIconPosition.h"

namespace {

using namespace ui::shell;
namespace win = platform::win;
namespace gdi = platform::gdi;

class COwner : public win::CWindow {};

bool SameRect(const win::RECT& a, const win::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(TrayIconPositionTest, WithoutANotificationAreaThereIsNoPosition) {
    COwner owner;
    ASSERT_TRUE(win::CreateWindowEx(&owner, 0, win::WS_POPUP, win::RECT{0, 0, 10, 10}, nullptr));
    CTrayIconPosition position;
    win::POINT point{7, 7};
    EXPECT_EQ(position.GetTrayIconPosition(point), -1);  // not initialised
    position.Initialize(owner.m_hWnd, -1);
    EXPECT_EQ(position.GetTrayIconPosition(point), -1);
    position.Initialize(owner.m_hWnd, 5);
    EXPECT_EQ(position.GetTrayIconPosition(point), 0);  // headless: no notification area
    EXPECT_EQ(point.x, 7);
    // The area's stand-in: the screen's bottom-right corner.
    win::RECT corner;
    GetTrayAreaRect(corner);
    EXPECT_TRUE(SameRect(corner, win::RECT{1024 - 40, 768 - 20, 1024, 768}));
    owner.DestroyWindow();
}

TEST(TrayIconPositionTest, TheIconsPlaceInTheNotificationAreaOrTheAreaWhenItIsHidden) {
    if (!xtest::XServer::Get().Running()) GTEST_SKIP() << "Xvfb could not be started";
    win::CX11BackEnd backEnd;
    ASSERT_TRUE(backEnd.Open(xtest::XServer::Get().Display().c_str()));
    win::SetWindowBackEnd(&backEnd);
    COwner owner;
    ASSERT_TRUE(win::CreateWindowEx(&owner, 0, win::WS_POPUP, win::RECT{0, 0, 10, 10}, nullptr));
    CTrayIconPosition position;
    position.Initialize(owner.m_hWnd, 5);
    win::POINT point{};
    EXPECT_EQ(position.GetTrayIconPosition(point), 0);  // no notification area yet

    // A notification area of the test's own at 300,400 (100 x 30).
    ::Display* d = XOpenDisplay(xtest::XServer::Get().Display().c_str());
    ASSERT_NE(d, nullptr);
    const ::Window tray = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 400, 100, 30, 0, 0, 0xFFFFFF);
    XSelectInput(d, tray, SubstructureNotifyMask);
    XMapWindow(d, tray);
    XSetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False), tray, CurrentTime);
    XSync(d, False);
    // The owner has no icon yet: the whole area.
    EXPECT_EQ(position.GetTrayIconPosition(point), 1);
    EXPECT_EQ(point.x, 304);
    EXPECT_EQ(point.y, 406);

    gdi::HBITMAP icon = gdi::CreateBitmap(16, 16);
    ASSERT_TRUE(win::AddTrayIcon(owner.m_hWnd, 5, win::WM_APP, icon, "Talmo"));
    gdi::DeleteObject(icon);
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    ::Window iconWindow = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (iconWindow == 0 && std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0)
            iconWindow = static_cast<::Window>(e.xclient.data.l[2]);
    }
    ASSERT_NE(iconWindow, 0u);
    // Docked but not shown yet: still the area.
    win::RECT rect;
    EXPECT_EQ(position.FindIconRect(owner.m_hWnd, 5, rect), 1);
    EXPECT_TRUE(SameRect(rect, win::RECT{300, 400, 400, 430}));
    // Shown at 10,5 in the area: its own rectangle, whatever id is asked.
    XReparentWindow(d, iconWindow, tray, 10, 5);
    XResizeWindow(d, iconWindow, 20, 20);
    XMapWindow(d, iconWindow);
    XSync(d, False);
    EXPECT_EQ(position.FindIconRect(owner.m_hWnd, 99, rect), 1);
    EXPECT_TRUE(SameRect(rect, win::RECT{310, 405, 330, 425}))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    EXPECT_EQ(position.GetTrayIconPosition(point), 1);
    EXPECT_EQ(point.x, 314);
    EXPECT_EQ(point.y, 411);
    // Hidden again in the area: the area.
    XUnmapWindow(d, iconWindow);
    XSync(d, False);
    EXPECT_EQ(position.FindIconRect(owner.m_hWnd, 5, rect), 1);
    EXPECT_TRUE(SameRect(rect, win::RECT{300, 400, 400, 430}));
    GetTrayAreaRect(rect);
    EXPECT_TRUE(SameRect(rect, win::RECT{300, 400, 400, 430}));

    EXPECT_TRUE(win::DeleteTrayIcon(owner.m_hWnd, 5));
    XCloseDisplay(d);
    owner.DestroyWindow();
    win::SetWindowBackEnd(nullptr);
    backEnd.Close();
}

}  // namespace
