#pragma once
// What the kernel's tests share: a slot object that records what the kernel
// routes to it, fake services around the kernel, a window that records every
// message with its payload, and a kernel started on a router in a temporary
// home folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <filesystem>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/connections/dns/DnsQuery.h"
#include "framework/connections/dns/DnsSettings.h"
#include "kernel/session/ConnectionServices.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/WebConfig.h"
#include "platform/win/Window.h"
#include "tests/support/Home.h"
#include "tests/support/Peers.h"

namespace kernel_test {

using Msg = CVoipSignalingMessageV2;
using platform::win::HWND;
using platform::win::LPARAM;
using platform::win::UINT;
using platform::win::WPARAM;

// An object in a slot of the router that records what the kernel routes to it.
class FakeSlot final : public CP2PReference {
public:
    explicit FakeSlot(int32_t kind) : CP2PReference(kind) {}
    const char* GetTimerName(void*) override { return "FakeSlot"; }
    void OnTimer(void*) override {}
    void OnSignalingMessage(const Msg& message) override { m_messages.push_back(message.HeaderV2.MessageType); }
    void OnRemoteData(const uint8_t*, uint32_t length, uint16_t extra) override {
        m_remoteData.push_back(length);
        m_extra = extra;
    }
    void OnTestMessage() override { ++m_testMessages; }
    bool HasPeerData() const override { return m_peerData; }
    void SetPeerData() override { m_peerData = true; }
    void OnDeliveryFailure(int32_t detail) override { m_failures.push_back(detail); }

    std::vector<int32_t> m_messages;
    std::vector<uint32_t> m_remoteData;
    uint16_t m_extra = 0;
    int m_testMessages = 0;
    bool m_peerData = false;
    std::vector<int32_t> m_failures;
};

// The services around the kernel: every call is recorded by name; answers
// are what the test sets.
class FakeServices final : public IKernelServices {
public:
    std::string GetUsername() override { return m_user; }
    std::string GetPassword() override { return m_password; }
    void LoadUserSettings(const std::string& user) override { Record("LoadUserSettings " + user); }
    void SaveSettings() override { Record("SaveSettings"); }
    void ResetSessionData() override {}
    bool GetNextTimeConnectViaZup() override { return m_nextTimeZup; }
    void SetNextTimeConnectViaZup(bool value) override {
        m_nextTimeZup = value;
        Record(std::string("SetNextTimeConnectViaZup ") + (value ? "1" : "0"));
    }
    bool GetProxyCredentials(std::string&, std::string&) override { return false; }
    bool HasSwitch(const std::string& name) override { return m_switches.count(name) != 0; }
    bool GetSwitchValue(const std::string& name, std::string& value) override {
        auto it = m_switches.find(name);
        if (it == m_switches.end() || it->second.empty()) return false;
        value = it->second;
        return true;
    }
    void ResetMacAddress() override { Record("ResetMacAddress"); }
    bool GetMacAddress(uint8_t (&address)[6]) override {
        for (int i = 0; i < 6; ++i) address[i] = static_cast<uint8_t>(0x10 + i);
        return true;
    }
    bool GetLocalIpAddress(uint32_t& address) override {
        address = htonl(0x7F000001);
        return true;
    }
    bool GetProductVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
        major = 4;
        minor = 1;
        build = 462;
        return true;
    }
    void SendErrorReport(const std::string& subject, const std::string& text) override {
        Record("ErrorReport " + subject);
        m_reportText = text;
    }
    // Back to the answers it starts with.
    void Reset() {
        m_switches.clear();
        m_nextTimeZup = false;
        m_internetStarts = m_webConfigStarts = m_sessionStarts = true;
        TakeActions();
    }
    void Record(const std::string& action) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_actions.push_back(action);
    }
    std::vector<std::string> TakeActions() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_actions);
        return out;
    }

    std::string m_user = "alice";
    std::string m_password = "alice-test";
    std::map<std::string, std::string> m_switches;
    bool m_nextTimeZup = false;
    bool m_internetStarts = true;
    bool m_webConfigStarts = true;
    bool m_sessionStarts = true;
    int m_testHandle = 0;
    std::string m_reportText;

private:
    std::mutex m_lock;
    std::vector<std::string> m_actions;
};

