#include "ui/controls/CustomCtrl.h"

#include "ui/controls/QualityCtrl.h"
#include "ui/controls/WindowClass.h"
#include "ui/skin/MemDC.h"

namespace ui::controls {

using namespace platform::win;

CCustomCtrl::CCustomCtrl(std::string className) : m_className(std::move(className)) { EnsureControlClass(m_className); }

bool CCustomCtrl::CreateCustomWindow(DWORD exStyle, DWORD style, const RECT& rect, HWND parent,
                                     const std::string& title) {
    return CreateClassWindow(this, m_className, exStyle, style, rect, parent, title);
}

void CCustomCtrl::PaintBuffered(const std::function<void(platform::gdi::CDC&, const RECT&)>& draw) {
    PAINTSTRUCT ps;
    platform::gdi::CDC* target = BeginPaint(m_hWnd, &ps);
    if (target == nullptr) return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    {
        CMemDCOld dc(target, &client);
        draw(dc, client);
    }
    EndPaint(m_hWnd, &ps);
}

CCustomStatusBarCtrl::CCustomStatusBarCtrl() = default;

CCustomStatusBarCtrl::~CCustomStatusBarCtrl() {
    if (m_pQualityCtrl) m_pQualityCtrl->DestroyWindow();
}

LRESULT CCustomStatusBarCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            CStatusBar::WindowProc(message, wParam, lParam);
            m_pQualityCtrl = std::make_unique<CQualityCtrl>();
            m_pQualityCtrl->Create("QualityCtrl", RECT{}, m_hWnd, kQualityCtrlId, WS_CHILD);
            RepositionQualityCtrl();
            return 0;
        }
        case SB_SETPARTS: {
            // The indicator takes its place as soon as the parts are known,
            // before the bar is first drawn.
            const LRESULT result = CStatusBar::WindowProc(message, wParam, lParam);
            RepositionQualityCtrl();
            return result;
        }
        case WM_SIZE: {
            const LRESULT result = CStatusBar::WindowProc(message, wParam, lParam);
            RepositionQualityCtrl();
            return result;
        }
        case WM_DESTROY:
            if (m_pQualityCtrl) {
                m_pQualityCtrl->DestroyWindow();
                m_pQualityCtrl.reset();
            }
            break;
        default:
            break;
    }
    return CStatusBar::WindowProc(message, wParam, lParam);
}

void CCustomStatusBarCtrl::RepositionQualityCtrl() {
    int rights[3] = {0, 0, 0};
    SendMessage(m_hWnd, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(rights));
    RECT client;
    GetClientRect(m_hWnd, &client);
    const RECT place{0 + 2, 0 + 4, rights[0] - 2, client.bottom - client.top - 2};
    if (!m_pQualityCtrl || m_pQualityCtrl->GetSafeHwnd() == nullptr) return;
    // Shown only while the first part leaves it room (a bar of one part
    // reaching to the edge has none).
    const HWND quality = m_pQualityCtrl->GetSafeHwnd();
    const bool room = rights[0] > 0 && place.right > place.left && place.bottom > place.top;
    MoveWindow(quality, place.left, place.top, place.right - place.left, place.bottom - place.top, 0);
    ShowWindow(quality, room ? SW_SHOW : SW_HIDE);
}

HTREEITEM CCustomTreeCtrl::Next(WPARAM code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessage(m_hWnd, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CCustomTreeCtrl::GetFirstItem() { return Next(TVGN_ROOT, nullptr); }

HTREEITEM CCustomTreeCtrl::GetNextItemPreOrder(HTREEITEM item, bool descend) {
    if (item == nullptr) return nullptr;
    if (descend) {
        if (HTREEITEM child = Next(TVGN_CHILD, item)) return child;
    }
    if (HTREEITEM sibling = Next(TVGN_NEXT, item)) return sibling;
    if (HTREEITEM parent = Next(TVGN_PARENT, item)) return GetNextItemPreOrder(parent, false);
    return nullptr;
}

}  // namespace ui::controls
