// The state machine of calls between two users of the service.
#include "calls/Call.h"
#include "calls/CallGroup.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/SignalingEncryption.h"

void CCall::HeldEnd(const Msg* message) {
    StopAudio();
    EndTone();
    DoRemoteEnd(message, 1, elPeer);
    SetState(Final);
}

void CCall::HeldLocalEnd() {
    StopAudio();
    SetEndCause(m_iLocalEndCode, elLocal, std::string());
    StopTimer(tmDataTimeout);
    SendCallEnd(true, m_iLocalEndCode, nullptr);
    SetState(LocalEnding);
}

void CCall::HeldEvent(int32_t event, const Msg* message) {
    switch (event) {
        case evtTestMessage:
            RestartTimer(tmDataTimeout);
            return;
        case evtLocalEnd:
            HeldLocalEnd();
            return;
        case evtDataTimeout:
            NoData();
            return;
        case evtRemoteEnd:
            HeldEnd(message);
            return;
        case evtDuration:
            NotifyWindow(msgUpdateCall);
            return;
        case evtServerTimeout:
            EndToFinal(4, elPeer);
            return;
        default:
            // Frames are dropped while held.
            return;
    }
}

void CCall::NoData() {
    SetEndCause(27, elLocal, std::string());
    SendCallEnd(true, 27, nullptr);
    SetState(LocalEnding);
}

void CCall::P2PStartOutbound() {
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
    TCallMediaRecord offer;
    BuildLocalMediaInfo(offer);
    int32_t id = -1;
    const int32_t result =
        Services().m_pRouter != nullptr ? Services().m_pRouter->StartOutboundP2P(this, id, offer) : 1;
    if (result == CCallRouter::p2pReady) {
        SetCallId(id);
        m_iServerCallId = id;
        m_bServerCallIdPresent = true;
        SendCallSetupMessage(offer);
        StartTimer(tmResponseExpected);
        SetState(LocalStarting);
        NotifyAddToUILocked();
        if (!m_bUseP2PProxy) StartTimer(tmP2PConnectionTimeout);
        m_SavedOffer = offer;
        return;
    }
    if (result == CCallRouter::p2pAddressPending) {
        SetCallId(id);
        m_iServerCallId = id;
        m_bServerCallIdPresent = true;
        SetState(LocalStarting);
        NotifyAddToUILocked();
        return;
    }
    if (result == CCallRouter::p2pNoCallId) {
        SetEndCause(25, elLocal, "No free call id's available");
    } else {
        if (Services().m_pKernel != nullptr && id >= 0) Services().m_pKernel->OnSessionEnded(id);
        SetEndCause(25, elLocal, "Unable to start outbound P2P session");
    }
    NotifyWindow(msgCallFailed);
    SetCallId(-1);
}

void CCall::P2PStartInbound(const Msg* setup) {
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
    if (m_iRefusal != 0) {
        SetEndCause(m_iRefusal, elLocal, "Multicalls not allowed");
        const int32_t refusal = m_iRefusal;
        SendCallSetupAnswer(nullptr, &refusal);
        SetState(Final);
        NotifyAddToUILocked();
        return;
    }
    if (setup == nullptr) return;
    TCallMediaRecord peer = setup->MediaInfoV2;
    m_iCodec = ChooseCodec(peer);
    peer.CodecCount = 1;
    peer.Codecs = {m_iCodec, 0, 0, 0, 0};
    const int32_t routerType = setup->SourceV3Present ? static_cast<int32_t>(setup->SourceV3.Number) : 1;
    const int32_t proxy = setup->UseP2PProxyV1Present ? setup->UseP2PProxyV1.Value : 0;
    TCallMediaRecord local;
    int32_t id = -1;
    const int32_t result =
        Services().m_pRouter != nullptr
            ? Services().m_pRouter->StartInboundP2P(this, peer, m_PeerId, m_iServerCallId, id, local, routerType,
                                                    setup->UseP2PProxyV1Present ? &proxy : nullptr)
            : 1;
    if (result == CCallRouter::p2pReady) {
        SetCallId(id);
        if (!Services().m_pRouter->SetP2PCallCipher(id, m_bP2PEncrypted ? m_pCipher.get() : nullptr)) {
            SetEndCause(25, elLocal, "Unable to connect inbound P2P session (1)");
            const int32_t cause = 25;
            SendCallSetupAnswer(&local, &cause);
            SetState(Final);
            return;
        }
        SendCallSetupAnswer(&local, nullptr);
        SetState(LocalAccepted);
        StartTimer(tmHangingCall);
        return;
    }
    if (result == CCallRouter::p2pAddressPending) {
        SetCallId(id);
        SetState(RemoteStarting);
        return;
    }
    if (id >= 0) SetCallId(id);
    const std::string text = "Unable to start inbound P2P session";
    SendCallEnd(true, 25, &text);
    SetEndCause(25, elLocal, "Unable to connect inbound P2P session (2)");
    NotifyWindow(msgCallFailed);
    SetState(Final);
}

