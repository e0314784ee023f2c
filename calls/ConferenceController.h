#pragma once
// The conference of the user's running calls: while calls are in it, one
// conference voice engine mixes and encodes for all of them instead of each
// call's own engine, and the controller carries the frames between that
// engine and the calls' routes. The kernel owns one controller.
//
// Every entry takes the framework lock and runs one step of OnEvent.
#include <cstdint>
#include <memory>
#include <vector>

#include "calls/CallServices.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/memdbs/MemDbs.h"

class CConferenceController final : public ICallConference {
public:
    enum EConferenceState : int32_t { NULL_STATE = 0, RUNNING = 1 };
    enum EConferenceEvent : int32_t { ADDCALL = 0, REMOVECALL = 1, LOCALDATA = 2, REMOTEDATA = 3 };

    // The conference engine comes from the environment's engine factory.
    CConferenceController();
    ~CConferenceController();
    CConferenceController(const CConferenceController&) = delete;
    CConferenceController& operator=(const CConferenceController&) = delete;

    void AddCallById(int32_t callId);
    bool AddCallToConference(CCall* call);
    void AddCall(CCall* call) override { AddCallToConference(call); }
    void RemoveCall(CCall* call) override;
    void RemoveEndedCall(CCall* call) override;
    void OnRemoteData(int32_t participant, const uint8_t* data, uint32_t length, uint16_t sequence) override;
    static void OnConferenceFrame(void* context, int32_t participant, uint8_t* frame, uint32_t length);
    static void OnVoiceEvent(void* context, int32_t event, int32_t value);

    int32_t GetCallCount();
    int32_t GetState();
    bool GetLevels(float& a, float& b, float& c, float& d) override;
    bool GetCallStatistics(CCall* call, CKernelCallStatistics& statistics) override;
    bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) override;
    IVoiceEngine* GetEngine() override;

    static const char* GetStateName(int32_t state);
    static const char* GetEventName(int32_t event);

private:
    void OnEvent(int32_t event) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool JoinCall() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Remove(CCall* call, bool restore);

    std::unique_ptr<IVoiceEngine> m_pEngine GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_iState GUARDED_BY(TAV_FRAMEWORK_MUTEX) = NULL_STATE;
    CCall* m_pCurrentCall GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    int32_t m_iParticipant GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    uint8_t* m_pFrame GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    uint32_t m_uiFrameSize GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint16_t m_usSequence GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_bRestore GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::vector<CCall*> m_Calls GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Participant handle -> call, in joining order.
    using ParticipantTable = CMemDbs<CMemDbsInt, CCall*>;
    ParticipantTable m_Participants GUARDED_BY(TAV_FRAMEWORK_MUTEX){ParticipantTable::kReplace};
};
