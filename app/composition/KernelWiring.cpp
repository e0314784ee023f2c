#include "app/composition/KernelWiring.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <thread>

#include "TalmoVersion.h"
#include "app/composition/CallsWiring.h"
#include "framework/connections/dns/DnsResolver.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/crypto/ProductInfo.h"
#include "kernel/crypto/StoredSecrets.h"
#include "kernel/session/InternetTest.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelRouterAdapter.h"
#include "kernel/session/KernelZupLink.h"
#include "kernel/session/WebConfig.h"
#include "p2p/AsyncUdp.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/win/Window.h"
#include "ui/shell/CommandLine.h"
#include "zup/Zup.h"

namespace Talmo::App {

namespace reg = platform::registry;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

std::string ProfileKey(const char* section) {
    return std::string("Software\\") + TALMO_COMPANY_NAME + "\\" + TALMO_PRODUCT_NAME + "\\" + section;
}

void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

// ---- The Zup transport's texts ------------------------------------------------------

// The transport's persistent texts: string values of the application key's
// section "Zup".
class CZupRegistryStorage final : public Zup::IZupStorage {
public:
    void Store(const std::string& name, const std::string& value) override {
        reg::Key key;
        if (reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Zup"), key) == reg::Error::Ok)
            key.SetString(name, value);
    }
    bool Load(const std::string& name, std::string& value) override {
        reg::Key key;
        std::string read;
        if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Zup"), key) != reg::Error::Ok ||
            key.QueryString(name, read) != reg::Error::Ok)
            return false;
        value = read;
        return true;
    }
};

// ---- The services of the kernel's connection ---------------------------------------

class CKernelWiring::CServices final : public IKernelServices {
public:
    ~CServices() override { Stop(); }

    bool Start() {
        return m_resolver.Start(GetProductDomain(), &CServices::OnResolved, this);
    }
    // The transport, once the kernel's Init has started the timer service.
    bool StartZup() {
        return m_zup.Init(TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH, TALMO_PRODUCT_NAME,
                          &m_zupStorage);
    }
    // Called without the framework lock: the transport's and the resolver's
    // workers may need it to finish.
    void Stop() {
        m_zup.Exit();
        if (m_resolver.IsStarted()) {
            m_resolver.CancelQueries();
            m_resolver.Stop();
        }
    }

