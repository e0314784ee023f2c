#include "app/composition/KernelWiring.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "TalmoVersion.h"
#include "app/composition/CallsWiring.h"
#include "calls/Call.h"
#include "calls/CallGroup.h"
#include "calls/CallServices.h"
#include "calls/Click2Call.h"
#include "calls/ConferenceController.h"
#include "framework/connections/dns/DnsResolver.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/SeamGuard.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimerService.h"
#include "kernel/crypto/ProductInfo.h"
#include "kernel/crypto/StoredSecrets.h"
#include "kernel/session/InternetTest.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/KernelCallRegistry.h"
#include "kernel/session/KernelRouterAdapter.h"
#include "kernel/session/KernelZupLink.h"
#include "kernel/session/WebConfig.h"
#include "p2p/AsyncUdp.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PSession.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/win/ThreadWindow.h"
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

    bool StartResolver(int32_t& error) override {
        errno = 0;
        if (m_resolver.Start(GetProductDomain(), &CServices::OnResolved, this)) return true;
        error = errno;
        return false;
    }
    void StopResolver() override {
        if (!m_resolver.IsStarted()) return;
        m_resolver.CancelQueries();
        m_resolver.Stop();
    }
    // The transport, once the kernel's Init has started the timer service.
    bool StartZup() {
        return m_zup.Init(TALMO_VERSION_MAJOR, TALMO_VERSION_MINOR, TALMO_VERSION_PATCH, TALMO_PRODUCT_NAME,
                          &m_zupStorage);
    }
    // Called without the framework lock: the transport's and the resolver's
    // workers may need it to finish. The kernel stops the resolver in its
    // shut-down; this is for a kernel that did not start.
    void Stop() {
        ExitZup();
        StopResolver();
    }
    void ExitZup() { m_zup.Exit(); }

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
    bool GetLocalIpAddress(uint32_t& address) override { return ReadLocalIpAddress(address); }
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

// ---- The calls, click-to-calls and call groups by id ----------------------------------

// The program's calls as the kernel's operations by id reach them: the
// objects in the call router's slots and the groups of the calls' kernel
// port. A view found by id points at its object while the caller holds the
// framework lock; it is set again at every lookup.
class CKernelWiring::CCallRegistry final : public IKernelCalls {
public:
    ~CCallRegistry() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        m_conference.reset();
    }

    IKernelCall* GetCall(int32_t callId) override {
        CCall* call = SlotObject<CCall>(callId, CP2PReference::kindCall);
        if (call == nullptr) return nullptr;
        CCallView& view = m_calls[static_cast<size_t>(callId)];
        view.m_pCall = call;
        view.m_pOwner = this;
        return &view;
    }
    IKernelClick2Call* GetClick2Call(int32_t callId) override {
        CClick2Call* c2c = SlotObject<CClick2Call>(callId, CP2PReference::kindClick2Call);
        if (c2c == nullptr) return nullptr;
        CClick2CallView& view = m_click2Calls[static_cast<size_t>(callId)];
        view.m_pClick2Call = c2c;
        return &view;
    }
    IKernelCallGroup* GetCallGroup(int32_t groupId) override {
        ICallKernel* port = CCallServices::Get().m_pKernel;
        if (port == nullptr || groupId < 0) return nullptr;
        CCallGroup* group = port->GetCallGroups().Find(static_cast<uint32_t>(groupId));
        if (group == nullptr) return nullptr;
        m_group.m_pGroup = group;
        return &m_group;
    }
    void DeleteCall(IKernelCall& call) override {
        auto& view = static_cast<CCallView&>(call);
        delete view.m_pCall;
        view.m_pCall = nullptr;
    }
    void DeleteClick2Call(IKernelClick2Call& click2Call) override {
        auto& view = static_cast<CClick2CallView&>(click2Call);
        delete view.m_pClick2Call;
        view.m_pClick2Call = nullptr;
    }
    void DeleteCallGroup(IKernelCallGroup& group) override {
        auto& view = static_cast<CGroupView&>(group);
        if (ICallKernel* port = CCallServices::Get().m_pKernel) port->GetCallGroups().Remove(view.m_pGroup);
        view.m_pGroup = nullptr;
    }

