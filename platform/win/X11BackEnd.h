#pragma once
// The display back end over X11: every window is an X window (children are
// X subwindows), painted from its back buffer; X input arrives as window
// messages with virtual-key codes; shapes, focus, capture, cursors, hot
// keys, synthesised keys (XTest), idle time (XScreenSaver), monitors
// (XRandR), the clipboard and notification-area icons. A layered window made
// while a compositing manager runs has 32-bit pixels whose alpha carries its
// opacity; other layered windows carry it as _NET_WM_WINDOW_OPACITY.
//
// Open reads the screen's scale once (ScreenScale.h) and sets it as the
// display's: each X window is that many times its window's size, and the
// places, sizes and points the server reports come back divided by it.
//
// Install with SetWindowBackEnd after Open; X events are read on a thread
// of the back end's own and posted to the windows' threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"

namespace platform::win {

// A square picture of a window's icon: `size` x `size` pixels, each
// 0xAARRGGBB (not premultiplied), row by row.
struct IconPicture {
    int size = 0;
    std::vector<uint32_t> pixels;
};

// What the window manager, the task bar and the desktop know the program's
// windows by: the instance and class names of WM_CLASS and the icon in the
// sizes it is drawn in (_NET_WM_ICON). Empty names or no pictures: none.
struct WindowIdentity {
    std::string instanceName;
    std::string className;
    std::vector<IconPicture> icons;
};

class CX11BackEnd : public IDisplayBackEnd {
public:
    CX11BackEnd();
    ~CX11BackEnd() override;
    CX11BackEnd(const CX11BackEnd&) = delete;
    CX11BackEnd& operator=(const CX11BackEnd&) = delete;

    // Connects to the display (null: $DISPLAY); false when it cannot.
    bool Open(const char* displayName = nullptr);
    // What runs, once, when the connection to the display is lost (the
    // server ended or the link broke): the program ends in its own steps.
    // It runs on the thread that noticed the loss, inside Xlib, and must
    // not call X itself. Set it before Open. After the loss the back end
    // stays usable: its X calls do nothing and its event thread has ended.
    void SetOnDisplayLost(std::function<void()> handler);
    bool IsDisplayLost() const;
    // Stops the event thread and disconnects; windows left lose their X side.
    void Close();
    // The X window of a window (0 when it has none).
    unsigned long GetXWindow(HWND hwnd) const;
    // Where the input method of the window's top-level window was last told
    // to show what is composed: the X window it composes for and the spot
    // in that window's pixels. False when it was told nothing.
    bool GetCompositionSpot(HWND hwnd, unsigned long* window, POINT* spot) const;
    // Every top-level window made from now on carries this identity, with
    // the process (_NET_WM_PID) and the machine (WM_CLIENT_MACHINE) it runs
    // on; a dialog is marked as one and kept with its owner
    // (WM_TRANSIENT_FOR, _NET_WM_WINDOW_TYPE_DIALOG).
    void SetIdentity(WindowIdentity identity);

    void OnWindowCreated(HWND hwnd) override;
    void OnWindowDestroyed(HWND hwnd) override;
    void OnPlacementChanged(HWND hwnd) override;
    void OnStyleChanged(HWND hwnd) override;
    void OnShowWindow(HWND hwnd, bool show) override;
    void OnMinimizeWindow(HWND hwnd) override;
    void OnPresent(HWND hwnd) override;
    void OnShapeChanged(HWND hwnd) override;
    void OnFocus(HWND hwnd) override;
    void OnCapture(HWND hwnd) override;
    void OnCursor(Cursor cursor) override;
    void OnTitle(HWND hwnd) override;
    void OnUrgency(HWND hwnd, bool urgent) override;
    void OnTopMost(HWND hwnd, bool on) override;
    void OnOpacity(HWND hwnd, uint8_t alpha) override;
    void OnCompositionPoint(HWND hwnd, POINT at) override;
    bool OnRegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) override;
    bool OnUnregisterHotKey(HWND hwnd, int id) override;
    bool OnSendKey(int virtualKey, bool down) override;
    DWORD OnIdleMilliseconds() override;
    int OnKeyboardRepeatDelay() override;
    bool OnSuspendScreenSaver(bool suspend) override;
    bool OnBeep(DWORD frequency, DWORD milliseconds) override;
    int OnBitsPerPixel() override;
    bool OnMonitors(std::vector<Monitor>* monitors) override;
    bool OnWindowAtPoint(POINT screen, HWND* window) override;
    bool OnSetClipboard(const std::string& text) override;
    bool OnTrayIcon(int operation, HWND owner, UINT id, UINT callbackMessage, HBITMAP icon,
                    const std::string& tip) override;
    bool OnGetClipboard(std::string* text, bool* handled) override;
    bool OnTrayIconRect(HWND owner, RECT* rect, bool* hidden) override;
    bool OnNotificationAreaRect(RECT* rect) override;

private:
    void CloseLost();

    struct State;
    std::unique_ptr<State> m_state;
};

// The virtual key of an X key symbol (0 when none), and back.
int VirtualKeyFromKeysym(unsigned long keysym);
unsigned long KeysymFromVirtualKey(int virtualKey);

}  // namespace platform::win
