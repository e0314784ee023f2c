// The state machine of calls between two users of the service: a function
// per state, over the endings both machines share (CallEndings.cpp).
#include "calls/Call.h"
#include "calls/CallGroup.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/SignalingEncryption.h"

// Events enter through OnP2PEvent, which picks a handler by m_iState; the handler picks a step by
// event and moves the call on with SetState or an ending helper. An outgoing call goes from Null
// through LocalStarting, RemoteAccepted and RemoteRinging to Connected. An incoming one goes
// through LocalAccepted and LocalRinging, with RemoteStarting first while the router waits for its
// public address. Timers started in one state come back as events in a later one, so each state
// has to stop, restart or absorb them. The steps share m_iCodec, m_pCipher and m_bP2PEncrypted,
// and SetCallId must come before the steps that hand GetCallId() to the router.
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
        // The wait for the peer's answer starts here because the setup has just gone out. In the
        // address-pending branch below no setup has been sent yet, so P2PSendSetup starts the same
        // timers later.
        StartTimer(tmResponseExpected);
        SetState(LocalStarting);
        NotifyAddToUILocked();
        // A call that already runs through the proxy has no direct path to wait for. Without the
        // proxy, this timer leads RemoteAccepted to ReconnectThroughProxy.
        if (!m_bUseP2PProxy) StartTimer(tmP2PConnectionTimeout);
        m_SavedOffer = offer;
        return;
    }
    // The id is known but the public address is not. The call waits in LocalStarting until
    // evtPublicAddressOk brings a record, and P2PSendSetup then sends the offer.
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
        // id starts at -1, so the kernel is told of an ended session only if the router handed out
        // an id before it failed.
        if (Services().m_pKernel != nullptr && id >= 0) Services().m_pKernel->OnSessionEnded(id);
        SetEndCause(25, elLocal, "Unable to start outbound P2P session");
    }
    NotifyWindow(msgCallFailed);
    SetCallId(-1);
}

