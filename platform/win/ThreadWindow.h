#pragma once
// A window with a thread of its own that runs its message loop: Start makes
// the window on that thread and returns once it exists; Stop ends the loop,
// destroys the window there and joins the thread. A derived class calls Stop
// in its own destructor, before its part of the object is gone, since the
// loop may still be dispatching to it until then.
#include <thread>

#include "platform/sync/Sync.h"
#include "platform/win/Window.h"

namespace platform::win {

class CThreadWindow : public CWindow {
public:
    ~CThreadWindow() override { Stop(); }

    bool Start() {
        m_thread = std::thread([this] {
            m_threadId = GetCurrentThreadId();
            Create();
            m_ready.Set();
            MSG msg;
            while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
            DestroyWindow();
        });
        m_ready.Wait();
        return GetSafeHwnd() != nullptr;
    }
    void Stop() {
        if (!m_thread.joinable()) return;
        PostThreadMessage(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

private:
    std::thread m_thread;
    DWORD m_threadId = 0;
    platform::Event m_ready{platform::Event::Reset::Manual, false};
};

}  // namespace platform::win
