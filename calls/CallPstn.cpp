// The state machine of calls to and from telephone numbers, and the steps it
// shares with the peer-to-peer machine.
#include <cstring>

#include "calls/Call.h"
#include "p2p/RtpHeader.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/SignalingEncryption.h"

// ------------------------------------------------------------ shared steps

void CCall::DoLocalEnd() {
    SetEndCause(m_iLocalEndCode, elLocal, std::string());
    SendCallEnd(true, m_iLocalEndCode, nullptr);
}

void CCall::Acknowledge(const Msg* message) {
    if (message != nullptr && message->ResponseRequiredV1Present) SendCallEndAck();
}

void CCall::DoRemoteEnd(const Msg* message, int32_t defaultCause, int32_t location) {
    Acknowledge(message);
    if (message != nullptr && message->EndCauseV1Present)
        SetEndCause(message->EndCauseV1.Cause, location, message->EndCauseV1.Text);
    else
        SetEndCause(defaultCause, location, std::string());
}

void CCall::DropRtp() {
    if (m_hRtpSession == 0) return;
    if (Services().m_pRtp != nullptr) Services().m_pRtp->Cancel(m_hRtpSession);
    m_hRtpSession = 0;
}

void CCall::MediaModeFromMessage(const Msg& message) {
    m_bP2PEncrypted = message.MediaInfoV2Present && message.MediaInfoV2.Flags[0];
    if (message.Tag308Present && message.Tag308.Count >= 1) {
        m_iMediaMode = message.Tag308.Modes[0];
        if (m_iMediaMode == 1) {
            // The salt every client and the service key the media cipher with.
            static const uint8_t kSalt[14] = {0x51, 0x75, 0x65, 0x6e, 0x6e, 0x69, 0x78,
                                              0x4d, 0x65, 0x64, 0x69, 0x61, 0x53, 0x61};
            uint8_t key[16] = {};
            const uint32_t got =
                Services().m_pKernel != nullptr ? Services().m_pKernel->GetMediaKey(key, sizeof(key)) : 0;
            if (got < sizeof(key) || !m_MediaContext.Key(key, sizeof(key), kSalt, sizeof(kSalt))) m_iMediaMode = 0;
        }
    } else {
        m_iMediaMode = m_bP2PEncrypted ? 3 : 0;
    }
}

bool CCall::RouteMedia(const Msg& message) {
    if (Services().m_pRouter == nullptr) return false;
    sockaddr_in override{};
    const sockaddr_in* destination = nullptr;
    if (message.HttpsProxyAddressV1Present) {
        override.sin_family = AF_INET;
        override.sin_port = htons(static_cast<uint16_t>(message.HttpsProxyAddressV1.Port));
        std::memcpy(&override.sin_addr.s_addr, message.HttpsProxyAddressV1.Address.data(), 4);
        destination = &override;
    }
    return Services().m_pRouter->SetCallMedia(GetCallId(), message.MediaInfoV2, destination, m_iMediaMode,
                                              m_bP2PEncrypted ? m_pCipher.get() : nullptr, &m_MediaContext);
}

bool CCall::StartRtp() {
    sockaddr_in address{};
    if (Services().m_pRouter == nullptr || !Services().m_pRouter->GetCallMediaAddress(GetCallId(), address) ||
        Services().m_pRouter->GetConnectionMethod() != CCallRouter::methodZup)
        return true;
    std::string error = "no RTP service";
    const uintptr_t session =
        Services().m_pRtp != nullptr
            ? Services().m_pRtp->SessionStart(address, GetRtpPayloadType(m_iCodec), 160,
                                              static_cast<uint32_t>(GetCodecPayloadSize(m_iCodec)), this, error)
            : 0;
    if (session != 0) {
        m_hRtpSession = session;
        return true;
    }
    const std::string text = "StartInboundPSTN failed";
    SendCallEnd(false, 25, &text);
    SetEndCause(25, elLocal, "Unable to start zup/rtp session (" + error + ")");
    SetState(Final);
    return false;
}