private:
    template <typename T>
    static T* SlotObject(int32_t callId, int32_t kind) {
        if (callId < 0 || callId >= CCallRouter::kSlots) return nullptr;
        CP2PReference* object = CCallRouter::GetInstance().GetSlotObject(callId);
        if (object == nullptr || object->GetSlotKind() != kind) return nullptr;
        return dynamic_cast<T*>(object);
    }
    // The kernel's one conference, made when the first call joins (its
    // engine comes from the calls' services).
    CConferenceController& Conference() {
        if (!m_conference) m_conference = std::make_unique<CConferenceController>();
        return *m_conference;
    }

    class CCallView final : public IKernelCall {
    public:
        CCall* m_pCall = nullptr;
        CCallRegistry* m_pOwner = nullptr;

        int32_t GetState() override { return m_pCall->GetState(); }
        int32_t GetCallType() override { return m_pCall->GetCallType(); }
        int32_t GetDirection() override { return m_pCall->GetDirection(); }
        bool IsActive() override { return m_pCall->IsActive(); }
        bool IsConnected() override { return m_pCall->IsConnected(); }
        bool IsTalking() override { return m_pCall->IsTalking(); }
        bool IsLocalHeld() override { return m_pCall->IsLocalHeld(); }
        bool IsRinging(int32_t& direction) override { return m_pCall->IsRinging(direction); }
        bool IsBeingSetUp(int32_t& direction) override { return m_pCall->IsBeingSetUp(direction); }
        bool IsInConference() override { return m_pCall->IsInConference(); }
        bool GetPeerVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
            return m_pCall->GetPeerVersion(major, minor, build);
        }
        // The group that has the call among its legs.
        int32_t GetCallGroupId() override {
            ICallKernel* port = CCallServices::Get().m_pKernel;
            CCallGroup* group = port != nullptr ? port->GetCallGroups().FindByCall(m_pCall->GetCallId()) : nullptr;
            return group != nullptr ? static_cast<int32_t>(group->GetId()) : -1;
        }
        std::string GetName() override { return m_pCall->GetName(); }
        void SetName(const std::string& name) override { m_pCall->SetName(name); }
        std::string GetDisplayName() override { return m_pCall->GetDisplayName(); }
        void GetNumberAndName(std::string& number, std::string& name) override {
            m_pCall->GetNumberAndName(number, name);
        }
        std::string GetDestinationText() override { return m_pCall->GetDestinationText(); }
        std::string GetStateText() override { return m_pCall->GetStateText(); }
        bool GetDurationText(std::string& text) override { return m_pCall->GetDurationText(text); }
        bool GetInfoText(std::string& text, bool timeOnly) override {
            text = m_pCall->GetInfoText(timeOnly);
            return true;
        }
        int64_t GetStartTime() override { return m_pCall->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pCall->GetChargeInfoText(text); }
        bool GetAlternativeChargeInfoText(std::string& text) override {
            return m_pCall->GetAlternativeChargeInfoText(text);
        }
        int32_t GetEndCause() override { return m_pCall->GetEndCause(); }
        bool GetLevels(float& a, float& b, float& c, float& d) override { return m_pCall->GetLevels(a, b, c, d); }
        bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) override {
            return m_pCall->GetEchoFilter(buffer, maximum, count);
        }
        bool GetCallStatistics(CKernelCallStatistics& out) override {
            CVoiceCallStatistics in;
            if (!m_pCall->GetCallStatistics(in)) return false;
            out.m_uiPacketsReceived = in.m_uiPacketsReceived;
            out.m_ullBytesReceived = in.m_ullBytesReceived;
            out.m_uiFramesLost = in.m_uiFramesLost;
            out.m_dLossPercentage = in.m_dLossPercentage;
            out.m_uiBitRate = in.m_uiBitRate;
            out.m_uiJitter2 = in.m_uiJitter2;
            out.m_uiJitter = in.m_uiJitter;
            out.m_uiLatePackets = in.m_uiLatePackets;
            out.m_dCompression = in.m_dCompression;
            out.m_dExpansion = in.m_dExpansion;
            out.m_uiSilenceInsertions = in.m_uiSilenceInsertions;
            out.m_uiPlayoutDelay = in.m_uiPlayoutDelay;
            out.m_dDeviceClock = in.m_dDeviceClock;
            out.m_iQuality = in.m_iQuality;
            return true;
        }
        bool CopyHistoryFields(CP2PReference& target) override {
            auto* copy = dynamic_cast<CCall*>(&target);
            if (copy == nullptr) return false;
            m_pCall->CopyHistoryFields(*copy);
            return true;
        }
        void Answer() override { m_pCall->Answer(); }
        void LocalEnd(const std::string& text, int32_t code, uint32_t delay) override {
            m_pCall->LocalEnd(text, code, delay);
        }
        void Hold(bool hold, bool automatic) override { m_pCall->Hold(hold, automatic); }
        void SendDtmf(char digit) override { m_pCall->SendDtmf(digit); }
        void ChangeAudioDevices(const std::string& microphone, const std::string& speaker) override {
            m_pCall->ChangeAudioDevices(microphone, speaker);
        }
        void StartAutoAddContactTimer(uint32_t periodMs) override { m_pCall->StartAutoAddContactTimer(periodMs); }
        bool AddToConference() override { return m_pOwner->Conference().AddCallToConference(m_pCall); }
        void RemoveFromConference() override {
            if (m_pOwner->m_conference) m_pOwner->m_conference->RemoveCall(m_pCall);
        }
    };

    class CGroupView final : public IKernelCallGroup {
    public:
        CCallGroup* m_pGroup = nullptr;

        int32_t GetId() override { return static_cast<int32_t>(m_pGroup->GetId()); }
        std::string GetName() override { return m_pGroup->GetName(); }
        std::string GetNumber() override { return m_pGroup->GetNumber(); }
        std::string GetStatusText() override { return m_pGroup->GetStatusText(); }
        bool GetDurationText(std::string& text) override { return m_pGroup->GetDurationText(text); }
        bool GetInfoText(std::string& text, bool timeOnly) override { return m_pGroup->GetInfoText(text, timeOnly); }
        int64_t GetStartTime() override { return m_pGroup->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pGroup->GetChargeInfoText(text); }
        bool IsActive() override { return m_pGroup->IsActive(); }
        bool IsConnectedOrHeld() override { return m_pGroup->IsConnectedOrHeld(); }
        bool IsRinging(int32_t& direction) override { return m_pGroup->IsRinging(direction); }
        bool IsBeingSetUp(int32_t& direction) override { return m_pGroup->IsBeingSetUp(direction); }
        bool IsLocalHeld() override { return m_pGroup->IsLocalHeld(); }
        bool GetLevels(float& a, float& b, float& c, float& d) override { return m_pGroup->GetLevels(a, b, c, d); }
        void Hold(bool hold, bool automatic) override { m_pGroup->Hold(hold, automatic); }
        void SendDtmf(char digit) override { m_pGroup->SendDtmf(digit); }
        void EndAll(const std::string& text, int32_t code) override { m_pGroup->EndAll(text, code); }
        bool RemoveCall(int32_t callId) override {
            bool empty = false;
            m_pGroup->RemoveCall(callId, empty);
            return empty;
        }
    };

    class CClick2CallView final : public IKernelClick2Call {
    public:
        CClick2Call* m_pClick2Call = nullptr;

        std::string GetStatusText() override { return m_pClick2Call->GetStatusText(); }
        bool GetDurationText(std::string& text) override { return m_pClick2Call->GetDurationText(text); }
        void GetInfoText(std::string& text, bool flag) override { m_pClick2Call->GetInfoText(text, flag); }
        int64_t GetStartTime() override { return m_pClick2Call->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pClick2Call->GetChargeInfoText(text); }
        bool IsActive() override { return m_pClick2Call->IsActive(); }
        void StartAutoAddContactTimer(uint32_t periodMs) override {
            m_pClick2Call->StartAutoAddContactTimer(periodMs);
        }
        void GetNumberAndName(std::string& number, std::string& name) override {
            m_pClick2Call->GetNumberAndName(number, name);
        }
        int32_t GetEndCause() override { return m_pClick2Call->GetEndCause(); }
        bool CopyTo(CP2PReference& target) override {
            auto* copy = dynamic_cast<CClick2Call*>(&target);
            if (copy == nullptr) return false;
            copy->CopyFrom(*m_pClick2Call);
            return true;
        }
        void LocalEnd(const std::string& text, int32_t code) override { m_pClick2Call->LocalEnd(text, code); }
        void EndOnLogoff() override { m_pClick2Call->EndOnLogoff(); }
    };

    std::array<CCallView, 64> m_calls;
    std::array<CClick2CallView, 64> m_click2Calls;
    CGroupView m_group;
    std::unique_ptr<CConferenceController> m_conference;
};

