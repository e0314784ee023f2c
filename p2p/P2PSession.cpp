#include "p2p/P2PSession.h"

CP2PSession::CP2PSession(uintptr_t window, uint32_t message)
    : CP2PReference(kindSession), m_window(window), m_message(message) {}

void CP2PSession::SetVersion(uint32_t major, uint32_t minor, uint32_t build) {
    const platform::MutexLock guard(m_lock);
    m_version[0] = major;
    m_version[1] = minor;
    m_version[2] = build;
}

void CP2PSession::SetMinimumPeerVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
    const platform::MutexLock guard(m_lock);
    m_minimumPeer[0] = major;
    m_minimumPeer[1] = minor;
    m_minimumPeer[2] = build;
    m_minimumPeer[3] = revision;
}

// No relay yet: the session is refused before it takes a slot; what it was
// asked for is kept.
bool CP2PSession::StartOutbound(int32_t purpose, const std::string& peer, const std::string& text, const void*,
                                int32_t number, int32_t further) {
    const platform::MutexLock guard(m_lock);
    m_purpose = purpose;
    m_peerUserName = peer;
    m_peerSecondName = text;
    m_setupValues[0] = number;
    m_setupValues[1] = further;
    return false;
}

bool CP2PSession::AcceptInbound(const CVoipSignalingMessageV2&, uint32_t) { return false; }
bool CP2PSession::AcceptSession(int32_t) { return false; }
bool CP2PSession::RefuseSession(int32_t) { return false; }
void CP2PSession::Close(int32_t) {
    const platform::MutexLock guard(m_lock);
    m_state = stateGone;
}
void CP2PSession::OnMessage(const CVoipSignalingMessageV2&) {}
bool CP2PSession::SendMessage(CVoipSignalingMessageV2&) { return false; }

bool CP2PSession::IsReady(int32_t* state) {
    const platform::MutexLock guard(m_lock);
    if (state != nullptr) *state = m_state;
    return m_state == 3 || m_state == stateDirect || m_state == stateRelayed;
}

void CP2PSession::AddReceiver(TStateReceiver, void*) {}
void CP2PSession::AddMessageReceiver(TMessageReceiver, void*) {}
void CP2PSession::OnDeliveryFailure(int32_t) {}
void CP2PSession::OnPublicAddressResult(int32_t) {}
void CP2PSession::OnTestMessage() {}

int32_t CP2PSession::GetPurpose() {
    const platform::MutexLock guard(m_lock);
    return m_purpose;
}

void CP2PSession::GetPeerNames(std::string& userName, std::string& secondName) {
    const platform::MutexLock guard(m_lock);
    userName = m_peerUserName;
    secondName = m_peerSecondName;
}

void CP2PSession::GetSetupValues(int32_t& first, int32_t& second) {
    const platform::MutexLock guard(m_lock);
    first = m_setupValues[0];
    second = m_setupValues[1];
}

CP2PFileTransfer::CP2PFileTransfer(TCallback callback, void* context) : m_callback(callback), m_context(context) {}

void CP2PFileTransfer::Fail() {
    if (m_callback != nullptr) m_callback(m_context, evtFailed, nullptr);
}

bool CP2PFileTransfer::Accept(const std::string&) {
    Fail();
    return false;
}

void CP2PFileTransfer::OnOffer(int32_t, const CVoipSignalingMessageV2&) { Fail(); }
void CP2PFileTransfer::Reject() { Fail(); }

bool CP2PFileTransfer::SendFile(int32_t, const std::string&, int32_t) {
    Fail();
    return false;
}
