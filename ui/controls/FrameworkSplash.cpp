#include "ui/controls/FrameworkSplash.h"

#include <algorithm>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/win/WindowDisplay.h"
#include "ui/skin/ShellOpen.h"

namespace Tav::Ng::Gui::_Internal::SplashScreen::_Private {

namespace gdi = platform::gdi;
namespace win = platform::win;

namespace {

constexpr win::UINT_PTR kCloseTimer = 1;

}  // namespace

// A plain push button that tells its parent of a click with WM_COMMAND.
class CSplashButton : public win::CWindow {
public:
    CSplashButton(std::string text, int command, gdi::CFont* font)
        : m_text(std::move(text)), m_command(command), m_font(font) {}

    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        switch (message) {
            case win::WM_PAINT: {
                win::PAINTSTRUCT ps;
                gdi::CDC* dc = win::BeginPaint(m_hWnd, &ps);
                gdi::RECT r;
                win::GetClientRect(m_hWnd, &r);
                dc->FillSolidRect(r, win::kButtonFaceColour);
                gdi::CBrush frame(gdi::RGB(160, 160, 160));
                dc->FrameRect(r, &frame);
                gdi::CFont* old = dc->SelectObject(m_font);
                dc->SetBkMode(gdi::TRANSPARENT);
                dc->SetTextColor(win::IsWindowEnabled(m_hWnd) ? gdi::RGB(0, 0, 0) : gdi::RGB(109, 109, 109));
                dc->DrawText(m_text, &r, gdi::DT_SINGLELINE | gdi::DT_CENTER | gdi::DT_VCENTER);
                dc->SelectObject(old);
                win::EndPaint(m_hWnd, &ps);
                return 0;
            }
            case win::WM_LBUTTONUP:
                if (win::IsWindowEnabled(m_hWnd))
                    win::PostMessage(win::GetParent(m_hWnd), win::WM_COMMAND, static_cast<win::WPARAM>(m_command), 0);
                return 0;
            default:
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }

private:
    std::string m_text;
    int m_command;
    gdi::CFont* m_font;
};

CSplashWnd::CSplashWnd() = default;

CSplashWnd::~CSplashWnd() = default;

bool CSplashWnd::CreateSplash() {
    if (m_hWnd != nullptr && win::IsWindow(m_hWnd)) {
        // Brought forward.
        win::ShowWindow(m_hWnd, win::SW_HIDE);
        win::ShowWindow(m_hWnd, win::SW_SHOW);
        return true;
    }
    std::string header;
    {
        const platform::MutexLock lock(m_lock);
        m_keepOpen = true;
        header = m_header;
    }
    gdi::LOGFONT lf;
    lf.lfHeight = -12;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    m_normalFont.CreateFontIndirect(&lf);
    lf.lfHeight *= 2;
    m_bigFont.CreateFontIndirect(&lf);
    gdi::RECT work;
    win::GetWorkArea(&work);
    const int left = work.left + (work.right - work.left - 400) / 2;
    const int top = work.top + (work.bottom - work.top - 300) / 2;
    if (!win::CreateWindowEx(this, win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST, win::WS_POPUP,
                             gdi::RECT{left, top, left + 400, top + 300}, nullptr, header))
        return false;
    const struct {
        const char* text;
        int command;
        gdi::RECT rect;
        bool visible;
    } buttons[3] = {{"Show Logfile", kShowLogfileCommand, {10, 50, 110, 74}, true},
                    {"Show Tracefile", kShowTracefileCommand, {115, 50, 215, 74}, true},
                    {"Cancel", kCancelCommand, {220, 50, 320, 74}, false}};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = std::make_unique<CSplashButton>(buttons[i].text, buttons[i].command, &m_normalFont);
        win::CreateWindowEx(m_buttons[i].get(), 0,
                            win::WS_CHILD | win::WS_DISABLED | (buttons[i].visible ? win::WS_VISIBLE : 0),
                            buttons[i].rect, m_hWnd, buttons[i].text);
    }
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    return true;
}