bool CCall::StartAudioOrEnd(bool flag) {
    if (StartAudio()) return true;
    SendCallEnd(flag, 21, nullptr);
    SetEndCause(21, elLocal, std::string());
    SetState(LocalEnding);
    NotifyWindow(msgCallFailed);
    return false;
}

void CCall::EndToFinal(int32_t cause, int32_t location, const std::string& text) {
    SetEndCause(cause, location, text);
    SetState(Final);
}

void CCall::NewMediaFrom311(const Msg& message, bool takeCodec) {
    if (m_pCipher) m_pCipher->ResetStreams();
    const bool codecs = message.MediaInfoV2Present && message.MediaInfoV2.CodecCount > 0;
    if (takeCodec && codecs) m_iCodec = message.MediaInfoV2.Codecs[0];
    if (takeCodec) MediaModeFromMessage(message);
    if (Services().m_pRouter != nullptr)
        Services().m_pRouter->UpdateCallMedia(GetCallId(), message.MediaInfoV2, m_iMediaMode,
                                              m_bP2PEncrypted ? m_pCipher.get() : nullptr, &m_MediaContext);
    if (codecs && m_pVoiceEngine) m_pVoiceEngine->ChangeCodec(message.MediaInfoV2.Codecs[0]);
    m_usRtpSequence = 0;
    m_uiRtpTimestamp = 0;
    m_bDataTimeoutDisabled = true;
}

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

void CCall::RemoteDataWhileDialling(uint8_t* data, uint32_t length, uint16_t sequence) {
    // A leg of a group only keeps its data time-out from running out.
    if (m_pCallGroup != nullptr)
        RestartTimer(tmDataTimeout);
    else
        PlayRemoteFrame(data, length, sequence);
}

void CCall::DurationTick() {
    NotifyWindow(msgUpdateCall);
    if (Services().m_pKernel != nullptr && !Services().m_pKernel->IsLoggedOn()) EndToFinal(22, elLocal);
}

// ----------------------------------------------------------- start steps

void CCall::PstnStartOutbound() {
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
    TCallMediaRecord offer;
    BuildLocalMediaInfo(offer);
    int32_t id = -1;
    if (Services().m_pRouter == nullptr || !Services().m_pRouter->AllocateOutboundCallId(this, id, offer)) {
        SetEndCause(25, elLocal, "Unable to start outbound pstn session");
        NotifyWindow(msgCallFailed);
        SetState(Final);
        return;
    }
    SetCallId(id);
    m_iServerCallId = id;
    m_bServerCallIdPresent = true;
    SendCallSetupMessage(offer);
    StartTimer(tmTicker);
    StartTimer(tmResponseExpected);
    SetState(LocalStarting);
    NotifyAddToUILocked();
    NotifyWindow(msgConnecting);
}

void CCall::PstnStartInbound(const Msg* setup) {
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
    TCallMediaRecord local;
    int32_t id = -1;
    if (Services().m_pRouter == nullptr ||
        !Services().m_pRouter->AllocateInboundCallId(this, m_iServerCallId, id, local)) {
        const std::string text = "StartInboundPSTN failed";
        SendCallEnd(true, 25, &text);
        SetEndCause(25, elLocal, "Unable to start inbound pstn session");
        NotifyWindow(msgCallFailed);
        SetState(Final);
        return;
    }
    SetCallId(id);
    if (m_iRefusal != 0) {
        const int32_t refusal = m_iRefusal;
        SendCallSetupAnswer(nullptr, &refusal);
        SetEndCause(2, elLocal, "Multicalls not allowed");
        SetState(Final);
        NotifyAddToUILocked();
        return;
    }
    if (setup == nullptr || setup->MediaInfoV2.Address1.Port == 0) {
        SetState(RemoteStarting);
        BuildLocalMediaInfo(local);
        SendCallSetupAnswer(&local, nullptr);
        StopTimer(tmResponseExpected);
        return;
    }
    MediaModeFromMessage(*setup);
    if (!RouteMedia(*setup)) {
        const std::string text = "StartInboundPSTN failed";
        SendCallEnd(false, 25, &text);
        EndToFinal(25, elLocal, "Unable to connect pstn session");
        StopTimer(tmResponseExpected);
        return;
    }
    m_iCodec = ChooseCodec(setup->MediaInfoV2);
    TCallMediaRecord answer = local;
    answer.CodecCount = 1;
    answer.Codecs = {m_iCodec, 0, 0, 0, 0};
    SendCallSetupAnswer(&answer, nullptr);
    if (StartRtp() && StartAudioOrEnd(false)) {
        SetState(LocalAccepted);
        if (m_pVoiceEngine) m_pVoiceEngine->SetMicMute(true);
    }
    StopTimer(tmResponseExpected);
}