// The connection helpers of the state-machine tests: each request is
// recorded by name in `services` and answered as `services` says; nothing
// starts but the resolver, which is asked nothing. The server's address is
// resolved for real, and the web configuration's values are those of
// `webConfig` (the program's when null). See ConnectionPeers for the real
// helpers on local peers.
class FakeConnection final : public CKernelConnectionServices {
public:
    FakeConnection(CKernel& kernel, FakeServices& services, CWebConfig* webConfig = nullptr)
        : CKernelConnectionServices(kernel, {nullptr, webConfig, nullptr}), m_services(services) {}
    bool StartInternetTest(IInternetTest*, void*& request) override {
        Record("StartInternetTest");
        request = &m_services.m_testHandle;
        return m_services.m_internetStarts;
    }
    void CancelInternetTest(void*) override { Record("CancelInternetTest"); }
    void ResolveConnectionServer(const std::string& name, uint32_t kind, uint16_t port, bool flag) override {
        Record("ResolveConnectionServer " + name + " " + std::to_string(kind) + " " + std::to_string(port) + " " +
               (flag ? "1" : "0"));
    }
    bool LoadWebConfig(const std::string& user) override {
        Record("LoadWebConfig " + user);
        return m_services.m_webConfigStarts;
    }
    void ZupStart() override { Record("ZupStart"); }
    void ZupStop() override { Record("ZupStop"); }
    void ZupCancel() override { Record("ZupCancel"); }
    void ZupSetEmergencyProxyAddress(const std::string& address, const std::string&) override {
        Record("ZupSetEmergencyProxyAddress " + address);
    }
    bool StartConnectionServerSession(std::string& error) override {
        Record("StartConnectionServerSession");
        if (!m_services.m_sessionStarts) error = "refused";
        return m_services.m_sessionStarts;
    }
    void CancelConnectionServerSession() override { Record("CancelConnectionServerSession"); }

private:
    void Record(const std::string& action) { m_services.Record(action); }
    FakeServices& m_services;
};

// The connection's real helpers on local peers: the internet test asks
// dnsmasq, which knows the time-server pool unless `knowsPool` is false (and
// the `records` given); the
// web configuration asks a
// port where nothing listens, which refuses it (so each attempt goes on
// without one, at once); the Zup transport is the one given. The process's
// name settings point at this dnsmasq while it lives.
class ConnectionPeers {
public:
    explicit ConnectionPeers(Zup::CZup* zup = nullptr, std::vector<std::string> records = {}, bool knowsPool = true)
        : m_zup(zup), m_dnsmasq(WithPool(std::move(records), knowsPool)) {
        m_oldSettings = Tav::Ng::Dns::GetDnsSettings();
        Tav::Ng::Dns::CDnsSettings settings = m_oldSettings;
        settings.systemServers = std::vector<std::string>{m_dnsmasq.GetServer()};
        Tav::Ng::Dns::SetDnsSettings(settings);
        m_started = m_dnsmasq.IsRunning() && m_dns.Start(&Tav::Ng::Dns::GetFrameworkLockObject());
    }
    ~ConnectionPeers() {
        m_dns.Stop();
        Tav::Ng::Dns::SetDnsSettings(m_oldSettings);
    }
    ConnectionPeers(const ConnectionPeers&) = delete;
    ConnectionPeers& operator=(const ConnectionPeers&) = delete;

    bool Ready() const { return m_started; }
    TKernelConnectionHelpers Helpers() { return {&m_internetTest, &m_webConfig, m_zup}; }
    uint16_t WebPort() const { return m_webPort; }

private:
    // The pool's address, or NXDOMAIN for it.
    static std::vector<std::string> WithPool(std::vector<std::string> records, bool knowsPool) {
        records.push_back("--address=/" + std::string(CInternetTest::kTestName) + (knowsPool ? "/192.0.2.7" : "/"));
        return records;
    }
    static CWebConfig::TEnvironment SiteOn(uint16_t port) {
        CWebConfig::TEnvironment environment;
        environment.m_csSiteAddress = "https://127.0.0.1:" + std::to_string(port);
        return environment;
    }
    Zup::CZup* m_zup;
    Tav::Ng::Dns::CDnsSettings m_oldSettings;
    testsupport::Dnsmasq m_dnsmasq;
    Tav::Ng::DnsOld::CDnsQuery m_dns;
    CInternetTest m_internetTest{&m_dns};
    uint16_t m_webPort = testsupport::FreePort();
    CWebConfig m_webConfig{SiteOn(m_webPort)};
    bool m_started = false;
};