void CCall::P2PAccept(const Msg* message) {
    if (message == nullptr) return;
    if (message->MediaInfoV2Present && message->MediaInfoV2.CodecCount > 0) m_iCodec = message->MediaInfoV2.Codecs[0];
    StopTimer(tmResponseExpected);
    if (m_iOtherPartyType == 0 && message->SourceV3Present) m_iOtherPartyType = message->SourceV3.Number;
    m_bUseP2PProxy = message->UseP2PProxyV1Present;
    const int32_t proxy = message->UseP2PProxyV1Present ? message->UseP2PProxyV1.Value : 0;
    const int32_t* proxyValue = m_bUseP2PProxy ? &proxy : nullptr;
    ICallRouter* router = Services().m_pRouter;
    bool routed = false;
    if (m_iOtherPartyType == 3) {
        m_pCipher.reset();
        m_bP2PEncrypted = false;
        routed = router != nullptr && router->SetP2PCallKey(GetCallId(), message->MediaInfoV2, nullptr, 3, proxyValue);
    } else if (message->CryptoKeyV1Present) {
        if (!m_pCipher || !m_pCipher->ImportPeerKey(message->CryptoKeyV1)) {
            EndToFinal(26, elLocal);
            return;
        }
        m_bP2PEncrypted = message->MediaInfoV2.Flags[0];
        routed = router != nullptr && router->SetP2PCallKey(GetCallId(), message->MediaInfoV2,
                                                            m_bP2PEncrypted ? m_pCipher.get() : nullptr, 1, proxyValue);
    } else {
        const std::string text = "Missing encryption key";
        SendCallEnd(true, 0, &text);
        EndToFinal(26, elLocal);
        NotifyWindowWithText(
            msgDisplayText,
            "The other peer is probably using an old version that does not support encrypted P2P messaging.");
        return;
    }
    // Without a media route the call would go on silent: it ends instead.
    if (!routed) {
        const std::string text = "Unable to connect outbound P2P session";
        SendCallEnd(true, 25, &text);
        EndToFinal(25, elLocal, text);
        NotifyWindow(msgCallFailed);
        return;
    }
    SetState(RemoteAccepted);
}

bool CCall::StartForwardLeg(ICallGroup& group, const std::string& user, bool useProxy) {
    auto leg = std::make_unique<CCall>(m_hOwner, m_uiOwnerMessage, m_iFlag, m_csSpeaker, m_csMicrophone,
                                       m_bMixerControl, m_iNumber1, m_iNumber2);
    leg->m_bOverruleForwarding = true;
    int32_t id = -1;
    if (!leg->StartOutboundP2P(user, m_iStartValue, useProxy, id, std::string(), m_pConference, m_iOtherPartyType,
                               m_bDestinationIsContact))
        return false;
    static_cast<CCallGroup&>(group).AddCall(id);
    leg->m_pCallGroup = &group;
    // Like every running call, the leg now belongs to its owner window,
    // which deletes it after its cleanup.
    leg.release();
    return true;
}

