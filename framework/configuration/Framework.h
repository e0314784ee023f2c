#pragma once
// What the configuration needs of the rest of the framework, in one place.
//
// The configuration calls the framework core below it directly: the store
// kind, application information and start-up parameters of the framework
// object, the framework timer service, the framework log and the status
// poster of the start-up. The fields below that name those services are
// overrides for tests; left unset, the core's service is used.
//
// The rest are hooks for what lives above the configuration and must be
// called from it: the management side (the configuration-server connection
// with its message handler), the database store and the desktop's window
// list. Until one plugs itself in there is no management peer, no database
// store and no windows.
//
// The fields are set while the framework starts (before its threads run)
// and read afterwards; tests set them in their fixtures.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tav::Ng::Configuration {

// The framework's configuration-store kind.
enum EConfigurationStoreKind : uint32_t {
    cskMemoryInstance = 0,
    cskMemory = 1,
    cskRegistry = 2,
    cskDatabase = 3,
    cskDatabase2 = 4,
};

// A one-shot timer of the framework timer services, as the configuration
// uses them: a client and an id name the timer.
class ITimerClient {
public:
    // Runs on the timer thread; the framework lock may or may not be held
    // (the clients take it themselves).
    virtual void OnTimer(uintptr_t id) = 0;

protected:
    ~ITimerClient() = default;
};

class ITimerService {
public:
    virtual ~ITimerService() = default;
    // Arms (or re-arms) the timer of (client, id) to fire once after `ms`;
    // false when it cannot be armed.
    virtual bool StartOneShot(ITimerClient* client, uintptr_t id, uint32_t ms) = 0;
    // Disarms it; no call follows. No effect when it is not armed.
    virtual void Stop(ITimerClient* client, uintptr_t id) = 0;
};

// A registration message of the management protocol as the push service
// builds it: the message type and one {key, value name, unregister} element
// per pair, in order.
struct CRegisterEntry {
    std::string key;
    std::string valueName;
    bool unregister = false;
    bool operator==(const CRegisterEntry&) const = default;
};

struct CAnnouncement {
    static constexpr uint32_t kRegisterForConfiguration = 0;  // eMT_REGISTER_FOR_CONFIGURATION
    static constexpr uint32_t kRegisterForStatus = 7;         // eMT_REGISTER_FOR_STATUS
    static constexpr uint32_t kUnregisterForStatus = 8;       // eMT_UNREGISTER_FOR_STATUS
    uint32_t messageType = kRegisterForConfiguration;
    std::vector<CRegisterEntry> elements;
};

class CConfigurationValue;
class IManagementValueResult;

// The configuration-server connection with its message handler.
class IManagementChannel {
public:
    virtual ~IManagementChannel() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // To the management service that feeds this process; false when none
    // is connected.
    virtual bool SendUpwards(const CAnnouncement& message) = 0;
    // To the processes this one feeds.
    virtual bool SendDownwards(const CAnnouncement& message) = 0;
    // To one connection.
    virtual bool SendTo(uintptr_t connection, const CAnnouncement& message) = 0;
    // Writes a value into the management service; the callback (when given)
    // hears the outcome. Without a link to the management service nothing
    // is written.
    virtual void QueueValueOnManagementService(const std::string& key, const std::string& valueName,
                                               const CConfigurationValue& value, IManagementValueResult* callback,
                                               void* context) {
        (void)key, (void)valueName, (void)value, (void)callback, (void)context;
    }
};

class CDatabasePhysicalStore;

// A visible top-level window of the desktop, as the log viewer search sees it.
struct CDesktopWindow {
    uintptr_t handle = 0;
    std::string title;
};

class IDesktopWindows {
public:
    virtual ~IDesktopWindows() = default;
    // The visible windows with a title, in stacking order.
    virtual std::vector<CDesktopWindow> ListVisibleWindows() = 0;
    // Minimises and restores the window, which brings it to the front.
    virtual void MinimizeAndRestore(uintptr_t handle) = 0;
};

// What lives above the configuration, plugged in by the program.
struct CFrameworkHooks {
    // The configuration-server connection.
    IManagementChannel* management = nullptr;
    // The database store of the store kinds 3 and 4.
    CDatabasePhysicalStore* databaseStore = nullptr;
    // The desktop's windows (for the log viewer) and the folder that holds
    // the log and trace files.
    IDesktopWindows* windows = nullptr;
    std::string logFolder;
};

// The process's hooks.
CFrameworkHooks& FrameworkHooks();

// The framework's configuration-store kind.
EConfigurationStoreKind FrameworkStoreKind();
// The application information: computer name, application name and
// instance-number text.
std::string GetComputerName();
std::string GetApplicationName();
std::string GetInstanceText();
// The timers in use: the framework timer service unless a test set others.
ITimerService* Timers();
// A framework parameter (the name is lower-cased), or `defaultText`.
std::string GetParameter(const std::string& name, const std::string& defaultText);
// One printf-formatted line to the framework log (nothing without a log).
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A status report (nothing while status reports are off).
void PostStatus(uint32_t number, uint32_t type, const std::string& text);

}  // namespace Tav::Ng::Configuration