// Picks one codec from the caller's offer and asks the router for a route. The result decides the
// path: ready means answer now and go to LocalAccepted, address pending means wait in
// RemoteStarting without an answer, and anything else tells the caller cause 25 and ends in Final.
void CCall::P2PStartInbound(const Msg* setup) {
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
    // A call refused beforehand never reaches the router: the answer carries no media, just the
    // refusal code, which is also recorded as the local end cause.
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
    // The router sees just the chosen codec. An offer of three codecs becomes a count of 1 and the
    // list {m_iCodec, 0, 0, 0, 0}. The change is made on a copy, so the setup message keeps its
    // full list.
    peer.CodecCount = 1;
    peer.Codecs = {m_iCodec, 0, 0, 0, 0};
    const int32_t routerType = setup->SourceV3Present ? static_cast<int32_t>(setup->SourceV3.Number) : 1;
    // The value alone cannot tell a missing proxy field from one that holds 0. The router call
    // below therefore passes a null pointer when the field is absent and a pointer to the value
    // when it is present.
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
        // The cipher goes to the router before the answer is sent, so a failure here can still
        // reach the caller as cause 25 inside the answer itself.
        if (!Services().m_pRouter->SetP2PCallCipher(id, m_bP2PEncrypted ? m_pCipher.get() : nullptr)) {
            SetEndCause(25, elLocal, "Unable to connect inbound P2P session (1)");
            const int32_t cause = 25;
            SendCallSetupAnswer(&local, &cause);
            SetState(Final);
            return;
        }
        SendCallSetupAnswer(&local, nullptr);
        SetState(LocalAccepted);
        // Guards against a caller that falls silent after the answer. HandleP2PInLocalAccepted
        // stops it on the first event that is not a ticker event.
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

// Completes an outgoing call's route from the peer's answer: codec, kind of peer, proxy and key
// are settled in that order, because the SetP2PCallKey calls depend on them. RemoteAccepted is
// reached only if the router takes the route; the other outcomes end the call, except a null
// message, which changes nothing.
void CCall::P2PAccept(const Msg* message) {
    if (message == nullptr) return;
    if (message->MediaInfoV2Present && message->MediaInfoV2.CodecCount > 0) m_iCodec = message->MediaInfoV2.Codecs[0];
    StopTimer(tmResponseExpected);
    // A type that is already set wins over the one in the message; 0 means not known yet. The type
    // matters below, since type 3 selects the branch without encryption.
    if (m_iOtherPartyType == 0 && message->SourceV3Present) m_iOtherPartyType = message->SourceV3.Number;
    // The presence of the field decides, not its value: an answer that carries the field with
    // value 0 still sets m_bUseP2PProxy, and the router receives a pointer to that 0.
    m_bUseP2PProxy = message->UseP2PProxyV1Present;
    const int32_t proxy = message->UseP2PProxyV1Present ? message->UseP2PProxyV1.Value : 0;
    const int32_t* proxyValue = m_bUseP2PProxy ? &proxy : nullptr;
    ICallRouter* router = Services().m_pRouter;
    bool routed = false;
    // For a SIP peer the cipher is dropped and the router gets none, whether or not the message
    // carries a key.
    if (m_iOtherPartyType == 3) {
        m_pCipher.reset();
        m_bP2PEncrypted = false;
        routed = router != nullptr && router->SetP2PCallKey(GetCallId(), message->MediaInfoV2, nullptr, 3, proxyValue);
    } else if (message->CryptoKeyV1Present) {
        // The key is imported before the encryption flag is read. A key that cannot be imported
        // thus ends the call with 26 even when Flags[0] would have left the media unencrypted.
        if (!m_pCipher || !m_pCipher->ImportPeerKey(message->CryptoKeyV1)) {
            EndToFinal(26, elLocal);
            return;
        }
        m_bP2PEncrypted = message->MediaInfoV2.Flags[0];
        routed = router != nullptr && router->SetP2PCallKey(GetCallId(), message->MediaInfoV2,
                                                            m_bP2PEncrypted ? m_pCipher.get() : nullptr, 1, proxyValue);
    } else {
        const std::string text = "Missing encryption key";
        // The two sides get different causes: the peer is sent 0 with the text, while the local
        // end is given 26.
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

// Starts one more outgoing call with this call's window, audio settings and conference, and adds
// its id to the group. If the start fails, the unique_ptr deletes the leg on return and the group
// stays as it was. The id exists only after StartOutboundP2P, so AddCall has to follow it.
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

// Handles a peer that forwards the call. With ContinueToNumber this call itself goes on over a
// server route; otherwise it ends with cause 25 from the peer and leaves the UI. Further legs may
// then ring beside it or in its place. The local unique_ptr owns the group until the kernel takes
// it, so the returns before that clear m_pCallGroup to avoid a dangling pointer.
void CCall::P2PForwarded(const Msg* message) {
    ICallKernel* kernel = Services().m_pKernel;
    if (kernel == nullptr || Services().m_pRouter == nullptr) return;
    auto group = std::make_unique<CCallGroup>(m_csName);
    m_pCallGroup = group.get();
    const bool info = message != nullptr && message->StartForwardInfoV1Present;
    if (info && message->StartForwardInfoV1.ContinueToNumber) {
        m_bOverruleForwarding = true;
        TCallMediaRecord record;
        // The route is converted first, while nothing has been announced yet: on failure no setup
        // has gone out and the group is still empty.
        if (!Services().m_pRouter->ConvertToServerRoute(GetCallId(), record)) {
            SetEndCause(25, elLocal, "Unable to convert outbound P2P session to PSTN");
            m_pCallGroup = nullptr;
            return;
        }
        NotifyWindow(msgRemoveCallFromUI);
        group->AddCall(GetCallId());
        NotifyWindow(msgAddCallToUI);
        // The media now runs to the server instead of the peer, so the call takes a new cipher and
        // imports the server's session key into it.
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
        // Direction survives the change of type: P2PIn and SipP2PIn both become PSTNIn, and the
        // two outgoing types become PSTNOut.
        if (m_iCallType == P2PIn || m_iCallType == SipP2PIn) m_iCallType = PSTNIn;
        if (m_iCallType == P2POut || m_iCallType == SipP2POut) m_iCallType = PSTNOut;
        BuildLocalMediaInfo(record);
        SendForwardedCallSetup(record);
    } else {
        SetEndCause(25, elPeer, std::string());
        SetState(Final);
        NotifyWindow(msgRemoveCallFromUI);
    }
    // The user first called is rung again as a separate leg with this call's proxy setting, while
    // the listed numbers below start without the proxy. The results are not needed here, because a
    // leg that fails to start is simply absent from the group.
    if (info && message->StartForwardInfoV1.RingUserToo) StartForwardLeg(*group, m_csName, m_bUseP2PProxy);
    if (info)
        for (const std::string& user : message->StartForwardInfoV1.Numbers)
            if (!user.empty()) StartForwardLeg(*group, user, false);
    // With Numbers {"", "a"} and no ContinueToNumber, the empty entry is skipped and the group
    // holds one id if "a" starts. If no leg starts, the list is empty and the group dies on
    // return, so the pointer to it is cleared first.
    if (group->GetCallIds().empty()) {
        m_pCallGroup = nullptr;
        return;
    }
    // Moving the unique_ptr passes on ownership without moving the group itself, so the
    // m_pCallGroup pointers of this call and its legs keep their address.
    kernel->GetCallGroups().Add(std::move(group));
}

// ---------------------------------------------------------------- machine

void CCall::OnP2PEvent(const TCallEvent& e) {
    // The switch uses the state as it was when the event arrived; a handler may change it, but the
    // event is not run again in the new state. Both states with a local hold share a handler, and
    // a state not listed ignores the event.
    switch (m_iState) {
        case Null:
            if (e.m_iEvent == evtLocalStart) P2PStartOutbound();
            if (e.m_iEvent == evtRemoteStart) P2PStartInbound(e.m_pMessage);
            return;
        case LocalStarting:
            HandleP2PInLocalStarting(e);
            return;
        case RemoteStarting:
            HandleP2PInRemoteStarting(e);
            return;
        case LocalAccepted:
            HandleP2PInLocalAccepted(e);
            return;
        case RemoteAccepted:
            HandleP2PInRemoteAccepted(e);
            return;
        case LocalRinging:
            HandleP2PInLocalRinging(e);
            return;
        case RemoteRinging:
            HandleP2PInRemoteRinging(e);
            return;
        case Connected:
            HandleP2PInConnected(e);
            return;
        case LocalHeld:
        case LocalAndRemoteHeld:
            HandleP2PInLocalHeld(e);
            return;
        case RemoteHeld:
            HandleP2PInRemoteHeld(e);
            return;
        case LocalEnding:
        case Final:
            OnEndingEvent(e.m_iEvent, e.m_pMessage);
            return;
        default:
            return;
    }
}

void CCall::HandleP2PInLocalStarting(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtStartSilenceTicker:
            ProgressTone();
            return;
        case evtLocalEnd:
            EndToFinal(m_iLocalEndCode, elLocal);
            return;
        // A failed and a timed-out address lookup end the call alike, with cause 4, the same cause
        // a missing answer gets below.
        case evtPublicAddressFail:
        case evtPublicAddressTimeout:
            EndToFinal(4, elLocal, "Public address could not be retrieved");
            return;
        case evtPublicAddressOk:
            if (e.m_pRecord != nullptr) P2PSendSetup(*e.m_pRecord);
            return;
        case evtResponseTimeout:
            EndToFinal(4, elLocal);
            return;
        case evtAccept:
            P2PAccept(e.m_pMessage);
            return;
        case evtForwarded:
            P2PForwarded(e.m_pMessage);
            return;
        case evtRemoteEnd:
            EndByPeer(e.m_pMessage, 0, elPeer);
            return;
        default:
            return;
    }
}

// Entered from P2PStartInbound while the public address is pending. The caller has had no answer
// yet; P2PAnswerSetup sends it once the address arrives.
void CCall::HandleP2PInRemoteStarting(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtLocalEnd:
            EndToFinal(m_iLocalEndCode, elLocal);
            return;
        case evtPublicAddressFail:
        case evtPublicAddressTimeout:
            EndToFinal(4, elLocal, "Unable to get public address");
            return;
        case evtPublicAddressOk:
            if (e.m_pRecord != nullptr) P2PAnswerSetup(*e.m_pRecord);
            return;
        default:
            return;
    }
}

void CCall::HandleP2PInLocalAccepted(const TCallEvent& e) {
    // Ticker events are made for the local progress tone and say nothing about the caller, so they
    // must leave the timer running. Other events stop it, even those this state otherwise ignores.
    if (e.m_iEvent != evtStartSilenceTicker) StopTimer(tmHangingCall);
    switch (e.m_iEvent) {
        case evtStartSilenceTicker:
            ProgressTone();
            return;
        case evtRinging:
            // A SIP caller sends no test message: its ringing stands for it.
            if (m_iOtherPartyType == 3) P2PPresentInbound();
            return;
        // The first test message presents the call and moves it to LocalRinging, where later ones
        // just restart the data timer, so the user is not alerted twice.
        case evtTestMessage:
            P2PPresentInbound();
            return;
        case evtRemoteEnd: {
            const Msg* message = e.m_pMessage;
            // The caller gave up its direct path: this attempt stays out of the history.
            if (message != nullptr && message->EndCauseV1Present && message->EndCauseV1.Cause == 32)
                m_bNoHistory = true;
            EndByPeer(message, 1, elPeer);
            NotifyWindow(msgCallFailed);
            return;
        }
        case evtLocalEnd:
            EndLocally(m_iLocalEndCode);
            return;
        default:
            HandleP2PInboundAlike(e);
            return;
    }
}

void CCall::HandleP2PInRemoteAccepted(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtStartSilenceTicker:
            ProgressTone();
            return;
        // A test message or a media frame proves that the direct path works. Either one stops the
        // connection timer; without them it expires and the call is retried through the proxy.
        case evtTestMessage:
            StopTimer(tmP2PConnectionTimeout);
            return;
        case evtLocalData:
            SendLocalFrame(e.m_pData, e.m_uiLength);
            return;
        case evtRemoteData:
            StopTimer(tmP2PConnectionTimeout);
            PlayRemoteFrame(e.m_pData, e.m_uiLength, e.m_usSequence);
            return;
        case evtRinging:
            SetState(RemoteRinging);
            return;
        case evtRemoteEnd:
            EndByPeer(e.m_pMessage, 24, elPeer);
            NotifyWindow(msgCallFailed);
            return;
        case evtLocalEnd:
            EndLocally(m_iLocalEndCode);
            return;
        case evtRemoteConnect:
            SetState(Connected);
            EndOtherLegs();
            JoinPendingConference();
            return;
        case evtServerTimeout:
        case evtDialingTimeout:
            EndServerLost(elPeer);
            return;
        case evtP2PConnectionTimeout:
            ReconnectThroughProxy();
            return;
        default:
            return;
    }
}

