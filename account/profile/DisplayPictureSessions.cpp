#include "account/profile/DisplayPictureSessions.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "account/profile/DisplayPictureExchange.h"
#include "framework/core/sync/Synchronization.h"
#include "p2p/FileTransferMessage.h"
#include "p2p/P2PSession.h"
#include "platform/files/SafeName.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace account {

namespace {

using Tav::Ng::Synchronization::CFrameworkLock;

std::atomic<CDisplayPictureSessions*> g_sessions{nullptr};

// The reason a picture session is closed with.
constexpr int32_t kCloseReason = 1;
// The oldest program a picture is fetched from.
constexpr uint32_t kMinimumPeer[4] = {4, 1, 462, static_cast<uint32_t>(-1)};

}  // namespace

CDisplayPictureSessions* SetDisplayPictureSessions(CDisplayPictureSessions* sessions) {
    return g_sessions.exchange(sessions);
}

CDisplayPictureSessions* GetDisplayPictureSessions() { return g_sessions.load(); }

std::string OwnPicturePath(const std::string& folder, const std::string& name) {
    if (folder.empty() || !platform::files::IsPlainFileName(name)) return {};
    return folder + "/" + name + ".png";
}

// One exchange: a session in a call-id slot, its one file transfer, and the
// side of the picture exchange that decides. The session and the transfer
// call in on the peer-to-peer layer's threads; `m_calls` counts the calls
// under way, so that an ended exchange is deleted only when none is.
class CDisplayPictureSessions::CExchange : public IPictureTransfer {
public:
    virtual ~CExchange() = default;

    // Ended, its session gone and no call under way: it may be deleted.
    bool IsOver() {
        if (!m_ended.load() || m_calls.load() != 0) return false;
        return !CP2PSession::WithSession(m_callId, [](CP2PSession&) {});
    }

    // The contact whose picture this exchange is fetching, while it runs.
    virtual const std::string* Fetching() const { return nullptr; }

    // IPictureTransfer over the session's transfer.
    bool SendFile(const std::string& path) override { return m_transfer.SendFile(m_callId, path, 2000); }
    void Accept(const std::string& path) override { m_transfer.Accept(path); }
    void Reject() override { m_transfer.Reject(); }
    void Close() override {
        CP2PSession::WithSession(m_callId, [](CP2PSession& session) { session.Close(kCloseReason); });
    }

protected:
    // Keeps the count of one call in on the exchange.
    struct TCall {
        explicit TCall(CExchange& exchange) : m_exchange(exchange) { ++m_exchange.m_calls; }
        ~TCall() { --m_exchange.m_calls; }
        CExchange& m_exchange;
    };
    CExchange() : m_transfer(&CExchange::OnTransferEvent, this) {}

    virtual void OnTransfer(int32_t event, const void* data) = 0;
    virtual void OnState(int32_t state) = 0;

    static void OnTransferEvent(void* context, int32_t event, const void* data) {
        auto* self = static_cast<CExchange*>(context);
        TCall call(*self);
        self->OnTransfer(event, data);
    }
    static void OnSessionState(void* context, CP2PSession*, int32_t state) {
        auto* self = static_cast<CExchange*>(context);
        TCall call(*self);
        self->OnState(state);
    }
    // The session's state, and whether it is ready.
    bool SessionReady(int32_t& state) {
        bool ready = false;
        state = CP2PSession::stateGone;
        CP2PSession::WithSession(m_callId, [&](CP2PSession& session) { ready = session.IsReady(&state); });
        return ready;
    }

    std::atomic<int32_t> m_callId{-1};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_calls{0};
    CP2PFileTransfer m_transfer;
};

// Fetching a contact's picture: this side opens the session and takes the
// picture the contact offers.
class CDisplayPictureSessions::CFetch final : public CExchange {
public:
    CFetch(const std::string& peer, CDisplayPictureReceiver::TEnvironment environment)
        : m_receiver(*this, peer, std::move(environment)), m_peer(peer) {}
    ~CFetch() override {
        CFrameworkLock lock;
        CP2PSession::WithSession(m_callId, [this](CP2PSession& session) { session.RemoveReceivers(this); });
    }

    bool Start() {
        CFrameworkLock lock;
        auto session = std::make_unique<CP2PSession>(0, 0);
        session->AddMessageReceiver(&CFetch::OnSessionMessage, this);
        session->AddReceiver(&CExchange::OnSessionState, this);
        session->SetMinimumPeerVersion(kMinimumPeer[0], kMinimumPeer[1], kMinimumPeer[2], kMinimumPeer[3]);
        int32_t callId = -1;
        if (!session->StartOutbound(kPurpose, m_peer, std::string(), &callId, 0, -1)) return false;
        m_callId = callId;
        static_cast<void>(session.release());  // its slot owns it
        return true;
    }

    const std::string* Fetching() const override { return m_ended.load() ? nullptr : &m_peer; }

private:
    static void OnSessionMessage(void* context, int32_t callId, const CVoipSignalingMessageV2& message) {
        auto* self = static_cast<CFetch*>(context);
        TCall call(*self);
        if (message.HeaderV2.MessageType == TFileTransferMessage::typeOffer) self->m_transfer.OnOffer(callId, message);
    }
    void OnTransfer(int32_t event, const void* data) override {
        switch (event) {
            case CP2PFileTransfer::evtOffer: {
                int32_t state = 0;
                const bool ready = SessionReady(state);
                m_receiver.OnOffer(static_cast<const CP2PFileTransfer::TOffer*>(data)->m_size, state, ready);
                break;
            }
            case CP2PFileTransfer::evtProgress: {
                const uint64_t done = static_cast<const CP2PFileTransfer::TProgress*>(data)->m_done;
                if (done > m_counted) m_receiver.OnBytes(done - m_counted);
                m_counted = std::max(m_counted, done);
                break;
            }
            case CP2PFileTransfer::evtFailed:
                m_receiver.OnFailed();
                break;
            case CP2PFileTransfer::evtCompleted:
                m_receiver.OnStored();
                break;
            default:
                break;
        }
        if (m_receiver.IsFinished()) m_ended = true;
    }
    // A session that ends before a picture came (refused, unanswered, a
    // peer too old) ends the fetch.
    void OnState(int32_t state) override {
        if (state != CP2PSession::stateGone) return;
        if (!m_receiver.IsFinished()) m_receiver.OnFailed();
        m_ended = true;
    }