void CCall::P2PForwarded(const Msg* message) {
    ICallKernel* kernel = Services().m_pKernel;
    if (kernel == nullptr || Services().m_pRouter == nullptr) return;
    auto group = std::make_unique<CCallGroup>(m_csName);
    m_pCallGroup = group.get();
    const bool info = message != nullptr && message->StartForwardInfoV1Present;
    if (info && message->StartForwardInfoV1.ContinueToNumber) {
        m_bOverruleForwarding = true;
        TCallMediaRecord record;
        if (!Services().m_pRouter->ConvertToServerRoute(GetCallId(), record)) {
            SetEndCause(25, elLocal, "Unable to convert outbound P2P session to PSTN");
            m_pCallGroup = nullptr;
            return;
        }
        NotifyWindow(msgRemoveCallFromUI);
        group->AddCall(GetCallId());
        NotifyWindow(msgAddCallToUI);
        if (!NewCipher()) {
            SetEndCause(26, elLocal, "Failed to start encryption");
            // The group of a call that ends here has no other leg yet: the
            // call goes on alone rather than leave a group nobody owns.
            m_pCallGroup = nullptr;
            SetState(Final);
            return;
        }
        CVoipSignalingTypes::IECryptoKeyV1 key;
        if (!kernel->GetServerSessionKey(key) || !m_pCipher->ImportPeerKey(key))
            SetEndCause(26, elLocal, "Failed to set the session key");
        if (m_iCallType == P2PIn || m_iCallType == SipP2PIn) m_iCallType = PSTNIn;
        if (m_iCallType == P2POut || m_iCallType == SipP2POut) m_iCallType = PSTNOut;
        BuildLocalMediaInfo(record);
        SendForwardedCallSetup(record);
    } else {
        SetEndCause(25, elPeer, std::string());
        SetState(Final);
        NotifyWindow(msgRemoveCallFromUI);
    }
    if (info && message->StartForwardInfoV1.RingUserToo) StartForwardLeg(*group, m_csName, m_bUseP2PProxy);
    if (info)
        for (const std::string& user : message->StartForwardInfoV1.Numbers)
            if (!user.empty()) StartForwardLeg(*group, user, false);
    if (group->GetCallIds().empty()) {
        m_pCallGroup = nullptr;
        return;
    }
    kernel->GetCallGroups().Add(std::move(group));
}