// One message a window received, with the payload it took.
struct Received {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<Msg> signaling;
    std::unique_ptr<std::string> text;
    std::unique_ptr<CKernelTextValue> textValue;
    std::unique_ptr<int32_t> cell;
    std::unique_ptr<CContact> contact;
    std::unique_ptr<CContactGroup> group;
    std::unique_ptr<CContactStatusRecord> status;
    std::unique_ptr<CContactProfileRecord> profile;
};

// Takes every payload the kernel may send; what it holds is freed with it.
class RecordingWindow final : public platform::win::CWindow {
public:
    RecordingWindow() { EXPECT_TRUE(Create()); }
    ~RecordingWindow() override { DestroyWindow(); }
    platform::win::LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message < platform::win::WM_APP) return CWindow::WindowProc(message, wParam, lParam);
        Received r;
        r.message = message;
        r.wParam = wParam;
        r.lParam = lParam;
        r.signaling = platform::win::TakeMessagePayload<Msg>(lParam);
        r.text = platform::win::TakeMessagePayload<std::string>(lParam);
        r.textValue = platform::win::TakeMessagePayload<CKernelTextValue>(lParam);
        r.cell = platform::win::TakeMessagePayload<int32_t>(lParam);
        r.contact = platform::win::TakeMessagePayload<CContact>(lParam);
        r.group = platform::win::TakeMessagePayload<CContactGroup>(lParam);
        r.status = platform::win::TakeMessagePayload<CContactStatusRecord>(lParam);
        r.profile = platform::win::TakeMessagePayload<CContactProfileRecord>(lParam);
        m_received.push_back(std::move(r));
        return 0;
    }
    // The kernel notifications received, by code.
    std::vector<const Received*> Notifications(int32_t code) const {
        std::vector<const Received*> out;
        for (const auto& r : m_received)
            if (r.message == WM_KERNEL_NOTIFY && static_cast<int32_t>(r.wParam) == code) out.push_back(&r);
        return out;
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> out;
        for (const auto& r : m_received)
            if (r.message == WM_KERNEL_NOTIFY) out.push_back(static_cast<int32_t>(r.wParam));
        return out;
    }
    std::vector<Received> m_received;
};

// A temporary TALMO_HOME for the test's lifetime.
class TempHome : public testsupport::ScopedTalmoHome {
public:
    TempHome() : ScopedTalmoHome("talmo-kernel") { EXPECT_TRUE(Made()); }
};

constexpr const char* kUser = "alice";
constexpr uint32_t kSession = 4711;

// A kernel initialised on `Router` (a real one on loopback) with a recording
// main window.
template <class Router>
class KernelOn : public ::testing::Test {
protected:
    void SetUp() override {
        kernel.SetAccountUserName(kUser);
        int32_t reason = 0, code = 0;
        kernel.Init(nullptr, window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                    WM_CLICK2CALL_NOTIFY, reason, code);
        ASSERT_TRUE(kernel.IsInitialised());
        ASSERT_TRUE(router.KernelStarted());
    }
    void TearDown() override {
        kernel.ShutdownStep4();
        kernel.ShutdownStep6();
        kernel.ShutdownStep7();
    }
    // Logged on with this fixture's session; what the log-on itself
    // notified and recorded is cleared.
    void LogOn() {
        kernel.SetConnectionState(csLOGGED_ON);
        kernel.SetSessionNumber(kSession);
        window.m_received.clear();
        kernel.TakePostedEvents();
    }
    // A server message of this session and user.
    static Msg ServerMessage(int32_t type) {
        Msg m;
        m.HeaderV2Present = true;
        m.HeaderV2.MessageType = type;
        m.HeaderV2.SessionId = kSession;
        m.HeaderV2.SenderName = kUser;
        return m;
    }
    static Msg WithResult(Msg m, int32_t code) {
        m.ResultV1Present = true;
        m.ResultV1.ResultCode = code;
        return m;
    }
    std::vector<int32_t> Events() {
        std::vector<int32_t> out;
        for (const auto& e : kernel.TakePostedEvents()) out.push_back(e.m_iEvent);
        return out;
    }

    TempHome home;
    Router router;
    CKernel kernel{router.Route()};
    RecordingWindow window;
};

}  // namespace kernel_test
