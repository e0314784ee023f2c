#pragma once
// A window that holds controls headless: it paints the window background,
// records the notifications its controls send, and renders itself with
// them into a picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/PlainLook.h"
#include "tests/platform/gdi/GoldenImage.h"

namespace controltest {

using namespace platform::win;
namespace look = platform::win::look;

inline constexpr const char* kGolden = "tests/platform/win/golden/controls";

// One notification as the parent got it.
struct Note {
    UINT message = 0;  // WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL
    int id = 0;
    UINT code = 0;
    int position = 0;  // the scroll messages' position
    bool operator==(const Note& o) const {
        return message == o.message && id == o.id && code == o.code && position == o.position;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << std::hex << n.message << std::dec << " id " << n.id << " code " << static_cast<int>(n.code)
               << " pos " << n.position << "}";
}
inline Note Command(int id, UINT code) { return Note{WM_COMMAND, id, code, 0}; }
inline Note Notify(int id, UINT code) { return Note{WM_NOTIFY, id, code, 0}; }

class CHost : public CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT ps;
                CDC* dc = BeginPaint(m_hWnd, &ps);
                RECT r;
                GetClientRect(m_hWnd, &r);
                dc->FillSolidRect(r, look::kWindowBackground);
                EndPaint(m_hWnd, &ps);
                return 0;
            }
            case WM_COMMAND:
                notes.push_back(Note{message, static_cast<int>(LoWord(wParam)), HiWord(wParam), 0});
                return 0;
            case WM_NOTIFY: {
                const auto* header = reinterpret_cast<const NMHDR*>(lParam);
                notes.push_back(Note{message, static_cast<int>(header->idFrom), header->code, 0});
                if (onNotify) return onNotify(header);
                return 0;
            }
            case WM_HSCROLL:
            case WM_VSCROLL:
                notes.push_back(Note{message, GetControlId(reinterpret_cast<HWND>(lParam)), LoWord(wParam),
                                     static_cast<int>(static_cast<int16_t>(HiWord(wParam)))});
                return 0;
            case WM_DRAWITEM:
                if (onDrawItem) onDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return 1;
            case WM_MEASUREITEM:
                if (onMeasureItem) onMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
                return 1;
            default:
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }

    std::vector<Note> notes;
    std::function<LRESULT(const NMHDR*)> onNotify;
    std::function<void(const DRAWITEMSTRUCT*)> onDrawItem;
    std::function<void(MEASUREITEMSTRUCT*)> onMeasureItem;
};

// A host of the given size with the controls made in it; destroyed (with
// its controls) at the end.
class Sheet {
public:
    Sheet(int width, int height) {
        EXPECT_TRUE(CreateWindowEx(&host, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height}, nullptr));
    }
    ~Sheet() { host.DestroyWindow(); }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    HWND Add(const std::string& className, DWORD style, const RECT& rect, int id, const std::string& text = {}) {
        HWND hwnd = CreateControl(className, WS_CHILD | WS_VISIBLE | style, 0, rect, host.m_hWnd, id, text);
        EXPECT_NE(hwnd, nullptr) << className;
        return hwnd;
    }
    // The whole sheet as the screen shows it (the caller deletes it).
    platform::gdi::HBITMAP Render() {
        Pump();
        return RenderWindow(host.m_hWnd);
    }
    ::testing::AssertionResult Matches(const std::string& name) {
        platform::gdi::HBITMAP picture = Render();
        ::testing::AssertionResult result = goldentest::MatchesGolden(picture, kGolden, name, 48, 60);
        platform::gdi::DeleteObject(picture);
        return result;
    }
    // Handles what is queued (paints, posted messages).
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }

    CHost host;
};

// States put on a control for its picture (the way input would).
inline void Hover(HWND hwnd) {
    SetInputPointerWindow(hwnd);
    SendMessage(hwnd, WM_MOUSEMOVE, 0, MakeLParam(2, 2));
}
inline void ShowFocus(HWND hwnd) { SendMessage(hwnd, WM_SETFOCUS, 0, 0); }
inline void Disable(HWND hwnd) { EnableWindow(hwnd, 0); }
inline void Click(HWND hwnd, int x, int y) {
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
    SendMessage(hwnd, WM_LBUTTONUP, 0, MakeLParam(x, y));
}
// Whether nothing of `hwnd` waits to be painted.
inline bool NoPaintPending(HWND hwnd) {
    MSG msg;
    return !PeekMessage(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE);
}
inline std::string TextOf(HWND hwnd) {
    char buffer[1024];
    const LRESULT n = SendMessage(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return std::string(buffer, static_cast<size_t>(n));
}
inline LRESULT SendText(HWND hwnd, UINT message, WPARAM wParam, const std::string& text) {
    return SendMessage(hwnd, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace controltest
