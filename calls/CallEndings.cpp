// The endings both call machines share, and the small steps around them.
#include "calls/Call.h"
#include "calls/CallGroup.h"

// ----------------------------------------------------------------- endings

void CCall::TellLocalEnd(int32_t cause, bool responseRequired) {
    SetEndCause(cause, elLocal, std::string());
    SendCallEnd(responseRequired, cause, nullptr);
}

void CCall::EndLocally(int32_t cause, bool responseRequired) {
    TellLocalEnd(cause, responseRequired);
    DropRtp();
    SetState(LocalEnding);
}

void CCall::EndTalkingLocally() {
    StopAudio();
    SetEndCause(m_iLocalEndCode, elLocal, std::string());
    StopTimer(tmDataTimeout);
    SendCallEnd(true, m_iLocalEndCode, nullptr);
    DropRtp();
    SetState(LocalEnding);
}

void CCall::Acknowledge(const Msg* message) {
    if (message != nullptr && message->ResponseRequiredV1Present) SendCallEndAck();
}

void CCall::RecordPeerEnd(const Msg* message, int32_t defaultCause, int32_t location) {
    Acknowledge(message);
    if (message != nullptr && message->EndCauseV1Present)
        SetEndCause(message->EndCauseV1.Cause, location, message->EndCauseV1.Text);
    else
        SetEndCause(defaultCause, location, std::string());
}

void CCall::EndByPeer(const Msg* message, int32_t defaultCause, int32_t location) {
    RecordPeerEnd(message, defaultCause, location);
    DropRtp();
    SetState(Final);
}

void CCall::EndTalkingByPeer(const Msg* message, int32_t location, bool held) {
    StopAudio();
    if (held || (Services().m_pKernel != nullptr && Services().m_pKernel->GetFirstConnectedCallId() == GetCallId()))
        EndTone();
    EndByPeer(message, 1, location);
}

void CCall::RecordRingingPeerEnd(const Msg* message, int32_t unanswered) {
    Acknowledge(message);
    if (message != nullptr && message->EndCauseV1Present && message->EndCauseV1.Cause != 1)
        SetEndCause(message->EndCauseV1.Cause, elPeer, message->EndCauseV1.Text);
    else
        SetEndCause(unanswered, elPeer, std::string());
}

void CCall::EndToFinal(int32_t cause, int32_t location, const std::string& text) {
    SetEndCause(cause, location, text);
    SetState(Final);
}

void CCall::EndServerLost(int32_t location) {
    SetEndCause(4, location, std::string());
    DropRtp();
    SetState(Final);
}

void CCall::ReconnectThroughProxy() {
    const std::string text = "P2P communication is not possible";
    SendCallEnd(false, 32, &text);
    SetState(Null);
    m_bUseP2PProxy = true;
    TCallMediaRecord offer = m_SavedOffer;
    SendCallSetupMessage(offer);
    StartTimer(tmResponseExpected);
    SetState(LocalStarting);
}

void CCall::EndAudioFailed() {
    EndLocally(21);
    NotifyWindow(msgCallFailed);
}

bool CCall::StartAudioOrEnd(bool flag) {
    if (StartAudio()) return true;
    SendCallEnd(flag, 21, nullptr);
    SetEndCause(21, elLocal, std::string());
    SetState(LocalEnding);
    NotifyWindow(msgCallFailed);
    return false;
}

void CCall::DropRtp() {
    if (m_hRtpSession == 0) return;
    if (Services().m_pRtp != nullptr) Services().m_pRtp->Cancel(m_hRtpSession);
    m_hRtpSession = 0;
}

bool CCall::HandleTalkingFrames(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtStartSilenceTicker:
            StopTimer(tmTicker);
            return true;
        case evtLocalData:
            SendLocalFrame(e.m_pData, e.m_uiLength);
            return true;
        case evtRemoteData:
            PlayRemoteFrame(e.m_pData, e.m_uiLength, e.m_usSequence);
            return true;
        default:
            return false;
    }
}

// LocalEnding and Final.
void CCall::OnEndingEvent(int32_t event, const Msg* message) {
    if (event == evtStartSilenceTicker) {
        StopTimer(tmTicker);
        return;
    }
    if (m_iState == LocalEnding) {
        switch (event) {
            case evtRemoteEnd:
                Acknowledge(message);
                [[fallthrough]];
            case evtEndOk:
            case evtServerTimeout:
                SetState(Final);
                StopTimer(tmResponseExpected);
                return;
            case evtResponseTimeout:
                SetState(Final);
                return;
            default:
                return;
        }
    }
    if (m_iState != Final) return;
    if (event == evtCleanup) {
        SetState(Null);
        NotifyWindow(msgCleanup);
    } else if (event == evtVoiceEngineStopped) {
        StartTimer(tmCleanupCall);
    }
}

// ------------------------------------------------------------ shared steps

void CCall::JoinPendingConference() {
    if (m_pConferenceToJoin == nullptr) return;
    m_pConferenceToJoin->AddCall(this);
    m_pConferenceToJoin = nullptr;
}

void CCall::EndOtherLegs() {
    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
}

void CCall::DurationTick() {
    NotifyWindow(msgUpdateCall);
    if (Services().m_pKernel != nullptr && !Services().m_pKernel->IsLoggedOn()) EndToFinal(22, elLocal);
}

bool CCall::HandleDiallingFrames(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtLocalData:
            SendLocalFrame(e.m_pData, e.m_uiLength);
            return true;
        case evtRemoteData:
            // A leg of a group only keeps its data time-out from running out.
            if (m_pCallGroup != nullptr)
                RestartTimer(tmDataTimeout);
            else
                PlayRemoteFrame(e.m_pData, e.m_uiLength, e.m_usSequence);
            return true;
        default:
            return false;
    }
}