void CCall::HandleP2PInLocalRinging(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtLocalConnect:
            P2PLocalConnect();
            return;
        // Test messages keep the ringing alive. When they stop, evtDataTimeout goes to
        // HandleP2PInboundAlike, which ends the call with 27.
        case evtTestMessage:
            RestartTimer(tmDataTimeout);
            return;
        case evtRemoteEnd:
            RecordRingingPeerEnd(e.m_pMessage, 3);
            NotifyWindow(msgStopRing);
            SetState(Final);
            return;
        case evtLocalEnd:
            TellLocalEnd(m_iLocalEndCode);
            NotifyWindow(msgStopRing);
            SetState(LocalEnding);
            return;
        case evtServerTimeout:
        case evtDataTimeout:
            HandleP2PInboundAlike(e);
            return;
        default:
            NotifyWindow(msgStopRing);
            return;
    }
}

void CCall::HandleP2PInRemoteRinging(const TCallEvent& e) {
    switch (e.m_iEvent) {
        // The progress tone belongs to the time before the peer rings, so the first tick in this
        // state stops the ticker instead of sounding.
        case evtStartSilenceTicker:
            StopTimer(tmTicker);
            return;
        case evtTestMessage:
            RestartTimer(tmDataTimeout);
            return;
        case evtRemoteEnd:
            RecordRingingPeerEnd(e.m_pMessage, 24);
            SetState(Final);
            NotifyWindow(msgStopRingback);
            NotifyWindow(msgCallFailed);
            return;
        case evtLocalEnd:
            // Given up while it rang: the normal clearing counts as unanswered.
            SetEndCause(m_iLocalEndCode == 1 ? 3 : m_iLocalEndCode, elLocal, std::string());
            // The peer gets the code unchanged. With m_iLocalEndCode 1 the call records 3 but
            // sends 1; with 5 it records and sends 5.
            SendCallEnd(true, m_iLocalEndCode, nullptr);
            SetState(LocalEnding);
            NotifyWindow(msgStopRingback);
            return;
        case evtRemoteConnect:
            P2PRemoteConnect(e.m_pMessage);
            return;
        case evtDataTimeout:
            SetEndCause(27, elLocal, std::string());
            NotifyWindow(msgStopRingback);
            SendCallEnd(true, 27, nullptr);
            SetState(LocalEnding);
            return;
        case evtServerTimeout:
            NotifyWindow(msgStopRingback);
            EndServerLost(elPeer);
            return;
        case evtNoAnswer:
            EndLocally(3);
            NotifyWindow(msgStopRingback);
            return;
        // The connection timer can still expire after ringing began. The case is listed so that
        // the event does not fall to the default branch, which would stop the ringback tone.
        case evtP2PConnectionTimeout:
            return;
        default:
            NotifyWindow(msgStopRingback);
            return;
    }
}

