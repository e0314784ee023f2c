#pragma once
// A window with a message queue of its own (CMessageThread, Window.h): Start
// makes the window on the queue's first serving thread and returns once it
// exists; the thread ends while the window has nothing to do and a new one
// starts for the next message. Stop ends the loop, destroys the window on
// its serving thread and waits for that thread's end. A derived class calls
// Stop in its own destructor, before its part of the object is gone, since
// the loop may still be dispatching to it until then.
#include <string>

#include "platform/win/Window.h"

namespace platform::win {

class CThreadWindow : public CWindow {
public:
    // Every thread that serves the window carries `threadName`.
    explicit CThreadWindow(std::string threadName) : m_thread(std::move(threadName)) {}
    ~CThreadWindow() override { Stop(); }

    bool Start() {
        CMessageThread::Service service;
        service.setup = [this] { return Create(); };
        service.teardown = [this] {
            if (GetSafeHwnd() != nullptr) DestroyWindow();
        };
        return m_thread.Start(std::move(service)) && GetSafeHwnd() != nullptr;
    }
    void Stop() { m_thread.Stop(); }

private:
    CMessageThread m_thread;
};

}  // namespace platform::win
