#pragma once
// The program's composition: puts every module built above the framework
// core into its start-up slot (Tav::Ng::Startup::CModuleHooks) and makes the
// framework object's choices (configuration-store kind, start-up
// parameters) before the framework starts.
//
//   configuration   the configuration store (by default on the registry);
//                   once loaded, the framework core reads its values and
//                   hears of their changes (logging, memory trace, lock
//                   usage, storage targets)
//   network storage
//   management      the configuration-server connection as the
//                   configuration's management channel (off unless the
//                   framework parameter "managementlink" is "on")
//   TCP             the framework's TCP engine (CTcp), started with the
//                   connections and shut down with them
//   configured      the servers and links that the configuration tree
//   connections     describes (CConfigurationConnection), on that engine;
//                   they follow the tree's changes
//   UDP             listeners stopped at the shut-down
//   older DNS       its query worker
//   version server  the version-server client (framework/services/version),
//                   which the framework starts only when its options ask for
//                   it; the program switches it off
//   Message Queuing the sender of the configured outputs ("connections\msmq"),
//                   started and shut down by the framework
//   status reports  the connection to the local monitoring agent and the
//                   routes of the lower layers' status messages to it
//                   (framework/services/status; idle while the option
//                   switch for status reports is off, as in the client)
//   database        the connection manager, the connection pools and the
//                   CONFIG table store (DatabaseWiring.h)
//   addresses       the computer's own addresses (test environment or not)
//   audio trace     the audio engine's trace sink (the shell's trace sink)
//   session kernel  the call router, the kernel's services and its
//                   notification window (StartKernel, StopKernel)
//   calls           their ports on the kernel and the router, their
//                   voice engine (with the kernel)
//   reports         the error reports' facts and the crash handler
//                   (ReportsWiring.h)
//   shell           the hand-over from second starts and other programs,
//                   the second-start detector, the firewall exception and
//                   the start count (StartShell, StopShell; ShellWiring.h)
//   window system   the X display named by $DISPLAY, when there is one, as
//                   the windows' back end, and the framework splash on it;
//                   without one the windows stay headless and no splash
//                   shows
//
// The modules call the core's services themselves (log, timers, status
// poster, start-up parameters, application information).
//
// One composition at a time. It holds what it installs as guards in
// start-up order, so that taking it down (Uninstall, StopKernel, the
// destructor) puts every slot back in reverse. Build it on the start-up thread before InitTavFramework and
// destroy it after ShutdownTavFramework.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/composition/ShellWiring.h"
#include "platform/win/Window.h"

namespace ui::mainwindow {
class IKernelNotifyReceiver;
}

namespace Talmo::App {

struct CCompositionSettings {
    // The configuration-store kind (Tav::Ng::Configuration::EConfigurationStoreKind).
    uint32_t storeKind = 2;  // the registry
    // Read the framework parameters from the user's parameters file.
    bool readParametersFile = true;
    // Parameters set by the caller; they win over the file's.
    std::map<std::string, std::string> parameters;
    // Put the windows on the display (see above); off for tools that only
    // read the configuration.
    bool windowSystem = true;
    // Install the crash handler and the error reports' facts (see
    // ReportsWiring.h); off for tools.
    bool crashReports = true;
};

class CComposition {
public:
    explicit CComposition(const CCompositionSettings& settings = CCompositionSettings());
    ~CComposition();
    CComposition(const CComposition&) = delete;
    CComposition& operator=(const CComposition&) = delete;

    // Makes the choices and installs the modules. False, with the reason in
    // GetErrorText (the file and why), when the parameters cannot be read
    // or are invalid; nothing is installed then.
    bool Install();
    // Takes the modules out of their slots (done by the destructor too).
    void Uninstall();

    const std::string& GetErrorText() const { return m_errorText; }
    // Whether the windows are on a display (after Install).
    bool HasDisplay() const;
    // Called once, on any thread, when the display's connection is lost.
    void SetDisplayLostHandler(std::function<void()> handler);

    // The configuration alone, for tools that read or write it without
    // starting the framework: the configuration module's Init (store chosen,
    // tree loaded) and its Stop. Install first.
    bool OpenConfiguration();
    void CloseConfiguration();

    // The session kernel, once the framework runs: started (connecting when
    // the command line names a server) and stopped before the framework's
    // shut-down. `receiver` takes the chat texts that arrive while no chat
    // window exists and the server's SMS answers and queued messages, on the
    // kernel's notification thread (ui::mainwindow::CLeaveInNotice: none);
    // it outlives the kernel. False with GetErrorText when it did not start.
    bool StartKernel(ui::mainwindow::IKernelNotifyReceiver& receiver);
    void StopKernel();

    // Whether the kernel connects at its start when the command line names
    // a server (true, the tools) or leaves the logon to the main window. Set
    // before StartKernel.
    void SetKernelConnectsAtStart(bool connect) { m_kernelConnectsAtStart = connect; }
    // The main window told of each kernel notification code (KernelWiring.h).
    void SetKernelObserver(platform::win::HWND window, platform::win::UINT message);
    // The main window's chat windows told of the chat sessions (KernelWiring.h).
    void SetChatObserver(platform::win::HWND window, platform::win::UINT message);
    // The main window told of each call notification (KernelWiring.h).
    void SetCallObserver(platform::win::HWND window, platform::win::UINT message);
    // The main window takes the incoming calls (KernelWiring.h).
    void SetIncomingCallTaker(platform::win::HWND window, platform::win::UINT message);
    // The main window told of each display picture that arrived (KernelWiring.h).
    void SetPictureWindow(platform::win::HWND window, platform::win::UINT message);

    // The application shell, once the framework runs (ShellWiring.h);
    // stopped before the framework's shut-down, without the framework lock.
    bool StartShell(IShellOwner& owner);
    void StopShell();
    // The main window's hand-over target (ShellWiring.h); null clears it.
    void SetHandOverTarget(ui::shell::IHandOverTarget* window);

    // What the configuration module last loaded: "the registry (<path>)" or
    // "memory (nothing stored)" ...
    std::string DescribeStore() const;

private:
    struct CInstalled;
    struct CRunningKernel;
    CCompositionSettings m_settings;
    std::string m_errorText;
    bool m_kernelConnectsAtStart = true;
    std::unique_ptr<CInstalled> m_installed;
    std::unique_ptr<CRunningKernel> m_kernel;
    std::unique_ptr<CShellWiring> m_shell;
};

}  // namespace Talmo::App