void CCall::HandleP2PInConnected(const TCallEvent& e) {
    // Media frames are tried first; a true result means the event is used up and the switch is
    // skipped.
    if (HandleTalkingFrames(e)) return;
    switch (e.m_iEvent) {
        case evtLocalHold:
            P2PLocalHold(LocalHeld);
            return;
        case evtRemoteHold:
            SetState(RemoteHeld);
            if (Services().m_pRouter != nullptr) Services().m_pRouter->SetHoldState(GetCallId());
            PlayLocalSound(kSlotHold, waveHold);
            return;
        default:
            HandleP2PTalkingAlike(e);
            return;
    }
}

// Serves LocalHeld and LocalAndRemoteHeld, so the peer's hold and resume check the state first. A
// hold turns LocalHeld into LocalAndRemoteHeld, the peer's resume turns it back, and a repeated
// hold or resume changes nothing.
void CCall::HandleP2PInLocalHeld(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtRemoteHold:
            if (m_iState == LocalHeld) SetState(LocalAndRemoteHeld);
            return;
        case evtLocalResume:
            P2PLocalResume();
            return;
        case evtRemoteResume:
            if (m_iState == LocalAndRemoteHeld) SetState(LocalHeld);
            return;
        case evtLocalData:
        case evtRemoteData:
            // Frames are dropped while held.
            return;
        default:
            HandleP2PTalkingAlike(e);
            return;
    }
}

