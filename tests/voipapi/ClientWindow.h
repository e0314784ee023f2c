#pragma once
// Tests' VoipAPI client: a window on a thread of its own that records what
// it receives (Attach answers and texts) into a log shared by several
// clients, so that the order across clients shows.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Window.h"
#include "platform/win/WindowMessages.h"

namespace voipapi_test {

using namespace platform::win;

struct Received {
    HWND client = nullptr;
    UINT message = 0;     // WM_COPYDATA or the Attach message
    uint64_t number = 0;  // dwData, or the Attach message's lParam
    std::string text;     // the text, or the Attach message's wParam in decimal
};

class CReceiveLog {
public:
    void Add(Received entry) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back(std::move(entry));
        }
        m_changed.notify_all();
    }
    // Waits (with a generous bound) until `count` entries are there.
    bool WaitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_entries.size() >= count; });
    }
    std::vector<Received> Entries() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    void Clear() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_entries;
};

class CClientWindow {
public:
    CClientWindow(CReceiveLog& log, UINT attachMessage) : m_window(log, attachMessage) {
        std::promise<void> created;
        m_thread = std::thread([this, &created] {
            m_threadId = GetCurrentThreadId();
            m_window.Create();
            created.set_value();
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
            m_window.DestroyWindow();
        });
        created.get_future().wait();
    }
    ~CClientWindow() {
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    CClientWindow(const CClientWindow&) = delete;
    CClientWindow& operator=(const CClientWindow&) = delete;

    HWND Handle() const { return m_window.m_hWnd; }

    // Sends one command to the server from this client's window.
    void Send(HWND server, uint32_t number, const std::string& text, uint32_t byteCount = 0) {
        std::string bytes = text;
        COPYDATASTRUCT copy{number, byteCount != 0 ? byteCount : static_cast<DWORD>(bytes.size() + 1), bytes.data()};
        SendMessage(server, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&copy));
    }

private:
    class CWindowImpl : public CWindow {
    public:
        CWindowImpl(CReceiveLog& log, UINT attach) : m_log(log), m_attach(attach) {}
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_COPYDATA) {
                const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                std::string text(static_cast<const char*>(copy->lpData), copy->cbData);
                if (!text.empty() && text.back() == '\0') text.pop_back();
                m_log.Add({m_hWnd, message, copy->dwData, text});
                return 1;
            }
            // A server's announcement that it started (lParam 0x8001) reaches
            // every window that exists by then; the tests leave it out.
            if (message == m_attach && lParam != 0x8001) {
                m_log.Add({m_hWnd, message, static_cast<uint64_t>(lParam), std::to_string(wParam)});
                return 1;
            }
            return CWindow::WindowProc(message, wParam, lParam);
        }

    private:
        CReceiveLog& m_log;
        UINT m_attach;
    };

    CWindowImpl m_window;
    std::thread m_thread;
    DWORD m_threadId = 0;
};

}  // namespace voipapi_test
