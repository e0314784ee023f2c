#pragma once
// The objects that the kernel's operations by call id reach: the calls and
// click-to-calls in the call router's slots (ids 0 to 63), the call groups
// (ids from 65 up) and the P2P sessions. Calls, groups and click-to-calls
// live above the kernel: the composition root gives the kernel the
// program's registry (CKernel::SetCalls), tests give fakes. Every operation
// runs with the framework lock held, and a view found by id is used only
// while the lock is held.
#include <cstdint>
#include <string>

class CP2PReference;
class CVoipSignalingMessageV2;

// The statistics of the audio a call received, as its voice engine (or the
// conference's, for a call in the conference) counts them.
struct CKernelCallStatistics {
    uint32_t m_uiPacketsReceived = 0;
    uint64_t m_ullBytesReceived = 0;
    uint32_t m_uiFramesLost = 0;
    double m_dLossPercentage = 0;
    uint32_t m_uiBitRate = 0;
    uint32_t m_uiJitter2 = 0;
    uint32_t m_uiJitter = 0;
    uint32_t m_uiLatePackets = 0;
    double m_dCompression = 0;
    double m_dExpansion = 0;
    uint32_t m_uiSilenceInsertions = 0;
    uint32_t m_uiPlayoutDelay = 0;
    double m_dDeviceClock = 0;
    // 0 (worst) to 4 (best); -1 while it cannot be measured.
    int32_t m_iQuality = 0;
};

// A call in a call-id slot.
class IKernelCall {
public:
    // The call's state (ECallState of the calls: 2 LocalStarting ... 12
    // LocalAndRemoteHeld), type (1 PSTNIn, 2 PSTNOut, 3 P2PIn, 4 P2POut,
    // ...) and direction (1 inbound, 2 outbound).
    virtual int32_t GetState() = 0;
    virtual int32_t GetCallType() = 0;
    virtual int32_t GetDirection() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsTalking() = 0;
    virtual bool IsLocalHeld() = 0;
    virtual bool IsRinging(int32_t& direction) = 0;
    virtual bool IsBeingSetUp(int32_t& direction) = 0;
    virtual bool IsInConference() = 0;
    // The other side's client version (false when it is not known).
    virtual bool GetPeerVersion(uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
    // The id of the call group the call is a leg of; -1 when none.
    virtual int32_t GetCallGroupId() = 0;
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual std::string GetDisplayName() = 0;
    // For a call between users the name is the other user's name.
    virtual void GetNumberAndName(std::string& number, std::string& name) = 0;
    // The destination text the server reported for the call (empty when none).
    virtual std::string GetDestinationText() = 0;
    virtual std::string GetStateText() = 0;
    virtual bool GetDurationText(std::string& text) = 0;
    virtual bool GetInfoText(std::string& text, bool flag) = 0;
    virtual int64_t GetStartTime() = 0;
    virtual bool GetChargeInfoText(std::string& text) = 0;
    virtual bool GetAlternativeChargeInfoText(std::string& text) = 0;
    virtual int32_t GetEndCause() = 0;
    virtual bool GetLevels(float& a, float& b, float& c, float& d) = 0;
    virtual bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) = 0;
    // False when the call has no voice engine (the record is then untouched).
    virtual bool GetCallStatistics(CKernelCallStatistics& statistics) = 0;
    // Copies the fields a history line keeps into `target`, a call the
    // caller owns (a history copy); false, nothing copied, when `target` is
    // not a call.
    virtual bool CopyHistoryFields(CP2PReference& target) = 0;

    virtual void Answer() = 0;
    virtual void LocalEnd(const std::string& text, int32_t code, uint32_t cleanupDelayMs) = 0;
    virtual void Hold(bool hold, bool automatic) = 0;
    virtual void SendDtmf(char digit) = 0;
    virtual void ChangeAudioDevices(const std::string& microphone, const std::string& speaker) = 0;
    virtual void StartAutoAddContactTimer(uint32_t periodMs) = 0;
    // The kernel's conference: true when the call joined it.
    virtual bool AddToConference() = 0;
    virtual void RemoveFromConference() = 0;

protected:
    ~IKernelCall() = default;
};

// The legs of one forwarded call under one id.
class IKernelCallGroup {
public:
    virtual int32_t GetId() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetNumber() = 0;
    virtual std::string GetStatusText() = 0;
    virtual bool GetDurationText(std::string& text) = 0;
    virtual bool GetInfoText(std::string& text, bool flag) = 0;
    virtual int64_t GetStartTime() = 0;
    virtual bool GetChargeInfoText(std::string& text) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsConnectedOrHeld() = 0;
    virtual bool IsRinging(int32_t& direction) = 0;
    virtual bool IsBeingSetUp(int32_t& direction) = 0;
    virtual bool IsLocalHeld() = 0;
    virtual bool GetLevels(float& a, float& b, float& c, float& d) = 0;
    virtual void Hold(bool hold, bool automatic) = 0;
    virtual void SendDtmf(char digit) = 0;
    virtual void EndAll(const std::string& text, int32_t code) = 0;
    // Removes the leg `callId`; true when no leg is left.
    virtual bool RemoveCall(int32_t callId) = 0;

protected:
    ~IKernelCallGroup() = default;
};

// A click-to-call in a call-id slot.
class IKernelClick2Call {
public:
    virtual std::string GetStatusText() = 0;
    virtual bool GetDurationText(std::string& text) = 0;
    virtual void GetInfoText(std::string& text, bool flag) = 0;
    virtual int64_t GetStartTime() = 0;
    virtual bool GetChargeInfoText(std::string& text) = 0;
    virtual bool IsActive() = 0;
    virtual void StartAutoAddContactTimer(uint32_t periodMs) = 0;
    virtual void GetNumberAndName(std::string& number, std::string& name) = 0;
    virtual int32_t GetEndCause() = 0;
    // Copies the click-to-call into `target`, a click-to-call the caller owns
    // (a history copy); false, nothing copied, when `target` is not one.
    virtual bool CopyTo(CP2PReference& target) = 0;
    virtual void LocalEnd(const std::string& text, int32_t code) = 0;
    // The user logged off: the click-to-call ends its own way.
    virtual void EndOnLogoff() = 0;

protected:
    ~IKernelClick2Call() = default;
};

// The program's calls, click-to-calls and call groups by id.
class IKernelCalls {
public:
    virtual ~IKernelCalls() = default;
    // The call (click-to-call) in slot `callId`, or null.
    virtual IKernelCall* GetCall(int32_t callId) = 0;
    virtual IKernelClick2Call* GetClick2Call(int32_t callId) = 0;
    // The call group with id `groupId` (65 and up), or null.
    virtual IKernelCallGroup* GetCallGroup(int32_t groupId) = 0;
    // Delete the object; the kernel released its call id first. The view is
    // not used again.
    virtual void DeleteCall(IKernelCall& call) = 0;
    virtual void DeleteClick2Call(IKernelClick2Call& click2Call) = 0;
    // Takes the group out of the list and deletes it.
    virtual void DeleteCallGroup(IKernelCallGroup& group) = 0;
};
