#pragma once
// What the kernel's connection uses of the services around it that live
// above the kernel, one small interface per concern: the stored account,
// the user's settings, the program's switches, error reports and facts
// about the computer. The composition root gives the program's
// implementations (CKernel::SetServices); tests give their own, one object
// for all of them (IKernelServices). Every operation is called with the
// framework lock held. The connection's own helpers (the internet test,
// name resolution, the web configuration and the Zup transport) belong to
// the kernel (CKernelConnectionServices).
#include <cstdint>
#include <string>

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

// One object that serves every concern (tests, and the kernel's stand-in
// when none is given).
class IKernelServices : public IKernelAccountStore,
                        public IKernelUserSettings,
                        public IKernelProgramSwitches,
                        public IKernelErrorReports,
                        public IKernelMachineFacts {};

// The services the kernel uses, one per concern; null: the kernel's
// stand-in (nothing stored, nothing starts).
struct CKernelServices {
    IKernelAccountStore* account = nullptr;
    IKernelUserSettings* settings = nullptr;
    IKernelProgramSwitches* switches = nullptr;
    IKernelErrorReports* reports = nullptr;
    IKernelMachineFacts* machine = nullptr;
};