void CCall::PstnAccept(const Msg* message) {
    m_usRtpSequence = 0;
    m_uiRtpTimestamp = 0;
    if ((m_iCallType != PSTNOut && m_iCallType != PSTNOutPlugin) || message == nullptr || !message->ResultV1Present ||
        message->ResultV1.ResultCode != 1) {
        EndToFinal(25, elLocal, "Some mandatory IE's are missing in the message");
        StopTimer(tmResponseExpected);
        return;
    }
    if (message->MediaInfoV2Present && message->MediaInfoV2.CodecCount > 0) m_iCodec = message->MediaInfoV2.Codecs[0];
    MediaModeFromMessage(*message);
    // A call whose media has no route would go on silent: it ends instead,
    // telling the service.
    if (!RouteMedia(*message)) {
        const std::string text = "Unable to connect pstn session";
        SendCallEnd(false, 25, &text);
        EndToFinal(25, elLocal, text);
        StopTimer(tmResponseExpected);
        NotifyWindow(msgCallFailed);
        return;
    }
    if (!StartRtp()) {
        StopTimer(tmResponseExpected);
        return;
    }
    if (StartAudioOrEnd(true)) SetState(RemoteAccepted);
    StopTimer(tmResponseExpected);
    if (message->DestinationV1Present) m_csDestinationText = message->DestinationV1.Number;
    NotifyWindow(msgUpdateBanner);
}

// ---------------------------------------------------------------- machine