// ---- The window of the kernel's notifications ---------------------------------------

// Takes the kernel's, the calls' and the sessions' notifications on a
// thread of its own, logs them and frees what they carry. It stands where
// the main window will: an incoming call is made and started here, as the
// owner of its notifications, and deleted again after its clean-up; it
// rings until someone answers it through the kernel (CKernel::AnswerCall).
// Peer-to-peer sessions take their call ids from the program's router and
// send on the kernel's server route; an incoming session request reaches
// this window as its notification 1 and is accepted here, and a chat text
// (notification 101) goes to the chat receiver.
class CKernelWiring::CNotifyWindow final : public platform::win::CThreadWindow {
public:
    // Carries an ended session to this thread, where it is deleted.
    static constexpr platform::win::UINT kDeleteSession = 0x8400;

    explicit CNotifyWindow(const TChatReceiver& chatReceiver) : m_chatReceiver(chatReceiver) {}
    ~CNotifyWindow() override { Stop(); }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message == WM_CALL_NOTIFY) {
            OnCallNotify(static_cast<int32_t>(wParam), lParam);
            return 0;
        }
        if (message == WM_P2PSESSION_NOTIFY) {
            OnSessionNotify(static_cast<int32_t>(wParam), lParam);
            return 0;
        }
        if (message == kDeleteSession) {
            Tav::Ng::Synchronization::CFrameworkLock lock;
            platform::win::TakeMessagePayload<CP2PSession>(lParam);
            return 0;
        }
        if (message != WM_KERNEL_NOTIFY) {
            FreePayload(lParam);
            return CWindow::WindowProc(message, wParam, lParam);
        }
        const int32_t code = static_cast<int32_t>(wParam);
        CLogTraceFacade::GetInstance().LogFormat("Kernel - notification %s", GetKernelNotificationName(code));
        if (code == msgINBOUND_CALL) {
            if (auto setup = platform::win::TakeMessagePayload<CVoipSignalingMessageV2>(lParam))
                StartIncomingCall(*setup);
        }
        FreePayload(lParam);
        return 0;
    }

