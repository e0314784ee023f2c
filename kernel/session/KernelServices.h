#pragma once
// What the kernel's connection uses of the services around it that live
// above or beside the kernel, one small interface per concern: the stored
// account, the user's settings, the program's switches, error reports,
// facts about the computer, and the connection's helpers (the internet
// test, name resolution, the web configuration, the Zup transport and its
// connection-server session). The composition root gives the program's
// implementations (CKernel::SetServices); tests give their own, one object
// for all of them (IKernelServices). Every operation is called with the
// framework lock held; answers that come later arrive through the kernel's
// own entry points (OnInternetOk, OnAddressResolved, OnWebConfigLoaded,
// OnZupUp, ...).
#include <cstdint>
#include <string>

class IInternetTest;

// The account the connection signs on with and its connection settings.
class IKernelAccountStore {
public:
    virtual ~IKernelAccountStore() = default;
    virtual std::string GetUsername() = 0;
    // The password in plain text; the caller wipes its copy.
    virtual std::string GetPassword() = 0;
    virtual bool GetNextTimeConnectViaZup() = 0;
    virtual void SetNextTimeConnectViaZup(bool value) = 0;
    // The proxy credentials when proxy authentication is on; false (and two
    // empty texts) when it is off.
    virtual bool GetProxyCredentials(std::string& user, std::string& password) = 0;
};

// The signed-on user's settings.
class IKernelUserSettings {
public:
    virtual ~IKernelUserSettings() = default;
    virtual void LoadUserSettings(const std::string& user) = 0;
    virtual void SaveSettings() = 0;
    // Empties the per-logon account data.
    virtual void ResetSessionData() = 0;
};

// The program's command-line switches.
class IKernelProgramSwitches {
public:
    virtual ~IKernelProgramSwitches() = default;
    virtual bool HasSwitch(const std::string& name) = 0;
    virtual bool GetSwitchValue(const std::string& name, std::string& value) = 0;
};

// Error reports to the service.
class IKernelErrorReports {
public:
    virtual ~IKernelErrorReports() = default;
    virtual void SendErrorReport(const std::string& subject, const std::string& text) = 0;
};

// Facts about the computer and the program.
class IKernelMachineFacts {
public:
    virtual ~IKernelMachineFacts() = default;
    // Forgets the cached MAC address and reads it again.
    virtual void ResetMacAddress() = 0;
    virtual bool GetMacAddress(uint8_t (&address)[6]) = 0;
    // The local IPv4 address in network order.
    virtual bool GetLocalIpAddress(uint32_t& address) = 0;
    virtual bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
};

// The connection's helpers.
class IKernelConnectionServices {
public:
    virtual ~IKernelConnectionServices() = default;

    // ---- Internet test ------------------------------------------------------------
    // Starts a test whose answer goes to `listener`; false when it cannot start.
    virtual bool StartInternetTest(IInternetTest* listener, void*& request) = 0;
    virtual void CancelInternetTest(void* request) = 0;

    // ---- Name resolution --------------------------------------------------------------
    // The resolver of the connection server's names, started by the kernel's
    // Init and stopped by its shut-down (called without the framework lock:
    // its worker may need it to finish). False with the system's error code
    // when it cannot start.
    virtual bool StartResolver(int32_t& error) {
        error = 0;
        return true;
    }
    virtual void StopResolver() {}
    // Queues the service's record `name`; the answer arrives at
    // CKernel::OnAddressResolved. `kind` and `flag` are the resolver's request
    // kind and its TCP flag.
    virtual void ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port, bool flag) = 0;
    // Resolves a host name at once into a 16-byte socket address (port in
    // network order); false when it cannot be resolved.
    virtual bool ResolveAddress(const std::string& host, uint16_t port, uint8_t (&address)[16]) = 0;

    // ---- Web configuration ---------------------------------------------------------------
    // Starts loading it for `user`; the outcome arrives at
    // CKernel::OnWebConfigLoaded or OnWebConfigFailed. False when it did not start.
    virtual bool LoadWebConfig(const std::string& user) = 0;
    virtual bool IsZupForced() = 0;
    virtual bool IsZupCountry(int32_t country) = 0;
    virtual bool IsMailHeartbeatFailEnabled() = 0;
    // The configuration's heartbeat interval value (0 when it has none).
    virtual uint32_t GetWebHeartbeatInterval() = 0;

    // ---- The Zup transport -------------------------------------------------------------------
    virtual void ZupStart() = 0;
    virtual void ZupStop() = 0;
    virtual void ZupCancel() = 0;
    virtual void ZupSetEmergencyProxyAddress(const std::string& address, const std::string& productName) = 0;
    // Opens the connection-server session with the kernel as its receiver;
    // false with `error` when it could not be opened.
    virtual bool StartConnectionServerSession(std::string& error) = 0;
    virtual void CancelConnectionServerSession() = 0;
};

// One object that serves every concern (tests, and the kernel's stand-in
// when none is given).
class IKernelServices : public IKernelAccountStore,
                        public IKernelUserSettings,
                        public IKernelProgramSwitches,
                        public IKernelErrorReports,
                        public IKernelMachineFacts,
                        public IKernelConnectionServices {};

// The services the kernel uses, one per concern; null: the kernel's
// stand-in (nothing stored, nothing starts).
struct CKernelServices {
    IKernelAccountStore* account = nullptr;
    IKernelUserSettings* settings = nullptr;
    IKernelProgramSwitches* switches = nullptr;
    IKernelErrorReports* reports = nullptr;
    IKernelMachineFacts* machine = nullptr;
    IKernelConnectionServices* connection = nullptr;
};