    // The stored account: "Username" and, in key-pair form, "Password" of
    // the profile section "Accounts".
    std::string GetUsername() override {
        reg::Key key;
        std::string name;
        if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) == reg::Error::Ok)
            key.QueryString("Username", name);
        return name;
    }
    std::string GetPassword() override {
        reg::Key key;
        std::string stored;
        if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Accounts"), key) != reg::Error::Ok ||
            key.QueryBinary("Password", stored) != reg::Error::Ok || stored.empty())
            return {};
        CStoredSecrets secrets;
        std::string password;
        switch (secrets.Read(stored, EOldPassPhrase::Account, password)) {
            case EStoredSecretRead::Read: break;
            case EStoredSecretRead::ReadOldForm: {
                // Kept again in key-pair form.
                std::string again;
                if (secrets.Protect(password, again)) key.SetBinary("Password", again);
                break;
            }
            case EStoredSecretRead::Unreadable:
                key.DeleteValue("Password");
                password.clear();
                break;
        }
        Wipe(stored);
        return password;
    }

    // The user's settings: the connection values the kernel uses.
    void LoadUserSettings(const std::string&) override {}
    void SaveSettings() override {}
    void ResetSessionData() override {}
    bool GetNextTimeConnectViaZup() override {
        reg::Key key;
        uint32_t value = 0;
        if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Connection"), key) == reg::Error::Ok)
            key.QueryDword("NextTimeConnectViaZup", value);
        return value != 0;
    }
    void SetNextTimeConnectViaZup(bool value) override {
        reg::Key key;
        if (reg::Key::Create(reg::Hive::CurrentUser, ProfileKey("Connection"), key) == reg::Error::Ok)
            key.SetDword("NextTimeConnectViaZup", value ? 1 : 0);
    }
    bool GetProxyCredentials(std::string& user, std::string& password) override {
        user.clear();
        password.clear();
        reg::Key key;
        uint32_t on = 0;
        if (reg::Key::Open(reg::Hive::CurrentUser, ProfileKey("Connection"), key) != reg::Error::Ok ||
            key.QueryDword("ProxyAuthentication", on) != reg::Error::Ok || on == 0)
            return false;
        key.QueryString("ProxyUsername", user);
        std::string stored;
        if (key.QueryBinary("ProxyPassword", stored) == reg::Error::Ok && !stored.empty())
            DecryptWithPassPhrase(GetOldPassPhrase(EOldPassPhrase::Proxy),
                                  reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), password);
        return true;
    }

    bool HasSwitch(const std::string& name) override { return ui::shell::HasCommandLineSwitch(name); }
    bool GetSwitchValue(const std::string& name, std::string& value) override {
        return ui::shell::GetCommandLineSwitchValue(name, value);
    }

    void ResetMacAddress() override {}
    bool GetMacAddress(uint8_t (&address)[6]) override {
        std::array<uint8_t, 6> found{};
        if (!ReadMacAddress(found)) return false;
        std::copy(found.begin(), found.end(), address);
        return true;
    }
    bool GetLocalIpAddress(uint32_t& address) override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return false;
        bool found = false;
        for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                (entry->ifa_flags & IFF_LOOPBACK) != 0)
                continue;
            address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
            found = true;
        }
        freeifaddrs(list);
        return found;
    }
    bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
        major = TALMO_VERSION_MAJOR;
        minor = TALMO_VERSION_MINOR;
        build = TALMO_VERSION_PATCH;
        return true;
    }
    void SendErrorReport(const std::string& subject, const std::string&) override {
        CLogTraceFacade::GetInstance().LogFormat("Kernel - error report \"%s\"", subject.c_str());
    }

    bool StartInternetTest(IInternetTest* listener, void*& request) override {
        return CInternetTest::GetInstance().Start(listener, 0, request);
    }
    void CancelInternetTest(void* request) override { CInternetTest::GetInstance().Cancel(request); }

    void ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port, bool flag) override {
        sockaddr_in address{};
        m_resolver.Query(name, kind, port, address, flag, false);
    }
    bool ResolveAddress(const std::string& host, uint16_t port, uint8_t (&address)[16]) override {
        sockaddr_in resolved{};
        if (!CAsyncUdp::ResolveAddress(host, port, resolved, nullptr, nullptr)) return false;
        std::memcpy(address, &resolved, 16);
        return true;
    }

    // The web configuration: the program's one; its outcome reaches the
    // kernel, which listens to it.
    bool LoadWebConfig(const std::string& user) override { return CWebConfig::GetInstance().Request(user); }
    bool IsZupForced() override { return CWebConfig::GetInstance().IsZupForced(); }
    bool IsZupCountry(int32_t country) override { return CWebConfig::GetInstance().IsZupCountry(country); }
    bool IsMailHeartbeatFailEnabled() override { return CWebConfig::GetInstance().IsMailHeartbeatFailEnabled(); }
    uint32_t GetWebHeartbeatInterval() override {
        const int32_t value = CWebConfig::GetInstance().GetInt(&CWebConfigSettings::m_iHeartbeatInterval);
        return value > 0 ? static_cast<uint32_t>(value) : 0;
    }
    // The program's Zup transport and its connection-server session.
    void ZupStart() override { m_zup.Start(); }
    void ZupStop() override { m_zup.Stop(); }
    void ZupCancel() override { m_zup.Cancel(); }
    void ZupSetEmergencyProxyAddress(const std::string& address, const std::string& productName) override {
        m_zup.SetEmergencyProxyAddress(address, productName);
    }
    bool StartConnectionServerSession(std::string& error) override { return m_zup.StartSession(error); }
    void CancelConnectionServerSession() override { m_zup.CancelSession(); }

private:
    static void OnResolved(void*, std::string name, int status, sockaddr_in* address) {
        uint8_t bytes[16] = {};
        if (address != nullptr) std::memcpy(bytes, address, sizeof bytes);
        CKernel::GetInstance().OnAddressResolved(name, bytes, status);
    }

    CDnsResolver m_resolver;
    CZupRegistryStorage m_zupStorage;
    CKernelZupLink m_zup{CKernel::GetInstance(), Zup::CZup::GetInstance()};
};

// ---- The window of the kernel's notifications ---------------------------------------