void CSplashWnd::SetHeader(const std::string& text) {
    const win::HWND hwnd = m_hWnd;
    if (hwnd != nullptr && win::IsWindow(hwnd)) {
        win::SendNotifyMessage(hwnd, kSplashHeaderMessage, 0, win::MakePayload(std::make_unique<std::string>(text)));
        win::SetWindowText(hwnd, GetHeader());
        return;
    }
    const platform::MutexLock lock(m_lock);
    m_header = text;
}

void CSplashWnd::AddLine(const std::string& text) {
    const win::HWND hwnd = m_hWnd;
    if (hwnd != nullptr && win::IsWindow(hwnd)) {
        win::SendNotifyMessage(hwnd, kSplashNewLineMessage, 0, win::MakePayload(std::make_unique<std::string>(text)));
        return;
    }
    const platform::MutexLock lock(m_lock);
    m_lines.push_back(text);
}

void CSplashWnd::ContinueLine(const std::string& text) {
    const win::HWND hwnd = m_hWnd;
    if (hwnd != nullptr && win::IsWindow(hwnd)) {
        win::SendNotifyMessage(hwnd, kSplashContinueLineMessage, 0,
                               win::MakePayload(std::make_unique<std::string>(text)));
        return;
    }
    const platform::MutexLock lock(m_lock);
    m_lines.push_back(text);
}

void CSplashWnd::EnableButtons() {
    for (int i = 0; i < 2; ++i) {
        if (!m_buttons[i]) continue;
        win::EnableWindow(m_buttons[i]->m_hWnd, 1);
        win::InvalidateRect(m_buttons[i]->m_hWnd, nullptr, 1);
    }
}

void CSplashWnd::StartClose() {
    if (m_hWnd != nullptr) win::SetTimer(m_hWnd, kCloseTimer, 2000);
}

std::string CSplashWnd::GetHeader() {
    const platform::MutexLock lock(m_lock);
    return m_header;
}

std::vector<std::string> CSplashWnd::GetLines() {
    const platform::MutexLock lock(m_lock);
    return m_lines;
}

bool CSplashWnd::IsKeptOpen() {
    const platform::MutexLock lock(m_lock);
    return m_keepOpen;
}

win::HWND CSplashWnd::GetButton(int command) const {
    const int index = command - kShowLogfileCommand;
    return index >= 0 && index < 3 && m_buttons[index] ? m_buttons[index]->m_hWnd : nullptr;
}

void CSplashWnd::AppendLine(const std::string& text, bool continued) {
    {
        const platform::MutexLock lock(m_lock);
        if (continued && !m_lines.empty())
            m_lines.back() += text;
        else
            m_lines.push_back(text);
    }
    win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSplashWnd::OnPaint() {
    win::PAINTSTRUCT ps;
    gdi::CDC* dc = win::BeginPaint(m_hWnd, &ps);
    if (dc == nullptr) return;
    gdi::RECT client;
    win::GetClientRect(m_hWnd, &client);
    dc->FillSolidRect(client, win::kButtonFaceColour);
    dc->SetBkColor(win::kButtonFaceColour);
    dc->SetBkMode(gdi::OPAQUE);
    std::string header;
    std::vector<std::string> lines;
    {
        const platform::MutexLock lock(m_lock);
        header = m_header;
        lines = m_lines;
    }
    gdi::CFont* old = dc->SelectObject(&m_bigFont);
    dc->TextOut(10, 10, header);
    dc->SelectObject(&m_normalFont);
    int y = client.bottom - 30;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        dc->TextOut(10, y, *it);
        y -= 14;
        if (y < 80) break;
    }
    dc->SelectObject(old);
    win::EndPaint(m_hWnd, &ps);
}

void CSplashWnd::OnCommand(int command) {
    std::string path;
    {
        const Tav::Ng::Synchronization::CFrameworkLock lock;
        if (command == kShowLogfileCommand)
            path = Tav::Ng::LogTrace::CLog::GetInstance().GetFilePath();
        else if (command == kShowTracefileCommand)
            path = Tav::Ng::LogTrace::CTrace::GetInstance().GetFilePath();
    }
    ui::controls::OpenWithDesktopHandler(path);  // the viewer for its type
}

