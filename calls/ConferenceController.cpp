#include "calls/ConferenceController.h"

#include <algorithm>

#include "calls/Call.h"
#include "framework/core/logtrace/TraceIndent.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;

CConferenceController::CConferenceController() {
    ICallEnvironment* env = CCallServices::Get().m_pEnvironment;
    Lock lock;
    if (env != nullptr) m_pEngine = env->CreateVoiceEngine();
}

CConferenceController::~CConferenceController() {
    Lock lock;
    m_Calls.clear();
    m_pEngine.reset();
}

const char* CConferenceController::GetStateName(int32_t state) {
    switch (state) {
        case NULL_STATE:
            return "NULL";
        case RUNNING:
            return "RUNNING";
        default:
            return "UNKNOWN";
    }
}

const char* CConferenceController::GetEventName(int32_t event) {
    switch (event) {
        case ADDCALL:
            return "ADDCALL";
        case REMOVECALL:
            return "REMOVECALL";
        case LOCALDATA:
            return "LOCALDATA";
        case REMOTEDATA:
            return "REMOTEDATA";
        default:
            return "UNKNOWN";
    }
}

void CConferenceController::AddCallById(int32_t callId) {
    ICallKernel* kernel = CCallServices::Get().m_pKernel;
    if (kernel == nullptr) return;
    Lock lock;
    AddCallToConference(kernel->GetCall(callId));
}

bool CConferenceController::AddCallToConference(CCall* call) {
    Lock lock;
    if (call == nullptr) return true;
    const int32_t state = call->GetState();
    if (state != LocalHeld && (state < LocalRinging || state > LocalAndRemoteHeld)) return true;
    m_pCurrentCall = call;
    OnEvent(ADDCALL);
    return true;
}

void CConferenceController::Remove(CCall* call, bool restore) {
    Lock lock;
    m_pCurrentCall = call;
    m_bRestore = restore;
    OnEvent(REMOVECALL);
}

void CConferenceController::RemoveCall(CCall* call) { Remove(call, true); }

void CConferenceController::RemoveEndedCall(CCall* call) { Remove(call, false); }

void CConferenceController::OnRemoteData(int32_t participant, const uint8_t* data, uint32_t length, uint16_t sequence) {
    Lock lock;
    m_iParticipant = participant;
    m_pFrame = const_cast<uint8_t*>(data);
    m_uiFrameSize = length;
    m_usSequence = sequence;
    OnEvent(REMOTEDATA);
}

void CConferenceController::OnConferenceFrame(void* context, int32_t participant, uint8_t* frame, uint32_t length) {
    auto* self = static_cast<CConferenceController*>(context);
    Lock lock;
    Tav::Ng::LogTrace::CTraceSuspendScope suspend;
    CCall* call = nullptr;
    if (!self->m_Participants.Lookup(participant, call)) return;
    self->m_pCurrentCall = call;
    self->m_iParticipant = participant;
    self->m_pFrame = frame;
    self->m_uiFrameSize = length;
    self->OnEvent(LOCALDATA);
}

void CConferenceController::OnVoiceEvent(void*, int32_t, int32_t) { Lock lock; }

int32_t CConferenceController::GetCallCount() {
    Lock lock;
    return static_cast<int32_t>(m_Calls.size());
}

int32_t CConferenceController::GetState() {
    Lock lock;
    return m_iState;
}

bool CConferenceController::GetLevels(float& a, float& b, float& c, float& d) {
    Lock lock;
    if (!m_pEngine || !m_pEngine->IsInitialized()) return false;
    m_pEngine->GetLevels(a, b, c, d);
    return true;
}

bool CConferenceController::GetCallStatistics(CCall*, CKernelCallStatistics& statistics) {
    Lock lock;
    if (m_iState != RUNNING || !m_pEngine) return false;
    m_pEngine->GetCallStatistics(statistics);
    return true;
}

bool CConferenceController::GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) {
    Lock lock;
    if (m_iState != RUNNING || !m_pEngine) return false;
    m_pEngine->GetEchoFilter(buffer, maximum, count);
    return true;
}

IVoiceEngine* CConferenceController::GetEngine() {
    Lock lock;
    return m_pEngine.get();
}

bool CConferenceController::JoinCall() {
    CCall* call = m_pCurrentCall;
    int32_t handle = -1;
    if (!m_pEngine->AddConferenceParticipant(this, call->m_iCodec, handle)) return false;
    m_Participants.Add(handle, call);
    call->m_iParticipant = handle;
    if (call->IsLocalHeld()) call->Hold(false, false);
    if (call->m_pVoiceEngine) call->m_pVoiceEngine->Stop();
    m_pEngine->StartConferenceParticipant(handle);
    m_Calls.push_back(call);
    call->m_pConference = this;
    for (CCall* member : m_Calls)
        if (member->IsLocalHeld()) member->Hold(false, false);
    return true;
}

void CConferenceController::OnEvent(int32_t event) {
    if (!m_pEngine) return;
    if (m_iState == NULL_STATE) {
        if (event != ADDCALL || m_pCurrentCall == nullptr) return;
        CCall* call = m_pCurrentCall;
        IVoiceEngine::TInit init;
        init.m_pApplicationLock = TAV_FRAMEWORK_MUTEX;
        init.m_csConfiguration = call->m_csEngineConfiguration;
        init.m_uiHeaderRoom = CCall::kHeaderRoom;
        init.m_uiJitterBase = 0;
        init.m_iMicrophone = call->m_iMicrophone;
        init.m_iSpeaker = call->m_iSpeaker;
        init.m_pContext = this;
        init.m_pfnEvent = &CConferenceController::OnVoiceEvent;
        init.m_bMixerControl = call->m_bMixerControl;
        if (!m_pEngine->InitConference(init, &CConferenceController::OnConferenceFrame)) return;
        if (JoinCall())
            m_iState = RUNNING;
        else
            m_pEngine->Stop();
        return;
    }
    switch (event) {
        case ADDCALL:
            if (m_pCurrentCall != nullptr && m_pCurrentCall->m_pConference != this) JoinCall();
            return;
        case REMOVECALL: {
            CCall* call = m_pCurrentCall;
            auto it = std::find(m_Calls.begin(), m_Calls.end(), call);
            if (it != m_Calls.end()) {
                const int32_t handle = call->m_iParticipant;
                m_Participants.Remove(handle);
                m_pEngine->RemoveConferenceParticipant(handle);
                call->m_iParticipant = -1;
                call->m_pConference = nullptr;
                m_Calls.erase(it);
                if (m_bRestore) {
                    call->StartAudio();
                    call->Hold(true, true);
                }
            }
            if (m_Calls.empty()) {
                m_pEngine->Stop();
                m_iState = NULL_STATE;
            }
            return;
        }
        case LOCALDATA:
            // The call's own media route: the router, or over Zup the call's
            // RTP session.
            m_pCurrentCall->SendLocalFrame(m_pFrame, m_uiFrameSize);
            return;
        case REMOTEDATA:
            m_pEngine->WriteConferenceFrame(m_iParticipant, m_pFrame, m_uiFrameSize, m_usSequence);
            return;
        default:
            return;
    }
}