void CCall::OnPstnEvent(int32_t event, const Msg* message, uint8_t* data, uint32_t length, uint16_t sequence) {
    switch (m_iState) {
        case Null:
            if (event == evtLocalStart) PstnStartOutbound();
            if (event == evtRemoteStart) PstnStartInbound(message);
            return;

        case LocalStarting:
            switch (event) {
                case evtStartSilenceTicker:
                    ProgressTone();
                    return;
                case evtResponseTimeout:
                    EndToFinal(4, elLocal);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 24, elServer);
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    StopTimer(tmResponseExpected);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    SetState(LocalEnding);
                    return;
                case evtAccept:
                    PstnAccept(message);
                    return;
                case evtServerTimeout:
                    EndToFinal(4, elServer);
                    StopTimer(tmResponseExpected);
                    return;
                default:
                    return;
            }

        case RemoteStarting:
            switch (event) {
                case evtAdditionalSessionInfo: {
                    if (message == nullptr) return;
                    MediaModeFromMessage(*message);
                    if (!RouteMedia(*message)) {
                        EndToFinal(25, elLocal, "Unable to connect pstn session");
                        return;
                    }
                    if (message->MediaInfoV2Present && message->MediaInfoV2.CodecCount > 0)
                        m_iCodec = message->MediaInfoV2.Codecs[0];
                    if (StartRtp() && StartAudioOrEnd(false)) {
                        SetState(LocalAccepted);
                        if (m_pVoiceEngine) m_pVoiceEngine->SetMicMute(true);
                    }
                    StopTimer(tmResponseExpected);
                    return;
                }
                case evtLocalEnd:
                    DoLocalEnd();
                    SetState(LocalEnding);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 1, elServer);
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtServerTimeout:
                    EndToFinal(4, elServer);
                    return;
                default:
                    return;
            }

        case LocalAccepted:
            switch (event) {
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    SendCallRinging();
                    NotifyAddToUILocked();
                    NotifyWindow(msgPresentInboundCall);
                    InsertTone(waveRingback, true);
                    SetState(LocalRinging);
                    return;
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(false, 27, nullptr);
                    NotifyWindow(msgStopRing);
                    SetState(LocalEnding);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 1, elServer);
                    DropRtp();
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                default:
                    return;
            }

        case RemoteAccepted:
            switch (event) {
                case evtAdditionalSessionInfo:
                    if (message != nullptr) NewMediaFrom311(*message, false);
                    return;
                case evtStartSilenceTicker:
                    ProgressTone();
                    return;
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    RemoteDataWhileDialling(data, length, sequence);
                    return;
                case evtRinging:
                    SetState(RemoteRinging);
                    if (m_pVoiceEngine) m_pVoiceEngine->SetSpeakerMute(false);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 24, elServer);
                    DropRtp();
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtRemoteConnect:
                    SetState(Connected);
                    if (m_pConferenceToJoin != nullptr) {
                        m_pConferenceToJoin->AddCall(this);
                        m_pConferenceToJoin = nullptr;
                    }
                    if (m_pVoiceEngine) {
                        m_pVoiceEngine->SetSpeakerMute(false);
                        m_pVoiceEngine->EnableReceiveProcessing(true);
                    }
                    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    return;
                case evtServerTimeout:
                case evtDialingTimeout:
                    SetEndCause(4, elServer, std::string());
                    DropRtp();
                    SetState(Final);
                    return;
                default:
                    return;
            }

        case LocalRinging:
            switch (event) {
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    RestartTimer(tmDataTimeout);
                    return;
                case evtRemoteEnd:
                    NotifyWindow(msgStopRing);
                    Acknowledge(message);
                    if (message != nullptr && message->EndCauseV1Present) {
                        if (message->EndCauseV1.Cause == 1)
                            SetEndCause(3, elServer, message->EndCauseV1.Text);
                        else
                            SetEndCause(message->EndCauseV1.Cause, elServer, std::string());
                    } else {
                        SetEndCause(3, elServer, std::string());
                    }
                    if (m_pVoiceEngine) m_pVoiceEngine->StopSound();
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtLocalEnd:
                    if (m_iLocalEndCode == 1) m_iLocalEndCode = 24;
                    DoLocalEnd();
                    NotifyWindow(msgStopRing);
                    if (m_pVoiceEngine) m_pVoiceEngine->StopSound();
                    SetState(LocalEnding);
                    return;
                case evtLocalConnect:
                    SendCallConnect();
                    SetState(Connected);
                    if (m_pVoiceEngine) {
                        m_pVoiceEngine->SetSpeakerMute(false);
                        m_pVoiceEngine->SetMicMute(false);
                        m_pVoiceEngine->EnableReceiveProcessing(true);
                    }
                    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    NotifyWindow(msgStopRing);
                    if (m_pVoiceEngine) m_pVoiceEngine->StopSound();
                    return;
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    if (m_pVoiceEngine) m_pVoiceEngine->StopSound();
                    NotifyWindow(msgStopRing);
                    SetState(LocalEnding);
                    return;
                case evtServerTimeout:
                    if (m_pVoiceEngine) m_pVoiceEngine->StopSound();
                    NotifyWindow(msgStopRing);
                    EndToFinal(4, elServer);
                    return;
                default:
                    return;
            }

        case RemoteRinging:
            switch (event) {
                case evtAdditionalSessionInfo:
                    if (message != nullptr) NewMediaFrom311(*message, true);
                    return;
                case evtStartSilenceTicker:
                    StopTimer(tmTicker);
                    return;
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    RemoteDataWhileDialling(data, length, sequence);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 24, elServer);
                    DropRtp();
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtLocalEnd:
                    SendCallEnd(true, m_iLocalEndCode, nullptr);
                    SetEndCause(m_iLocalEndCode == 1 ? 3 : m_iLocalEndCode, elLocal, std::string());
                    DropRtp();
                    SetState(LocalEnding);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtRemoteConnect:
                    SetState(Connected);
                    if (m_pConferenceToJoin != nullptr) {
                        m_pConferenceToJoin->AddCall(this);
                        m_pConferenceToJoin = nullptr;
                    }
                    if (m_pVoiceEngine) m_pVoiceEngine->EnableReceiveProcessing(true);
                    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    NotifyWindow(msgStopRingback);
                    return;
                case evtDataTimeout:
                    DropRtp();
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    SetState(LocalEnding);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtServerTimeout:
                    SetEndCause(4, elServer, std::string());
                    DropRtp();
                    SetState(Final);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtNoAnswer:
                    SetEndCause(3, elLocal, std::string());
                    SendCallEnd(true, 3, nullptr);
                    DropRtp();
                    SetState(LocalEnding);
                    NotifyWindow(msgStopRingback);
                    return;
                default:
                    NotifyWindow(msgStopRingback);
                    return;
            }

        case Connected:
            switch (event) {
                case evtStartSilenceTicker:
                    StopTimer(tmTicker);
                    return;
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    PlayRemoteFrame(data, length, sequence);
                    return;
                case evtLocalEnd:
                    StopAudio();
                    SetEndCause(m_iLocalEndCode, elLocal, std::string());
                    StopTimer(tmDataTimeout);
                    SendCallEnd(true, m_iLocalEndCode, nullptr);
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtDataTimeout:
                    StopAudio();
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtRemoteEnd:
                    StopAudio();
                    if (Services().m_pKernel != nullptr &&
                        Services().m_pKernel->GetFirstConnectedCallId() == GetCallId())
                        EndTone();
                    DoRemoteEnd(message, 1, elServer);
                    DropRtp();
                    SetState(Final);
                    return;
                case evtDuration:
                    DurationTick();
                    return;
                case evtServerTimeout:
                    SetEndCause(4, elServer, std::string());
                    StopAudio();
                    DropRtp();
                    SetState(Final);
                    return;
                case evtLocalHold:
                    if (m_pConference != nullptr) m_pConference->RemoveCall(this);
                    SetState(LocalHeld);
                    PlayLocalSound(kSlotHold, waveHold);
                    InsertTone(waveHold, false);
                    m_uiHoldStartTick = platform::GetTickCount();
                    return;
                default:
                    return;
            }

        case LocalHeld:
            switch (event) {
                case evtLocalData:
                    if (m_bHoldToneSent) return;
                    if (platform::GetTickCount() - m_uiHoldStartTick < 500) {
                        SendLocalFrame(data, length);
                    } else {
                        if (m_pVoiceEngine) m_pVoiceEngine->Hold();
                        m_bHoldToneSent = true;
                    }
                    return;
                case evtRemoteData:
                    RestartTimer(tmDataTimeout);
                    return;
                case evtLocalEnd:
                    StopAudio();
                    SetEndCause(m_iLocalEndCode, elLocal, std::string());
                    StopTimer(tmDataTimeout);
                    SendCallEnd(true, m_iLocalEndCode, nullptr);
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    DropRtp();
                    SetState(LocalEnding);
                    return;
                case evtRemoteEnd:
                    StopAudio();
                    EndTone();
                    DoRemoteEnd(message, 1, elServer);
                    DropRtp();
                    SetState(Final);
                    return;
                case evtDuration:
                    DurationTick();
                    return;
                case evtServerTimeout:
                    SetEndCause(4, elServer, std::string());
                    DropRtp();
                    SetState(Final);
                    return;
                case evtLocalResume:
                    SetState(Connected);
                    m_bHoldToneSent = false;
                    if (m_pVoiceEngine) m_pVoiceEngine->Resume();
                    PlayLocalSound(kSlotHold, waveResume);
                    InsertTone(waveResume, false);
                    return;
                default:
                    return;
            }

        case LocalEnding:
            OnEndingEvent(event, message);
            return;

        case Final:
            // A late local end cleans up at once.
            if (event == evtLocalEnd) {
                StopTimer(tmCleanupCall);
                SetState(Null);
                NotifyWindow(msgCleanup);
                return;
            }
            OnEndingEvent(event, message);
            return;

        default:
            return;
    }
}
