#pragma once
// The base of every object that occupies a call-id slot of the call router:
// a call, a P2P session or a click-to-call. The kernel routes what arrives
// for a slot to its object through the operations below.
#include <cstdint>

#include "framework/core/timers/TimerBase.h"

class CVoipSignalingMessageV2;

class CP2PReference : public CTimerBase {
public:
    enum ESlotKind : int32_t { kindCall = 1, kindSession = 2, kindClick2Call = 3 };

    explicit CP2PReference(int32_t kind) : m_iKind(kind) {}
    virtual ~CP2PReference() = default;
    CP2PReference(const CP2PReference&) = delete;
    CP2PReference& operator=(const CP2PReference&) = delete;

    int32_t GetSlotKind() const { return m_iKind; }
    int32_t GetCallId() const { return m_iCallId; }
    void SetCallId(int32_t callId) { m_iCallId = callId; }
    int32_t GetSecondId() const { return m_iSecondId; }
    void SetSecondId(int32_t id) { m_iSecondId = id; }

    // A signalling message for the object.
    virtual void OnSignalingMessage(const CVoipSignalingMessageV2&) {}
    // Calls: a media frame of the slot's route (`extra`: its sequence number).
    virtual void OnRemoteData(const uint8_t*, uint32_t, uint16_t) {}
    // A test message of the slot's route arrived.
    virtual void OnTestMessage() {}
    // Calls: whether anything came from the peer itself yet.
    virtual bool HasPeerData() const { return true; }
    virtual void SetPeerData() {}
    // The route of the slot stopped delivering (`detail` of the report).
    virtual void OnDeliveryFailure(int32_t) {}

private:
    int32_t m_iKind;
    int32_t m_iCallId = -1;
    int32_t m_iSecondId = -1;
};