void CCall::HandleP2PInRemoteHeld(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtLocalHold:
            P2PLocalHold(LocalAndRemoteHeld);
            return;
        case evtLocalData:
            return;
        case evtRemoteData:
            // Media from the peer ends its hold.
            SetState(Connected);
            PlayRemoteFrame(e.m_pData, e.m_uiLength, e.m_usSequence);
            return;
        // An explicit resume plays the resume sound, unlike the silent return to Connected when
        // media arrives.
        case evtRemoteResume:
            SetState(Connected);
            PlayLocalSound(kSlotHold, waveResume);
            return;
        default:
            HandleP2PTalkingAlike(e);
            return;
    }
}

void CCall::HandleP2PTalkingAlike(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtTestMessage:
            RestartTimer(tmDataTimeout);
            return;
        case evtLocalEnd:
            EndTalkingLocally();
            return;
        case evtDataTimeout:
            EndLocally(27);
            return;
        case evtRemoteEnd:
            // The last argument is true when the call ends from a held state. It is worked out
            // before the call, while m_iState still shows the state the peer's end arrived in.
            EndTalkingByPeer(e.m_pMessage, elPeer, m_iState != Connected);
            return;
        case evtDuration:
            NotifyWindow(msgUpdateCall);
            return;
        case evtServerTimeout:
            EndServerLost(elPeer);
            return;
        default:
            return;
    }
}

// Covers what LocalAccepted and LocalRinging share. LocalAccepted passes on whatever it does not
// handle itself, LocalRinging just the two timeouts.
void CCall::HandleP2PInboundAlike(const TCallEvent& e) {
    switch (e.m_iEvent) {
        case evtServerTimeout:
            EndServerLost(elPeer);
            return;
        case evtDataTimeout:
            // No test message from the caller: it ends at once.
            TellLocalEnd(27);
            SetState(Final);
            return;
        default:
            return;
    }
}

// ------------------------------------------------------------ state steps

void CCall::P2PSendSetup(TCallMediaRecord& record) {
    // Second half of P2PStartOutbound for a call that had to wait for its address. The local media
    // details go into the record before it is sent, and m_SavedOffer then keeps the same record
    // that went out.
    BuildLocalMediaInfo(record);
    SendCallSetupMessage(record);
    m_SavedOffer = record;
    StartTimer(tmResponseExpected);
    if (!m_bUseP2PProxy) StartTimer(tmP2PConnectionTimeout);
}