    CDisplayPictureReceiver m_receiver;
    std::string m_peer;
    uint64_t m_counted = 0;
};

// Serving this user's picture to a contact that opened a session here.
class CDisplayPictureSessions::CServe final : public CExchange {
public:
    CServe(int32_t callId, const std::string& peer, CDisplayPictureSender::TEnvironment environment)
        : m_sender(*this, peer, std::move(environment)) {
        m_callId = callId;
    }
    ~CServe() override {
        CFrameworkLock lock;
        CP2PSession::WithSession(m_callId, [this](CP2PSession& session) { session.RemoveReceivers(this); });
    }

    // Under the framework lock: takes the session's state changes and accepts it.
    bool Take() {
        return CP2PSession::WithSession(m_callId, [this](CP2PSession& session) {
            session.AddReceiver(&CExchange::OnSessionState, this);
            session.AcceptSession(0);
        });
    }

private:
    void OnTransfer(int32_t event, const void*) override {
        if (event == CP2PFileTransfer::evtFailed || event == CP2PFileTransfer::evtCompleted) m_sender.OnTransferEnded();
    }
    void OnState(int32_t state) override {
        m_sender.OnSessionState(state);
        if (m_sender.IsGone()) m_ended = true;
    }

    CDisplayPictureSender m_sender;
};

CDisplayPictureSessions::CDisplayPictureSessions(TEnvironment environment) : m_environment(std::move(environment)) {}

CDisplayPictureSessions::~CDisplayPictureSessions() {
    std::vector<std::unique_ptr<CExchange>> exchanges;
    {
        platform::MutexLock guard(m_lock);
        exchanges.swap(m_exchanges);
    }
    // The running ones end their sessions first.
    for (const auto& exchange : exchanges) {
        CFrameworkLock lock;
        exchange->Close();
    }
}

void CDisplayPictureSessions::SetNotifyWindow(platform::win::HWND window, platform::win::UINT message) {
    m_message.store(message);
    m_window.store(window);
}

void CDisplayPictureSessions::Announce(const std::string& user) {
    const platform::win::HWND window = m_window.load();
    if (window == nullptr) return;
    // A payload the window does not take is freed with the message.
    platform::win::SendNotifyMessage(window, m_message.load(), 1,
                                     platform::win::MakePayload(std::make_unique<std::string>(user)));
}

bool CDisplayPictureSessions::Fetch(const std::string& peer) {
    CDisplayPictureReceiver::TEnvironment environment;
    environment.cacheFolder = m_environment.cacheFolder ? m_environment.cacheFolder() : std::string();
    environment.allowThroughServer = !m_environment.allowThroughServer || m_environment.allowThroughServer();
    environment.isContact = m_environment.isContact;
    environment.announce = [this](const std::string& user) { Announce(user); };
    auto fetch = std::make_unique<CFetch>(peer, std::move(environment));
    CFrameworkLock lock;  // before the exchanges' lock, as everywhere
    platform::MutexLock guard(m_lock);
    Reap();
    // One fetch per contact at a time: the one under way brings the picture.
    for (const auto& exchange : m_exchanges)
        if (const std::string* fetching = exchange->Fetching(); fetching != nullptr && *fetching == peer) return true;
    if (!fetch->Start()) return false;
    m_exchanges.push_back(std::move(fetch));
    return true;
}

bool CDisplayPictureSessions::TakeSession(int32_t callId) {
    CFrameworkLock lock;
    std::string peer, second;
    if (!CP2PSession::WithSession(callId, [&](CP2PSession& session) { session.GetPeerNames(peer, second); }))
        return false;
    if (m_environment.picturesOn && !m_environment.picturesOn()) {
        CP2PSession::WithSession(callId, [](CP2PSession& session) { session.RefuseSession(kRefusedReason); });
        return true;
    }
    CDisplayPictureSender::TEnvironment environment;
    environment.ownPicturePath = m_environment.ownPicturePath ? m_environment.ownPicturePath() : std::string();
    environment.allowThroughServer = !m_environment.allowThroughServer || m_environment.allowThroughServer();
    environment.isContact = m_environment.isContact;
    auto serve = std::make_unique<CServe>(callId, peer, std::move(environment));
    platform::MutexLock guard(m_lock);
    Reap();
    if (!serve->Take()) return false;
    m_exchanges.push_back(std::move(serve));
    ++m_served;
    return true;
}

size_t CDisplayPictureSessions::CountRunning() {
    platform::MutexLock guard(m_lock);
    size_t running = 0;
    for (const auto& exchange : m_exchanges)
        if (!exchange->IsOver()) ++running;
    return running;
}

void CDisplayPictureSessions::Reap() {
    std::erase_if(m_exchanges, [](const std::unique_ptr<CExchange>& exchange) { return exchange->IsOver(); });
}

}  // namespace account
