#include "ui/controls/BusyDlg.h"

#include <cmath>
#include <cstdarg>
#include <numbers>
#include <vector>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/skin/MemDC.h"

namespace ui::controls {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace look = platform::win::look;

// ---------------------------------------------------------------- animation

CBusyAnimation::~CBusyAnimation() {
    if (m_hWnd != nullptr) DestroyWindow();
}

void CBusyAnimation::Play() {
    m_frame = 0;
    SetTimer(kFrameTimer, kFramePeriod);
    InvalidateRect(m_hWnd, nullptr, 0);
}

void CBusyAnimation::Paint() {
    PAINTSTRUCT ps;
    gdi::CDC* paint = BeginPaint(m_hWnd, &ps);
    if (paint == nullptr) return;
    {
        gdi::RECT client;
        GetClientRect(m_hWnd, &client);
        CMemDCOld dc(paint, &client);
        const HWND parent = GetParent(m_hWnd);
        const auto brush = parent != nullptr ? reinterpret_cast<gdi::HBRUSH>(SendMessage(
                                                   parent, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(m_hWnd)))
                                             : nullptr;
        dc.FillSolidRect(client, brush != nullptr && !brush->hollow ? brush->colour : look::kWindowBackground);
        const double cx = (client.left + client.right) / 2.0, cy = (client.top + client.bottom) / 2.0;
        const double radius = std::min(client.right - client.left, client.bottom - client.top) / 2.0 - 3;
        for (int i = 0; i < kFrames; ++i) {
            const double angle = 2 * std::numbers::pi * i / kFrames - std::numbers::pi / 2;
            // The lit dot and a fading tail behind it.
            const int behind = (m_frame - i + kFrames) % kFrames;
            const gdi::COLORREF colour = behind == 0   ? look::kPrimary
                                         : behind == 1 ? look::Mix(look::kPrimary, look::kBorder, 128)
                                                       : look::kBorder;
            look::Circle(dc, cx + radius * std::cos(angle), cy + radius * std::sin(angle), 2.5, colour,
                         look::kNoColour);
        }
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CBusyAnimation::ControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            if (wParam == kFrameTimer) {
                m_frame = (m_frame + 1) % kFrames;
                InvalidateRect(m_hWnd, nullptr, 0);
                return 0;
            }
            break;
        default:
            break;
    }
    return CControlBase::ControlProc(message, wParam, lParam);
}

// --------------------------------------------------------------- the dialog

DialogTemplate CBusyDlg::Template() {
    DialogTemplate t;
    t.cx = 186;
    t.cy = 93;
    t.style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
    t.items.push_back(DialogItem{"Static", "Static", kTextId, 7, 7, 172, 25, WS_CHILD | WS_VISIBLE | SS_CENTER, 0});
    t.items.push_back(
        DialogItem{CBusyAnimation::kClassName, "", kAnimationId, 7, 39, 172, 20, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(DialogItem{"Button", "Abort", kAbortId, 129, 72, 50, 14, WS_CHILD | WS_TABSTOP, 0});
    return t;
}

CBusyDlg::CBusyDlg(HWND parent) : CDialog(Template()), m_parent(parent) {}

CBusyDlg::~CBusyDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

HWND CBusyDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.className != CBusyAnimation::kClassName) return CDialog::CreateItem(item, rect);
    if (!m_animation.Create(m_hWnd, rect, item.id, item.style)) return nullptr;
    SetDlgCtrlID(m_animation.m_hWnd, item.id);
    return m_animation.m_hWnd;
}

int CBusyDlg::Run(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> buffer(static_cast<size_t>(std::max(needed, 0)) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    m_text.assign(buffer.data(), static_cast<size_t>(std::max(needed, 0)));
    {
        platform::MutexLock lock(m_lock);
        m_state = State::Showing;
    }
    const int result = DoModal(m_parent);
    {
        platform::MutexLock lock(m_lock);
        m_state = State::Returned;
        // What came after the ending tick belongs to this run.
        m_finish.Reset();
    }
    return result;
}

void CBusyDlg::Finish(int code) {
    platform::MutexLock lock(m_lock);
    if (m_state == State::Returned) return;  // late: its run has ended
    m_result = code;
    m_finish.Set();
}

void CBusyDlg::SetAbortNotify(HWND window, UINT message) {
    m_abortWindow = window;
    m_abortMessage = message;
}

void CBusyDlg::OnPaint(gdi::CDC& dc) {
    CDialog::OnPaint(dc);
    // A thin frame: the window has no caption to set it off.
    gdi::RECT client;
    GetClientRect(m_hWnd, &client);
    gdi::CBrush frame(look::kBorder);
    dc.FrameRect(client, &frame);
}

void CBusyDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kTextId, m_text); }

BOOL CBusyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    TranslateWindow(theTranslator(), m_hWnd, false);
    SetTimer(kPollTimer, kPollPeriod);
    m_animation.Play();
    if (m_abortWindow != nullptr && m_abortMessage != 0) ShowWindow(GetDlgItem(kAbortId), SW_SHOW);
    return 1;
}

void CBusyDlg::OnTimer(UINT_PTR id) {
    if (id != kPollTimer || !m_finish.Wait(0)) return;
    KillTimer(kPollTimer);
    int result = 1;
    {
        platform::MutexLock lock(m_lock);
        result = m_result;
    }
    EndDialog(result);
}

void CBusyDlg::OnAbort() {
    EnableWindow(GetDlgItem(kAbortId), 0);
    SendNotifyMessage(m_abortWindow, m_abortMessage, 0, 0);
}

bool CBusyDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (CommandId(wParam)) {
        case IDOK:
        case IDCANCEL:
            return true;  // Enter, Escape and closing do nothing
        case kAbortId:
            OnAbort();
            return true;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CBusyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kEndMessage:
            EndDialog(1);
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::controls
