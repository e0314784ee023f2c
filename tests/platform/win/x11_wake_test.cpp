// The X11 back end's event thread against other X clients: a client of the
// same server that sends the back end's own wake message type to every
// window ends nothing, and the windows go on taking clicks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/X11BackEnd.h"
#include "tests/platform/win/X11TestSupport.h"

// Only for the foreign client's own connection.
#include <X11/Xlib.h>

namespace {

using namespace platform::win;
using xtest::Command;
using xtest::XServer;

class CClickCounter : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONUP) ++m_clicks;
        return CWindow::WindowProc(message, wParam, lParam);
    }
    int m_clicks = 0;
};

// Another X client: a ClientMessage of type `type` with `words` to every
// window of the screen (the back end's hidden ones among them); true once
// the server has taken them all.
bool SendToEveryWindow(const char* type, const long (&words)[5]) {
    Display* foreign = XOpenDisplay(XServer::Get().Display().c_str());
    if (foreign == nullptr) return false;
    const Atom atom = XInternAtom(foreign, type, False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(foreign, DefaultRootWindow(foreign), &root, &parent, &children, &count);
    std::vector<::Window> targets(children, children + count);
    if (children != nullptr) XFree(children);
    for (const ::Window target : targets) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = atom;
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = words[i];
        XSendEvent(foreign, target, False, NoEventMask, &e);
    }
    XSync(foreign, False);
    XCloseDisplay(foreign);
    return !targets.empty();
}

class X11Wake : public xtest::BackEndSuite {};

TEST_F(X11Wake, AnotherClientsWakeMessageEndsNothing) {
    CClickCounter w;
    ASSERT_TRUE(CreateWindowEx(&w, 0, WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 200}, nullptr, "Talmo wake"));
    ASSERT_TRUE(xtest::PumpUntil([&] { return Viewable(w.m_hWnd); }));
    // Empty words, and words that might pass for a secret.
    const long empty[5] = {0, 0, 0, 0, 0};
    const long guessed[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(SendToEveryWindow("_TALMO_WAKE", empty));
    ASSERT_TRUE(SendToEveryWindow("_TALMO_WAKE", guessed));
    // The server gives a client its events in order: a click after the
    // messages arrives only when the event thread still runs.
    Command("xdotool mousemove 150 150 click 1");
    EXPECT_TRUE(xtest::PumpUntil([&] { return w.m_clicks == 1; }));
    w.DestroyWindow();
}

}  // namespace
