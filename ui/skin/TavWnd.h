#pragma once
// A window that paints through one off-screen buffer per paint and, unless
// it is opaque, over the background that its parent draws under it, so that
// a window without a background of its own looks transparent over a skinned
// parent. Every window built on it draws its content in OnDraw.
#include "platform/gdi/Gdi.h"
#include "platform/win/Window.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/MemDC.h"

namespace ui::skin {

// What every window built on the template is, whatever its base class: a
// parent that can be asked for its background.
class CTavWndBase {
public:
    // Draws the whole content in the window's client coordinates; the
    // context need not be the window's own.
    virtual void OnDraw(platform::gdi::CDC* dc) = 0;

protected:
    ~CTavWndBase() = default;
};

template <class T>
class CTavWnd : public T, public CTavWndBase {
public:
    explicit CTavWnd(bool opaque) : m_opaque(opaque) {}

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        switch (message) {
            case platform::win::WM_CREATE:
                return T::WindowProc(message, wParam, lParam) == -1 ? -1 : 0;
            case platform::win::WM_ERASEBKGND:
                T::WindowProc(message, wParam, lParam);
                return 1;
            case platform::win::WM_PAINT:
                OnPaint();
                return 0;
            default:
                return T::WindowProc(message, wParam, lParam);
        }
    }

protected:
    void OnPaint() {
        namespace win = platform::win;
        win::PAINTSTRUCT ps;
        platform::gdi::CDC* paint = win::BeginPaint(this->m_hWnd, &ps);
        if (paint == nullptr) return;
        {
            platform::gdi::RECT client;
            win::GetClientRect(this->m_hWnd, &client);
            // Starts with the window's current look: what a transparent
            // window without a template parent shows under its content.
            ui::controls::CMemDCOld memory(paint, &client, true);
            const win::HWND parent = win::GetParent(this->m_hWnd);
            if (!m_opaque && parent != nullptr) {
                if (auto* painter = dynamic_cast<CTavWndBase*>(win::GetWindowObject(parent))) {
                    platform::gdi::RECT r = client;
                    win::MapWindowPoints(this->m_hWnd, parent, &r);
                    memory.OffsetViewportOrg(-r.left, -r.top);
                    painter->OnDraw(&memory);
                    memory.OffsetViewportOrg(r.left, r.top);
                }
            }
            OnDraw(&memory);
        }
        win::EndPaint(this->m_hWnd, &ps);
    }

private:
    const bool m_opaque;
};

}  // namespace ui::skin