private:
    // A call setup that reached the kernel: a peer-to-peer call when the
    // caller is a user of the service (party type 1) or a SIP party (3),
    // else a telephone call. The devices are the first ones until the
    // user's device settings exist; a call that does not start is deleted.
    void StartIncomingCall(const CVoipSignalingMessageV2& setup) {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        auto call = std::make_unique<CCall>(GetSafeHwnd(), WM_CALL_NOTIFY, 0, std::string(), std::string(), false,
                                            -1, -1);
        const bool peer = setup.SourceV3Present && (setup.SourceV3.Number == 1 || setup.SourceV3.Number == 3);
        int32_t callId = -1;
        const bool started = peer ? call->StartInboundP2P(setup, callId, 0, false, false)
                                  : call->StartInboundPstn(setup, callId, 0);
        CLogTraceFacade::GetInstance().LogFormat("Kernel - incoming %s call from \"%s\" %s (call id %d)",
                                                 peer ? "peer-to-peer" : "telephone",
                                                 setup.SourceV3Present ? setup.SourceV3.Name.c_str() : "",
                                                 started ? "started" : "refused", callId);
        // A started call lives in its slot of the call router until its
        // clean-up deletes it through the kernel.
        if (started) static_cast<void>(call.release());
    }

    void OnCallNotify(int32_t code, platform::win::LPARAM lParam) {
        platform::win::TakeMessagePayload<std::string>(lParam);
        platform::win::TakeMessagePayload<CCall>(lParam);
        // The running call's updates (every second) stay out of the log.
        if (code != msgUpdateCall)
            CLogTraceFacade::GetInstance().LogFormat("Call - notification %d (call id %lld)", code,
                                                     static_cast<long long>(lParam));
        if (code != msgCleanup) return;
        Tav::Ng::Synchronization::CFrameworkLock lock;
        int32_t emptiedGroup = -1;
        CKernel::GetInstance().DeleteCall(static_cast<int32_t>(lParam), emptiedGroup);
    }

    void OnSessionNotify(int32_t code, platform::win::LPARAM lParam) {
        auto record = platform::win::TakeMessagePayload<CP2PSessionNotification>(lParam);
        if (!record) return;
        CLogTraceFacade::GetInstance().LogFormat("P2P session - notification %d (call id %d, purpose %d)", code,
                                                 record->m_callId, record->m_purpose);
        CKernel& kernel = CKernel::GetInstance();
        if (code == CP2PSession::notifyRequest) {
            kernel.AcceptP2PSession(record->m_callId, 0);
            return;
        }
        if (code == CP2PSession::notifyChat && record->m_message && record->m_message->ChatTextV1Present &&
            m_chatReceiver) {
            std::string peer;
            if (!kernel.GetP2PSessionPeerName(record->m_callId, peer) && record->m_message->UsernameV1Present)
                peer = record->m_message->UsernameV1.Username;
            m_chatReceiver(peer, record->m_message->ChatTextV1);
        }
    }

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

    const TChatReceiver& m_chatReceiver;
};

