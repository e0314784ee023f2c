/*
 * Gives a control of its own window class a tooltip. The tooltip window is made on first need,
 * holds a single tool for the control, and is fed the mouse messages that pass through WindowProc.
 * WindowProc then hands every message on to ControlProc, which passes it to CWindow.
 */
#include "ui/controls/ControlBase.h"

#include "platform/win/controls/Control.h"
#include "ui/controls/WindowClass.h"
#include "ui/shell/Helpers.h"

namespace ui::controls {

using namespace platform::win;

namespace {
constexpr LPARAM kMaxTipWidth = 400;
}

CControlBase::CControlBase(std::string className) : m_className(std::move(className)) {
    // The class is registered here so that it exists before Create makes a window of it.
    RegisterWindowClass(m_className);
}

CControlBase::~CControlBase() {
    // The control holds the tooltip by handle and destroys it itself.
    if (m_toolTip != nullptr) platform::win::DestroyWindow(m_toolTip);
}

void CControlBase::RegisterWindowClass(const std::string& className) { EnsureControlClass(className); }

bool CControlBase::Create(HWND parent, const RECT& rect, int id, DWORD style) {
    // Kept because SetToolTipText names the tool by this id; it is not passed on to the window's
    // creation.
    m_id = id;
    return CreateClassWindow(this, m_className, 0, style, rect, parent);
}

void CControlBase::EnsureToolTip() {
    // A handle whose window is already gone counts as none, and a new tooltip is made.
    if (m_toolTip != nullptr && IsWindow(m_toolTip)) return;
    m_toolTip = CreateControl("tooltips_class32", TTS_ALWAYSTIP, 0, RECT{}, m_hWnd, 0);
    if (m_toolTip == nullptr) return;
    // Switched off until a text is set, so no empty tip can appear.
    SendMessage(m_toolTip, TTM_ACTIVATE, 0, 0);
    SendMessage(m_toolTip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
}

void CControlBase::SetToolTipText(const char* text, bool activate) {
    if (text == nullptr) return;
    EnsureToolTip();
    if (m_toolTip == nullptr) return;
    TOOLINFO info;
    info.hwnd = m_hWnd;
    info.uId = static_cast<UINT_PTR>(m_id);
    // lpszText wants a writable pointer; the copy lives until the function returns, which covers
    // the sent messages below.
    std::string copy(text);
    info.lpszText = copy.data();
    // The tool is added only once, over the client area; later calls find a count of 1 and just
    // change its text.
    if (SendMessage(m_toolTip, TTM_GETTOOLCOUNT, 0, 0) == 0) {
        GetClientRect(m_hWnd, &info.rect);
        SendMessage(m_toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessage(m_toolTip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
    SendMessage(m_toolTip, TTM_ACTIVATE, activate ? 1 : 0, 0);
}

void CControlBase::SetToolTip(uint32_t stringId, bool activate) {
    const std::string text = ui::shell::LoadTranslatedString(stringId);
    // An id without a text leaves the present tip and its state alone.
    if (!text.empty()) SetToolTipText(text.c_str(), activate);
}

void CControlBase::ActivateToolTip(bool activate) {
    // With no tool added yet there is nothing to show, so the request is dropped, not remembered.
    if (m_toolTip == nullptr || SendMessage(m_toolTip, TTM_GETTOOLCOUNT, 0, 0) == 0) return;
    SendMessage(m_toolTip, TTM_ACTIVATE, activate ? 1 : 0, 0);
}

LRESULT CControlBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool mouse = message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                       message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN ||
                       message == WM_MOUSELEAVE;
    if (mouse && m_toolTip != nullptr && IsWindow(m_toolTip)) {
        // The tooltip has no mouse input of its own over the control; these relayed messages are
        // what its timing runs on.
        MSG msg{m_hWnd, message, wParam, lParam, 0, {}};
        SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    return ControlProc(message, wParam, lParam);
}

LRESULT CControlBase::ControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CWindow::WindowProc(message, wParam, lParam);
}

bool CControlBase::PreTranslateMessage(MSG* msg) {
    EnsureToolTip();
    if (m_toolTip != nullptr) SendMessage(m_toolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    // The message is only watched, never taken, so normal handling goes on.
    return false;
}

}  // namespace ui::controls
