#include "ui/contacts/SkypeImportLink.h"

#include "platform/win/WindowMessages.h"

namespace ui::contacts {

namespace win = platform::win;
using ::contacts::import::CSkypeImport;

namespace {
constexpr win::UINT_PTR kTimeoutTimer = 1;
// Work handed to the worker from other threads: wParam the time-out in ms (0 kill).
constexpr win::UINT kSetTimeout = win::WM_USER + 1;
constexpr win::UINT kQuit = win::WM_USER + 2;
}  // namespace

class CSkypeImportLink::CHiddenWindow final : public win::CWindow {
public:
    CHiddenWindow(CSkypeImportLink& link, CSkypeImport& client) : m_link(link), m_client(client) {}
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        win::LRESULT result = 0;
        switch (message) {
            case win::WM_DESTROY:
                m_link.m_window = nullptr;
                win::PostQuitMessage(0);
                return 0;
            case kQuit:
                DestroyWindow();
                return 0;
            case kSetTimeout:
                Arm(static_cast<uint32_t>(wParam));
                return 0;
            case win::WM_TIMER:
                KillTimer(kTimeoutTimer);
                if (wParam == kTimeoutTimer && m_armed) {
                    m_armed = false;
                    m_client.OnTimeout();
                }
                return 0;
            default:
                if (m_client.OnWindowMessage(message, wParam, lParam, result)) return result;
                return CWindow::WindowProc(message, wParam, lParam);
        }
    }
    void Arm(uint32_t ms) {
        m_armed = ms != 0;
        if (ms != 0)
            SetTimer(kTimeoutTimer, ms);
        else
            KillTimer(kTimeoutTimer);
    }

private:
    CSkypeImportLink& m_link;
    CSkypeImport& m_client;
    bool m_armed = false;
};

bool CSkypeImportLink::Open(CSkypeImport& client) {
    Close();
    m_ready.Reset();
    m_worker = std::thread([this, &client] { Run(client); });
    m_ready.Wait();
    return m_window.load() != nullptr;
}

void CSkypeImportLink::Run(CSkypeImport& client) {
    CHiddenWindow window(*this, client);
    if (!window.Create()) {
        m_ready.Set();
        return;
    }
    m_window = window.GetSafeHwnd();
    m_thread = win::GetCurrentThreadId();
    m_discover = win::RegisterWindowMessage("SkypeControlAPIDiscover");
    const uint32_t attach = win::RegisterWindowMessage("SkypeControlAPIAttach");
    m_ready.Set();
    client.OnWindowReady(m_discover, attach);
    win::MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
    if (window.GetSafeHwnd() != nullptr) window.DestroyWindow();
    m_window = nullptr;
}

void CSkypeImportLink::Close() {
    if (!m_worker.joinable()) return;
    if (const win::HWND window = m_window.load(); window != nullptr) win::PostMessage(window, kQuit, 0, 0);
    m_worker.join();
    m_window = nullptr;
    m_thread = 0;
}

win::HWND CSkypeImportLink::OwnWindow() { return m_window.load(); }

bool CSkypeImportLink::Send(win::HWND peer, const std::string& command) {
    const win::HWND own = m_window.load();
    if (own == nullptr || peer == nullptr) return false;
    std::string bytes = command;
    win::COPYDATASTRUCT copy{0, static_cast<win::DWORD>(bytes.size() + 1), bytes.data()};
    return win::SendMessage(peer, win::WM_COPYDATA, reinterpret_cast<win::WPARAM>(own),
                            reinterpret_cast<win::LPARAM>(&copy)) != 0;
}

void CSkypeImportLink::BroadcastDiscover() {
    if (const win::HWND own = m_window.load(); own != nullptr)
        win::PostMessage(win::HWND_BROADCAST, m_discover.load(), reinterpret_cast<win::WPARAM>(own), 0);
}

void CSkypeImportLink::SetTimeout(uint32_t ms) {
    const win::HWND own = m_window.load();
    if (own == nullptr) return;
    if (win::GetCurrentThreadId() == m_thread.load()) {
        if (auto* window = static_cast<CHiddenWindow*>(win::GetWindowObject(own))) window->Arm(ms);
        return;
    }
    win::PostMessage(own, kSetTimeout, ms, 0);
}

void CSkypeImportLink::KillTimeout() { SetTimeout(0); }

}  // namespace ui::contacts