void CCall::P2PAnswerSetup(TCallMediaRecord& record) {
    // The answer names just the codec that P2PStartInbound chose from the caller's offer, in the
    // same one-entry form the router was given.
    record.CodecCount = 1;
    record.Codecs = {m_iCodec, 0, 0, 0, 0};
    SendCallSetupAnswer(&record, nullptr);
    // The answer has already gone out here, so a cipher the router refuses ends the call through
    // EndToFinal rather than through a cause in the answer.
    if (Services().m_pRouter == nullptr ||
        !Services().m_pRouter->SetP2PCallCipher(GetCallId(), m_bP2PEncrypted ? m_pCipher.get() : nullptr)) {
        EndToFinal(25, elLocal, "Unable to connect inbound P2P session");
        return;
    }
    SetState(LocalAccepted);
    StartTimer(tmHangingCall);
}

void CCall::P2PPresentInbound() {
    SendCallRinging();
    NotifyAddToUILocked();
    // The state changes before the window is told. evtLocalConnect is acted on in LocalRinging, so
    // a user who answers at once finds the call ready for it.
    SetState(LocalRinging);
    NotifyWindow(msgPresentInboundCall);
}

void CCall::P2PLocalConnect() {
    NotifyWindow(msgStopRing);
    SendCallConnect();
    // The call becomes Connected only once audio runs. EndOtherLegs waits for that too, so a
    // failed audio start does not cost the user the other legs.
    if (!StartAudio()) {
        EndAudioFailed();
    } else {
        SetState(Connected);
        EndOtherLegs();
    }
    if (m_pVoiceEngine) {
        m_pVoiceEngine->SetSpeakerMute(false);
        m_pVoiceEngine->SetMicMute(false);
    }
}

void CCall::P2PRemoteConnect(const Msg* message) {
    if (m_pVoiceEngine) m_pVoiceEngine->SetSpeakerMute(false);
    // A codec settled by P2PAccept is kept; the peer's list is consulted only while m_iCodec is
    // still 0.
    if (m_iCodec == 0 && message != nullptr && message->MediaInfoV2Present) {
        // The first codec of the peer's list that the route takes.
        int32_t chosen = 0;
        // CodecCount comes from the peer and the list has five entries, so the second test bounds
        // the index: a count of 9 still stops after entry 4. If the route refuses the first codec
        // and takes the second, the second becomes m_iCodec; if it takes none, m_iCodec stays 0.
        for (uint32_t i = 0; i < message->MediaInfoV2.CodecCount && i < 5; ++i) {
            const int32_t codec = message->MediaInfoV2.Codecs[i];
            if (Services().m_pRouter != nullptr && Services().m_pRouter->SetCallCodec(GetCallId(), codec)) {
                chosen = codec;
                break;
            }
        }
        m_iCodec = chosen;
    }
    NotifyWindow(msgStopRingback);
    if (!StartAudio()) {
        EndAudioFailed();
        return;
    }
    SetState(Connected);
    JoinPendingConference();
    EndOtherLegs();
    if (m_pConference != nullptr) m_pConference->AddCall(this);
}

// heldState is LocalHeld when coming from Connected and LocalAndRemoteHeld when the peer already
// holds. The call leaves its conference before the hold takes effect.
void CCall::P2PLocalHold(int32_t heldState) {
    if (m_pConference != nullptr) m_pConference->RemoveCall(this);
    SetState(heldState);
    // The route holds the media once; a peer that holds already has it held.
    if (heldState == LocalHeld && Services().m_pRouter != nullptr) Services().m_pRouter->SetHoldState(GetCallId());
    SendCallHold();
    PlayLocalSound(kSlotHold, waveHold);
    if (m_pVoiceEngine) m_pVoiceEngine->Hold();
}

void CCall::P2PLocalResume() {
    // Read before SetState, which overwrites m_iState. From LocalAndRemoteHeld the call falls back
    // to RemoteHeld, from LocalHeld it returns to Connected.
    const bool peerHolds = m_iState == LocalAndRemoteHeld;
    SetState(peerHolds ? RemoteHeld : Connected);
    if (m_pVoiceEngine) m_pVoiceEngine->Resume();
    SendCallResume();
    // While the peer still holds, talk cannot go on yet, so the resume sound is left out.
    if (!peerHolds) PlayLocalSound(kSlotHold, waveResume);
}