// Takes the kernel's, the calls' and the sessions' notifications on a
// thread of its own, logs them and frees what they carry.
class CKernelWiring::CNotifyWindow final : public platform::win::CWindow {
public:
    bool Start() {
        m_thread = std::thread([this] { Run(); });
        m_ready.Wait();
        return GetSafeHwnd() != nullptr;
    }
    void Stop() {
        if (!m_thread.joinable()) return;
        platform::win::PostThreadMessage(m_threadId, platform::win::WM_QUIT, 0, 0);
        m_thread.join();
    }
    ~CNotifyWindow() override { Stop(); }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message != WM_KERNEL_NOTIFY) {
            FreePayload(lParam);
            return CWindow::WindowProc(message, wParam, lParam);
        }
        const int32_t code = static_cast<int32_t>(wParam);
        CLogTraceFacade::GetInstance().LogFormat("Kernel - notification %s", GetKernelNotificationName(code));
        FreePayload(lParam);
        return 0;
    }

private:
    static void FreePayload(platform::win::LPARAM lParam) {
        platform::win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam);
        platform::win::TakeMessagePayload<std::string>(lParam);
        platform::win::TakeMessagePayload<CKernelTextValue>(lParam);
        platform::win::TakeMessagePayload<int32_t>(lParam);
        platform::win::TakeMessagePayload<CContact>(lParam);
        platform::win::TakeMessagePayload<CContactGroup>(lParam);
        platform::win::TakeMessagePayload<CContactStatusRecord>(lParam);
        platform::win::TakeMessagePayload<CContactProfileRecord>(lParam);
    }
    void Run() {
        m_threadId = platform::win::GetCurrentThreadId();
        Create();
        m_ready.Set();
        platform::win::MSG msg;
        while (platform::win::GetMessage(&msg, nullptr, 0, 0) > 0) platform::win::DispatchMessage(&msg);
        DestroyWindow();
    }

    std::thread m_thread;
    platform::win::DWORD m_threadId = 0;
    platform::Event m_ready{platform::Event::Reset::Manual, false};
};

// ---- Start and stop ---------------------------------------------------------------------

CKernelWiring::CKernelWiring() = default;

CKernelWiring::~CKernelWiring() { Stop(); }

namespace {
CKernelRouterAdapter& ProgramRouter() {
    static CKernelRouterAdapter adapter;
    return adapter;
}
}  // namespace

bool CKernelWiring::Start(std::string& error) {
    if (m_started) return true;
    m_services = std::make_unique<CServices>();
    m_window = std::make_unique<CNotifyWindow>();
    if (!m_window->Start()) {
        error = "the kernel's notification window could not be made";
        return false;
    }
    CKernel& kernel = CKernel::GetInstance();
    kernel.SetRouter(&ProgramRouter());
    kernel.SetServices(m_services.get());
    int32_t reason = -1, code = -1;
    if (!m_services->Start()) {
        reason = 2;
    } else if (!kernel.Init(nullptr, m_window->GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                            WM_CLICK2CALL_NOTIFY, reason, code)) {
        if (reason == -1) reason = 1;
    } else {
        reason = 0;
        // Only a missing mutex or receiver makes it fail; the other methods
        // still work without it.
        if (!m_services->StartZup()) CLogTraceFacade::GetInstance().Log("Kernel - the Zup transport did not start");
    }
    if (reason != 0) {
        error = platform::text::Format("Critical error %d,%d", reason, code);
        kernel.SetServices(nullptr);
        m_services.reset();
        m_window->Stop();
        m_window.reset();
        return false;
    }
    m_started = true;
    std::string server;
    if (ui::shell::GetCommandLineSwitchValue("server", server)) kernel.Connect();
    return true;
}

void CKernelWiring::Stop() {
    if (!m_started) return;
    m_started = false;
    CKernel& kernel = CKernel::GetInstance();
    kernel.Disconnect(0, "The application was closed");
    kernel.ShutdownStep1();
    // The resolver's worker may need the lock to finish.
    m_services->Stop();
    kernel.ShutdownStep2();
    kernel.ShutdownStep3(0, "The application was closed");
    kernel.ShutdownStep4();
    kernel.ShutdownStep5();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
    kernel.SetServices(nullptr);
    m_window->Stop();
    m_window.reset();
    m_services.reset();
}

}  // namespace Talmo::App