win::LRESULT CSplashWnd::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case kSplashHeaderMessage:
        case kSplashNewLineMessage:
        case kSplashContinueLineMessage: {
            std::unique_ptr<std::string> text = win::TakeMessagePayload<std::string>(lParam);
            if (!text) return 0;
            if (message == kSplashHeaderMessage) {
                {
                    const platform::MutexLock lock(m_lock);
                    m_header += *text;
                }
                win::InvalidateRect(m_hWnd, nullptr, 1);
            } else {
                AppendLine(*text, message == kSplashContinueLineMessage);
            }
            return 0;
        }
        case win::WM_PAINT:
            OnPaint();
            return 0;
        case win::WM_COMMAND:
            OnCommand(static_cast<int>(wParam & 0xFFFF));
            return 0;
        case win::WM_LBUTTONDOWN: {
            // A click anywhere drags the window.
            m_dragging = true;
            win::GetCursorPos(&m_dragFrom);
            win::SetCapture(m_hWnd);
            return 0;
        }
        case win::WM_MOUSEMOVE:
            if (m_dragging) {
                gdi::POINT now;
                win::GetCursorPos(&now);
                gdi::RECT r;
                win::GetWindowRect(m_hWnd, &r);
                win::MoveWindow(m_hWnd, r.left + now.x - m_dragFrom.x, r.top + now.y - m_dragFrom.y, r.right - r.left,
                                r.bottom - r.top, 0);
                m_dragFrom = now;
            }
            return 0;
        case win::WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                win::ReleaseCapture();
            }
            return 0;
        case win::WM_TIMER:
            if (wParam == kCloseTimer) {
                KillTimer(kCloseTimer);
                {
                    const platform::MutexLock lock(m_lock);
                    m_keepOpen = false;
                }
                win::PostMessage(m_hWnd, win::WM_CLOSE, 0, 0);
            }
            return 0;
        case win::WM_CLOSE:
            if (IsKeptOpen()) return 0;
            DestroyWindow();
            return 0;
        default:
            return CWindow::WindowProc(message, wParam, lParam);
    }
}

void CSplashWnd::PostNcDestroy() {
    m_bigFont.DeleteObject();
    m_normalFont.DeleteObject();
    win::PostQuitMessage(0);  // the thread ends with its window
}

CSplashThread::~CSplashThread() { Join(); }

void CSplashThread::Start(CSplashWnd& window) {
    if (m_thread.joinable() && window.m_hWnd != nullptr) {
        window.CreateSplash();  // brings it forward, on this thread's behalf
        return;
    }
    Join();
    m_thread = std::thread([this, &window] {
        win::MSG msg;
        win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
        const bool created = window.CreateSplash();
        m_windowCreated.Set();
        if (!created) return;
        while (win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
    });
    m_windowCreated.Wait();
}

void CSplashThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace Tav::Ng::Gui::_Internal::SplashScreen::_Private

namespace ui::controls {

using namespace Tav::Ng::Gui::_Internal::SplashScreen::_Private;

CFrameworkSplash::CFrameworkSplash() : m_window(std::make_unique<CSplashWnd>()) {}

CFrameworkSplash::~CFrameworkSplash() {
    // A window still open is closed at once, so that its thread ends.
    const platform::win::HWND hwnd = m_window->m_hWnd;
    if (hwnd != nullptr && platform::win::IsWindow(hwnd)) {
        platform::win::KillTimer(hwnd, 1);
        platform::win::PostMessage(hwnd, platform::win::WM_TIMER, 1, 0);
    }
    m_thread.Join();
}

void CFrameworkSplash::ShowSplash() { m_thread.Start(*m_window); }
void CFrameworkSplash::CloseSplash() { m_window->StartClose(); }
void CFrameworkSplash::SetSplashHeader(const std::string& caption) { m_window->SetHeader(caption); }
void CFrameworkSplash::AddSplashLine(const std::string& text) { m_window->AddLine(text); }
void CFrameworkSplash::ContinueSplashLine(const std::string& text) { m_window->ContinueLine(text); }
void CFrameworkSplash::EnableSplashButtons() { m_window->EnableButtons(); }

}  // namespace ui::controls