class CKernelWiring::CSessionHost final : public IP2PSessionHost {
public:
    explicit CSessionHost(platform::win::HWND window) : m_window(window) {}

    bool AllocateCallId(CP2PReference* owner, int32_t& callId) override {
        return CCallRouter::GetInstance().AllocateCallId(owner, callId);
    }
    void ReleaseCallId(int32_t callId) override { CKernel::GetInstance().OnSessionEnded(callId); }
    bool SendToPeer(CVoipSignalingMessageV2& message, int32_t callId) override {
        return CKernel::GetInstance().SendSignalingMessage(message, 1, callId);
    }
    std::string GetUserName() override { return CKernel::GetInstance().GetAccountUserName(); }
    void OnSessionEnded(std::unique_ptr<CP2PSession> session) override {
        // Deleted on the window's thread once the session's caller returned;
        // when the window is gone the message layer deletes it.
        platform::win::PostMessage(m_window, CNotifyWindow::kDeleteSession, 0,
                                   platform::win::MakePayload(std::move(session)));
    }

private:
    platform::win::HWND m_window;
};

// ---- Start and stop ---------------------------------------------------------------------

namespace {
CKernelRouterAdapter& ProgramRouter() {
    static CKernelRouterAdapter adapter;
    return adapter;
}
}  // namespace

// What the running kernel stands on, in start-up order: it goes in reverse
// once the kernel has been taken down.
struct CKernelWiring::CRunning {
    explicit CRunning(const TChatReceiver& chatReceiver) : window(chatReceiver) {}

    CServices services;
    CNotifyWindow window;
    std::unique_ptr<CSessionHost> sessionHost;
    Tav::Ng::Startup::CSeamGuard<IP2PSessionHost*> sessionHostSeam;
    Tav::Ng::Startup::CSeamGuard<IKernelRouter*> routerSeam;
    Tav::Ng::Startup::CSeamGuard<IKernelServices*> servicesSeam;
    CCallRegistry calls;
    Tav::Ng::Startup::CSeamGuard<IKernelCalls*> callsSeam;
};

CKernelWiring::CKernelWiring() = default;

CKernelWiring::~CKernelWiring() { Stop(); }

bool CKernelWiring::Start(std::string& error) {
    if (m_running) return true;
    auto running = std::make_unique<CRunning>(m_chatReceiver);
    if (!running->window.Start()) {
        error = "the kernel's notification window could not be made";
        return false;
    }
    running->sessionHost = std::make_unique<CSessionHost>(running->window.GetSafeHwnd());
    running->sessionHostSeam.Install(&CP2PSession::SetHost, running->sessionHost.get());
    CKernel& kernel = CKernel::GetInstance();
    running->routerSeam.Install([&kernel](IKernelRouter* r) { return kernel.SetRouter(r); }, &ProgramRouter());
    running->servicesSeam.Install([&kernel](IKernelServices* s) { return kernel.SetServices(s); }, &running->services);
    running->callsSeam.Install([&kernel](IKernelCalls* c) { return kernel.SetCalls(c); }, &running->calls);
    int32_t reason = -1, code = -1;
    if (!kernel.Init(nullptr, running->window.GetSafeHwnd(), WM_KERNEL_NOTIFY, WM_CALL_NOTIFY, WM_P2PSESSION_NOTIFY,
                     WM_CLICK2CALL_NOTIFY, reason, code)) {
        if (reason == -1) reason = 1;
        error = platform::text::Format("Critical error %d,%d", reason, code);
        return false;
    }
    // Only a missing mutex or receiver makes it fail; the other methods
    // still work without it.
    if (!running->services.StartZup()) CLogTraceFacade::GetInstance().Log("Kernel - the Zup transport did not start");
    m_running = std::move(running);
    std::string server;
    if (ui::shell::GetCommandLineSwitchValue("server", server)) kernel.Connect();
    return true;
}

void CKernelWiring::Stop() {
    if (!m_running) return;
    CKernel& kernel = CKernel::GetInstance();
    kernel.Disconnect(0, "The application was closed");
    kernel.ShutdownStep1();
    // The transport's threads may need the lock to finish.
    m_running->services.ExitZup();
    kernel.ShutdownStep2();
    kernel.ShutdownStep3(0, "The application was closed");
    kernel.ShutdownStep4();
    kernel.ShutdownStep5();
    kernel.ShutdownStep6();
    kernel.ShutdownStep7();
    m_running.reset();
}

}  // namespace Talmo::App
