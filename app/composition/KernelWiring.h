#pragma once
// The session kernel in the program: the call router behind its adapter,
// the services the kernel's connection uses (the stored account, the
// program's switches, the internet test, the resolver, the settings, the Zup
// transport with its texts in the registry), the calls, click-to-calls and
// call groups by id, and
// the window that takes the kernel's notifications on a thread of its own,
// the host of the peer-to-peer sessions.
// Started once the framework runs, stopped before it shuts down.
#include <functional>
#include <memory>
#include <string>

namespace Talmo::App {

class CKernelWiring {
public:
    CKernelWiring();
    ~CKernelWiring();
    CKernelWiring(const CKernelWiring&) = delete;
    CKernelWiring& operator=(const CKernelWiring&) = delete;

    // Installs the router and the services, initialises the kernel and,
    // when the command line names a server ("-server="), connects. False
    // with `error` ("Critical error <reason>,<code>") when the kernel did
    // not start.
    bool Start(std::string& error);
    // Logs off and takes the kernel down in its seven steps.
    void Stop();
    bool IsStarted() const { return m_started; }

    // Chat texts that arrive while no chat window exists: (peer, text), on
    // the notification window's thread. Set it before Start.
    using TChatReceiver = std::function<void(const std::string& peer, const std::string& text)>;
    void SetChatReceiver(TChatReceiver receiver) { m_chatReceiver = std::move(receiver); }

private:
    class CServices;
    class CSessionHost;
    class CNotifyWindow;
    class CCallRegistry;
    std::unique_ptr<CServices> m_services;
    std::unique_ptr<CCallRegistry> m_calls;
    std::unique_ptr<CNotifyWindow> m_window;
    std::unique_ptr<CSessionHost> m_sessionHost;
    TChatReceiver m_chatReceiver;
    bool m_started = false;
};

}  // namespace Talmo::App
