#pragma once
// Peer-to-peer sessions (chat, contacts, pictures) and file transfers over
// them. Sessions are relayed through the connection server; until that relay
// exists a session cannot be set up, and every operation says so: starting
// and accepting return false, a transfer reports failure (event 2).
#include <cstdint>
#include <string>

#include "p2p/P2PReference.h"
#include "platform/sync/Sync.h"

class CVoipSignalingMessageV2;

struct CP2PSessionNotification {
    int32_t m_callId = -1;
    int32_t m_purpose = 0;
    CVoipSignalingMessageV2* m_message = nullptr;  // heap copy or null; the receiver deletes it
};

class CP2PSession : public CP2PReference {
public:
    enum EState : int32_t { stateGone = 0, stateDirect = 4, stateRelayed = 5 };

    using TStateReceiver = void (*)(void* context, CP2PSession* session, int32_t state);
    using TMessageReceiver = void (*)(void* context, int32_t callId, const CVoipSignalingMessageV2& message);

    CP2PSession(uintptr_t window, uint32_t message);
    ~CP2PSession() override = default;

    void SetVersion(uint32_t major, uint32_t minor, uint32_t build);
    void SetMinimumPeerVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);

    bool StartOutbound(int32_t purpose, const std::string& peer, const std::string& text, const void* data,
                       int32_t number, int32_t further);
    bool AcceptInbound(const CVoipSignalingMessageV2& setup, uint32_t timeoutMs);
    bool AcceptSession(int32_t value);
    bool RefuseSession(int32_t reason);
    void Close(int32_t reason);
    void OnMessage(const CVoipSignalingMessageV2& message);
    bool SendMessage(CVoipSignalingMessageV2& message);
    bool IsReady(int32_t* state = nullptr);
    void AddReceiver(TStateReceiver receiver, void* context);
    void AddMessageReceiver(TMessageReceiver receiver, void* context);

    // Inputs of the router and the kernel.
    void OnDeliveryFailure(int32_t detail);
    void OnPublicAddressResult(int32_t result);
    void OnTestMessage();

    int32_t GetPurpose();
    // The peer as the session was started with it: its user name and a
    // second name text (its display name, empty when none).
    void GetPeerNames(std::string& userName, std::string& secondName);
    // The two 32-bit values the session was set up with.
    void GetSetupValues(int32_t& first, int32_t& second);
    // Where the session's notifications go.
    uintptr_t GetNotifyWindow() const { return m_window; }
    uint32_t GetNotifyMessage() const { return m_message; }

    const char* GetTimerName(void*) override { return "P2PSession"; }
    void OnTimer(void*) override {}

private:
    platform::Mutex m_lock;
    uintptr_t m_window;
    uint32_t m_message;
    int32_t m_purpose GUARDED_BY(m_lock) = 0;
    int32_t m_state GUARDED_BY(m_lock) = stateGone;
    uint32_t m_version[3] GUARDED_BY(m_lock) = {};
    uint32_t m_minimumPeer[4] GUARDED_BY(m_lock) = {};
    std::string m_peerUserName GUARDED_BY(m_lock);
    std::string m_peerSecondName GUARDED_BY(m_lock);
    int32_t m_setupValues[2] GUARDED_BY(m_lock) = {};
};

class CP2PFileTransfer {
public:
    enum EEvent : int32_t { evtProgress = 0, evtOffer = 1, evtFailed = 2, evtCompleted = 3 };
    using TCallback = void (*)(void* context, int32_t event, const void* data);

    CP2PFileTransfer(TCallback callback, void* context);
    ~CP2PFileTransfer() = default;

    bool Accept(const std::string& path);
    void OnOffer(int32_t callId, const CVoipSignalingMessageV2& offer);
    void Reject();
    bool SendFile(int32_t callId, const std::string& path, int32_t unused);

private:
    void Fail();
    TCallback m_callback;
    void* m_context;
};