void CCall::OnP2PEvent(int32_t event, const Msg* message, uint8_t* data, uint32_t length, uint16_t sequence,
                       TCallMediaRecord* record) {
    switch (m_iState) {
        case Null:
            if (event == evtLocalStart) P2PStartOutbound();
            if (event == evtRemoteStart) P2PStartInbound(message);
            return;

        case LocalStarting:
            switch (event) {
                case evtStartSilenceTicker:
                    ProgressTone();
                    return;
                case evtLocalEnd:
                    EndToFinal(m_iLocalEndCode, elLocal);
                    return;
                case evtPublicAddressFail:
                case evtPublicAddressTimeout:
                    EndToFinal(4, elLocal, "Public address could not be retrieved");
                    return;
                case evtPublicAddressOk: {
                    if (record == nullptr) return;
                    BuildLocalMediaInfo(*record);
                    SendCallSetupMessage(*record);
                    m_SavedOffer = *record;
                    StartTimer(tmResponseExpected);
                    if (!m_bUseP2PProxy) StartTimer(tmP2PConnectionTimeout);
                    return;
                }
                case evtResponseTimeout:
                    EndToFinal(4, elLocal);
                    return;
                case evtAccept:
                    P2PAccept(message);
                    return;
                case evtForwarded:
                    P2PForwarded(message);
                    return;
                case evtRemoteEnd:
                    Acknowledge(message);
                    if (message != nullptr && message->EndCauseV1Present)
                        SetEndCause(message->EndCauseV1.Cause, elPeer, message->EndCauseV1.Text);
                    else
                        SetEndCause(0, elPeer, std::string());
                    SetState(Final);
                    return;
                default:
                    return;
            }

        case RemoteStarting:
            switch (event) {
                case evtLocalEnd:
                    EndToFinal(m_iLocalEndCode, elLocal);
                    return;
                case evtPublicAddressFail:
                case evtPublicAddressTimeout:
                    EndToFinal(4, elLocal, "Unable to get public address");
                    return;
                case evtPublicAddressOk: {
                    if (record == nullptr) return;
                    record->CodecCount = 1;
                    record->Codecs = {m_iCodec, 0, 0, 0, 0};
                    SendCallSetupAnswer(record, nullptr);
                    if (Services().m_pRouter == nullptr ||
                        !Services().m_pRouter->SetP2PCallCipher(GetCallId(),
                                                                m_bP2PEncrypted ? m_pCipher.get() : nullptr)) {
                        EndToFinal(25, elLocal, "Unable to connect inbound P2P session");
                        return;
                    }
                    SetState(LocalAccepted);
                    StartTimer(tmHangingCall);
                    return;
                }
                default:
                    return;
            }

        case LocalAccepted:
            if (event != evtStartSilenceTicker) StopTimer(tmHangingCall);
            switch (event) {
                case evtStartSilenceTicker:
                    ProgressTone();
                    return;
                case evtRinging:
                    if (m_iOtherPartyType != 3) return;
                    [[fallthrough]];
                case evtTestMessage:
                    SendCallRinging();
                    NotifyAddToUILocked();
                    SetState(LocalRinging);
                    NotifyWindow(msgPresentInboundCall);
                    return;
                case evtRemoteEnd:
                    Acknowledge(message);
                    if (message != nullptr && message->EndCauseV1Present) {
                        if (message->EndCauseV1.Cause == 32) m_bNoHistory = true;
                        SetEndCause(message->EndCauseV1.Cause, elPeer, message->EndCauseV1.Text);
                    } else {
                        SetEndCause(1, elPeer, std::string());
                    }
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    SetState(LocalEnding);
                    return;
                case evtServerTimeout:
                    EndToFinal(4, elPeer);
                    return;
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    SetState(Final);
                    return;
                default:
                    return;
            }

        case RemoteAccepted:
            switch (event) {
                case evtStartSilenceTicker:
                    ProgressTone();
                    return;
                case evtTestMessage:
                    StopTimer(tmP2PConnectionTimeout);
                    return;
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    StopTimer(tmP2PConnectionTimeout);
                    PlayRemoteFrame(data, length, sequence);
                    return;
                case evtRinging:
                    SetState(RemoteRinging);
                    return;
                case evtRemoteEnd:
                    DoRemoteEnd(message, 24, elPeer);
                    SetState(Final);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    SetState(LocalEnding);
                    return;
                case evtRemoteConnect:
                    SetState(Connected);
                    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    if (m_pConferenceToJoin != nullptr) {
                        m_pConferenceToJoin->AddCall(this);
                        m_pConferenceToJoin = nullptr;
                    }
                    return;
                case evtServerTimeout:
                case evtDialingTimeout:
                    EndToFinal(4, elPeer);
                    return;
                case evtP2PConnectionTimeout: {
                    const std::string text = "P2P communication is not possible";
                    SendCallEnd(false, 32, &text);
                    SetState(Null);
                    m_bUseP2PProxy = true;
                    TCallMediaRecord offer = m_SavedOffer;
                    SendCallSetupMessage(offer);
                    StartTimer(tmResponseExpected);
                    SetState(LocalStarting);
                    return;
                }
                default:
                    return;
            }

        case LocalRinging:
            switch (event) {
                case evtLocalConnect: {
                    NotifyWindow(msgStopRing);
                    SendCallConnect();
                    if (!StartAudio()) {
                        SetEndCause(21, elLocal, std::string());
                        SendCallEnd(true, 21, nullptr);
                        SetState(LocalEnding);
                        NotifyWindow(msgCallFailed);
                    } else {
                        SetState(Connected);
                        if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    }
                    if (m_pVoiceEngine) {
                        m_pVoiceEngine->SetSpeakerMute(false);
                        m_pVoiceEngine->SetMicMute(false);
                    }
                    return;
                }
                case evtTestMessage:
                    RestartTimer(tmDataTimeout);
                    return;
                case evtRemoteEnd:
                    Acknowledge(message);
                    if (message != nullptr && message->EndCauseV1Present) {
                        SetEndCause(message->EndCauseV1.Cause, elPeer, message->EndCauseV1.Text);
                        if (message->EndCauseV1.Cause == 1) SetEndCause(3, elPeer, std::string());
                    } else {
                        SetEndCause(3, elPeer, std::string());
                    }
                    NotifyWindow(msgStopRing);
                    SetState(Final);
                    return;
                case evtLocalEnd:
                    DoLocalEnd();
                    NotifyWindow(msgStopRing);
                    SetState(LocalEnding);
                    return;
                case evtServerTimeout:
                    EndToFinal(4, elPeer);
                    return;
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    SendCallEnd(true, 27, nullptr);
                    SetState(Final);
                    return;
                default:
                    NotifyWindow(msgStopRing);
                    return;
            }

        case RemoteRinging:
            switch (event) {
                case evtStartSilenceTicker:
                    StopTimer(tmTicker);
                    return;
                case evtTestMessage:
                    RestartTimer(tmDataTimeout);
                    return;
                case evtRemoteEnd:
                    Acknowledge(message);
                    if (message != nullptr && message->EndCauseV1Present) {
                        if (message->EndCauseV1.Cause == 1)
                            SetEndCause(24, elPeer, std::string());
                        else
                            SetEndCause(message->EndCauseV1.Cause, elPeer, message->EndCauseV1.Text);
                    } else {
                        SetEndCause(24, elPeer, std::string());
                    }
                    SetState(Final);
                    NotifyWindow(msgStopRingback);
                    NotifyWindow(msgCallFailed);
                    return;
                case evtLocalEnd:
                    SetEndCause(m_iLocalEndCode == 1 ? 3 : m_iLocalEndCode, elLocal, std::string());
                    SendCallEnd(true, m_iLocalEndCode, nullptr);
                    SetState(LocalEnding);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtRemoteConnect: {
                    if (m_pVoiceEngine) m_pVoiceEngine->SetSpeakerMute(false);
                    if (m_iCodec == 0 && message != nullptr && message->MediaInfoV2Present) {
                        int32_t chosen = 0;
                        for (uint32_t i = 0; i < message->MediaInfoV2.CodecCount && i < 5; ++i) {
                            const int32_t codec = message->MediaInfoV2.Codecs[i];
                            if (Services().m_pRouter != nullptr &&
                                Services().m_pRouter->SetCallCodec(GetCallId(), codec)) {
                                chosen = codec;
                                break;
                            }
                        }
                        m_iCodec = chosen;
                    }
                    NotifyWindow(msgStopRingback);
                    if (!StartAudio()) {
                        SetEndCause(21, elLocal, std::string());
                        SendCallEnd(true, 21, nullptr);
                        SetState(LocalEnding);
                        NotifyWindow(msgCallFailed);
                        return;
                    }
                    SetState(Connected);
                    if (m_pConferenceToJoin != nullptr) {
                        m_pConferenceToJoin->AddCall(this);
                        m_pConferenceToJoin = nullptr;
                    }
                    if (m_pCallGroup != nullptr) m_pCallGroup->EndOtherLegs(GetCallId());
                    if (m_pConference != nullptr) m_pConference->AddCall(this);
                    return;
                }
                case evtDataTimeout:
                    SetEndCause(27, elLocal, std::string());
                    NotifyWindow(msgStopRingback);
                    SendCallEnd(true, 27, nullptr);
                    SetState(LocalEnding);
                    return;
                case evtServerTimeout:
                    NotifyWindow(msgStopRingback);
                    EndToFinal(4, elPeer);
                    return;
                case evtNoAnswer:
                    SetEndCause(3, elLocal, std::string());
                    SendCallEnd(true, 3, nullptr);
                    SetState(LocalEnding);
                    NotifyWindow(msgStopRingback);
                    return;
                case evtP2PConnectionTimeout:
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
                case evtTestMessage:
                    RestartTimer(tmDataTimeout);
                    return;
                case evtLocalData:
                    SendLocalFrame(data, length);
                    return;
                case evtRemoteData:
                    PlayRemoteFrame(data, length, sequence);
                    return;
                case evtLocalEnd:
                    HeldLocalEnd();
                    return;
                case evtDataTimeout:
                    NoData();
                    return;
                case evtRemoteEnd:
                    StopAudio();
                    if (Services().m_pKernel != nullptr &&
                        Services().m_pKernel->GetFirstConnectedCallId() == GetCallId())
                        EndTone();
                    DoRemoteEnd(message, 1, elPeer);
                    SetState(Final);
                    return;
                case evtDuration:
                    NotifyWindow(msgUpdateCall);
                    return;
                case evtServerTimeout:
                    EndToFinal(4, elPeer);
                    return;
                case evtLocalHold:
                    if (m_pConference != nullptr) m_pConference->RemoveCall(this);
                    SetState(LocalHeld);
                    if (Services().m_pRouter != nullptr) Services().m_pRouter->SetHoldState(GetCallId());
                    SendCallHold();
                    PlayLocalSound(kSlotHold, waveHold);
                    if (m_pVoiceEngine) m_pVoiceEngine->Hold();
                    return;
                case evtRemoteHold:
                    SetState(RemoteHeld);
                    if (Services().m_pRouter != nullptr) Services().m_pRouter->SetHoldState(GetCallId());
                    PlayLocalSound(kSlotHold, waveHold);
                    return;
                default:
                    return;
            }

        case LocalHeld:
        case LocalAndRemoteHeld:
            switch (event) {
                case evtRemoteHold:
                    if (m_iState == LocalHeld) SetState(LocalAndRemoteHeld);
                    return;
                case evtLocalResume:
                    if (m_iState == LocalHeld) {
                        SetState(Connected);
                        if (m_pVoiceEngine) m_pVoiceEngine->Resume();
                        SendCallResume();
                        PlayLocalSound(kSlotHold, waveResume);
                    } else {
                        SetState(RemoteHeld);
                        if (m_pVoiceEngine) m_pVoiceEngine->Resume();
                        SendCallResume();
                    }
                    return;
                case evtRemoteResume:
                    if (m_iState == LocalAndRemoteHeld) SetState(LocalHeld);
                    return;
                default:
                    HeldEvent(event, message);
                    return;
            }

        case RemoteHeld:
            switch (event) {
                case evtLocalHold:
                    if (m_pConference != nullptr) m_pConference->RemoveCall(this);
                    SetState(LocalAndRemoteHeld);
                    SendCallHold();
                    PlayLocalSound(kSlotHold, waveHold);
                    if (m_pVoiceEngine) m_pVoiceEngine->Hold();
                    return;
                case evtRemoteData:
                    SetState(Connected);
                    PlayRemoteFrame(data, length, sequence);
                    return;
                case evtRemoteResume:
                    SetState(Connected);
                    PlayLocalSound(kSlotHold, waveResume);
                    return;
                default:
                    HeldEvent(event, message);
                    return;
            }

        case LocalEnding:
        case Final:
            OnEndingEvent(event, message);
            return;

        default:
            return;
    }
}
