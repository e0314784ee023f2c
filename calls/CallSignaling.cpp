// The start operations, the translation of received call messages into
// events, the end causes with their notifications and texts, the charge
// texts, the one-minute credit warning, and the call messages the call hands
// to the kernel's sender.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "calls/Call.h"
#include "calls/CallTexts.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "protocol/crypto/SignalingEncryption.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr int32_t kRouteSar = RT_SAR;
constexpr int32_t kRouteCallSetup = RT_CALLSETUP;
// The most characters of the public key text that the setup's unique id carries.
constexpr size_t kPublicKeyTextLimit = 507;

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FormatAmount(uint64_t millionths) {
    // Amounts are kept in millionths of the currency unit; shown with two
    // decimals, cut.
    const uint64_t hundredths = millionths / 10000;
    return platform::text::Format("%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                                  static_cast<unsigned long long>(hundredths % 100));
}

}  // namespace

// ---------------------------------------------------------------- ciphers

bool CCall::NewCipher() {
    auto cipher = std::make_unique<CSignalingEncryption>();
    if (!cipher->Init(kCipherContainer, PROV_RSA_FULL) || !cipher->LoadExchangeKey()) return false;
    m_pCipher = std::move(cipher);
    return true;
}

bool CCall::InitCipherWithServerKey() {
    if (!NewCipher()) {
        SetEndCause(26, elLocal, "Failed to start encryption");
        return false;
    }
    CVoipSignalingTypes::IECryptoKeyV1 key;
    if (Services().m_pKernel == nullptr || !Services().m_pKernel->GetServerSessionKey(key) ||
        !m_pCipher->ImportPeerKey(key)) {
        SetEndCause(26, elLocal, "Failed to set the session key");
        return false;
    }
    return true;
}

// ----------------------------------------------------------------- starting

bool CCall::StartOutboundPstn(const std::string& number, int32_t startValue, bool /*flag*/, const std::string& callerId,
                              int32_t& callId, ICallConference* conference, int32_t wan, bool destinationIsContact) {
    Lock lock;
    m_iWan = wan;
    m_bDestinationIsContact = destinationIsContact;
    m_csCallerId = callerId;
    m_pConferenceToJoin = conference;
    m_iOtherPartyType = 2;
    if (!InitVoiceEngine()) {
        SetEndCause(21, elLocal, "Unable to init");
        return false;
    }
    m_iCallType = PSTNOut;
    m_csNumber = number;
    m_iStartValue = startValue;
    if (!InitCipherWithServerKey()) return false;
    if (Services().m_pKernel == nullptr || !Services().m_pKernel->IsLoggedOn()) {
        SetEndCause(22, elLocal, std::string());
        return false;
    }
    Dispatch(evtLocalStart, nullptr, nullptr, 0, 0, nullptr);
    callId = GetCallId();
    return callId != -1;
}

bool CCall::StartOutboundP2P(const std::string& user, int32_t startValue, bool useProxy, int32_t& callId,
                             const std::string& callerId, ICallConference* conference, int32_t otherPartyType,
                             bool destinationIsContact) {
    Lock lock;
    m_bDestinationIsContact = destinationIsContact;
    m_csCallerId = callerId;
    m_pConferenceToJoin = conference;
    m_iOtherPartyType = otherPartyType;
    if (!InitVoiceEngine()) {
        SetEndCause(21, elLocal, "Unable to init");
        return false;
    }
    m_bUseP2PProxy = useProxy;
    m_iCallType = P2POut;
    m_csName = user;
    m_iStartValue = startValue;
    if (otherPartyType != 3) {
        if (!NewCipher()) {
            SetEndCause(26, elLocal, "Failed to start encryption");
            return false;
        }
        if (!m_pCipher->GetPublicKeyBlob(m_KeyBlob)) {
            SetEndCause(26, elLocal, "Failed to get public encryption key");
            return false;
        }
    }
    if (Services().m_pKernel == nullptr || !Services().m_pKernel->IsLoggedOn()) {
        SetEndCause(22, elLocal, std::string());
        return false;
    }
    Dispatch(evtLocalStart, nullptr, nullptr, 0, 0, nullptr);
    callId = GetCallId();
    return callId != -1;
}

bool CCall::StartOutboundP2P(std::string user, int32_t startValue, bool useProxy, int32_t& callId, std::string callerId,
                             ICallConference* conference, int32_t otherPartyType, bool destinationIsContact,
                             int32_t language) {
    {
        Lock lock;
        m_iLanguage = language;
    }
    return StartOutboundP2P(static_cast<const std::string&>(user), startValue, useProxy, callId,
                            static_cast<const std::string&>(callerId), conference, otherPartyType,
                            destinationIsContact);
}

void CCall::TakePeerVersion(const Msg& message) {
    if (!message.ProcessVersionV1Present || message.ProcessVersionV1.Process != 1) return;
    m_bPeerVersionKnown = true;
    m_auiPeerVersion = {message.ProcessVersionV1.Major, message.ProcessVersionV1.Minor, message.ProcessVersionV1.Build};
}

void CCall::RefuseInboundP2P(int32_t cause, const std::string& text) {
    SetEndCause(cause, elLocal, text);
    const int32_t refusal = cause;
    SendCallSetupAnswer(nullptr, &refusal);
    AppendToHistory();
}

bool CCall::StartInboundP2P(const Msg& setup, int32_t& callId, int32_t refusal, bool hidden, bool sarRequired) {
    Lock lock;
    m_iCallType = P2PIn;
    m_iRefusal = refusal;
    m_bHidden = hidden;
    m_iOtherPartyType = setup.SourceV3Present ? static_cast<int32_t>(setup.SourceV3.Number) : 1;
    TakePeerVersion(setup);
    if (setup.SourceV3Present) {
        m_bNameHidden = setup.SourceV3.SecondFlag;
        m_csName = setup.SourceV3.Name;
    }
    if (setup.CallerIdV2Present && !platform::text::EqualsNoCase(setup.CallerIdV2.CallerId, CallTexts::Load(885)))
        m_csNumber = setup.CallerIdV2.CallerId;
    // The peer's client identifier and call id come with every message of the
    // setup; they are taken before any answer goes out.
    if (setup.ClientIdentifierV1Present) {
        m_PeerId = setup.ClientIdentifierV1;
        m_bPeerIdKnown = true;
    }
    if (setup.CallIdV1Present) m_iServerCallId = static_cast<int32_t>(setup.CallIdV1.CallId);
    if (sarRequired && !setup.SAREnabledV1Present) {
        if (Services().m_pEnvironment != nullptr)
            Services().m_pEnvironment->SendErrorReport(
                "Non sar request to a sar-only client",
                platform::text::Format("Inbound\r\nOther party: %s", m_csName.c_str()));
        const int32_t cause = m_iEndCause;
        SendCallSetupAnswer(nullptr, &cause);
        return false;
    }
    m_bUseP2PProxy = setup.UseP2PProxyV1Present;
    if (!setup.MediaInfoV2Present) {
        RefuseInboundP2P(25, "Missing MediaInfo");
        return false;
    }
    m_usPeerMediaValue = setup.MediaInfoV2.Value1;
    if (m_iOtherPartyType == 1 && setup.CryptoKeyV1Present) {
        if (!NewCipher()) {
            RefuseInboundP2P(26, "Failed to start encryption");
            return false;
        }
        if (!m_pCipher->CreateSessionKey(setup.CryptoKeyV1, m_KeyBlob)) {
            RefuseInboundP2P(26, "Failed to create public encryption key");
            return false;
        }
        m_bP2PEncrypted = setup.MediaInfoV2.Flags[0];
    }
    if (Services().m_pKernel == nullptr || !Services().m_pKernel->IsLoggedOn()) {
        RefuseInboundP2P(22, std::string());
        return false;
    }
    if (m_iRefusal == 0 && !InitVoiceEngine()) {
        RefuseInboundP2P(21, "Unable to init");
        return false;
    }
    Dispatch(evtRemoteStart, &setup, nullptr, 0, 0, nullptr);
    callId = GetCallId();
    return callId != -1;
}

bool CCall::StartInboundPstn(const Msg& setup, int32_t& callId, int32_t refusal) {
    Lock lock;
    m_iCallType = PSTNIn;
    m_iRefusal = refusal;
    m_iOtherPartyType = 2;
    if (m_iRefusal == 0 && !InitVoiceEngine()) {
        SetEndCause(21, elLocal, "Unable to init");
        return false;
    }
    TakePeerVersion(setup);
    if (setup.SourceV3Present) {
        const std::string& text = setup.SourceV3.Name;
        if (setup.SourceV3.SecondFlag)
            m_csNumber = CallTexts::Load(456);
        else if (text.empty())
            m_csNumber = CallTexts::Load(648);
        else
            m_csNumber = text[0] != '+' && AllDigits(text) ? "+" + text : text;
    } else {
        m_csNumber = CallTexts::Load(648);
    }
    if (!setup.MediaInfoV2Present) {
        SetEndCause(25, elLocal, "Missing MediaInfo");
        return false;
    }
    if (setup.CallIdV1Present) m_iServerCallId = static_cast<int32_t>(setup.CallIdV1.CallId);
    m_usPeerMediaValue = setup.MediaInfoV2.Value1;
    if (Services().m_pKernel == nullptr || !Services().m_pKernel->IsLoggedOn()) {
        SetEndCause(22, elLocal, std::string());
        return false;
    }
    if (!NewCipher()) {
        SetEndCause(26, elLocal, std::string());
        return false;
    }
    CVoipSignalingTypes::IECryptoKeyV1 key;
    if (!Services().m_pKernel->GetServerSessionKey(key) || !m_pCipher->ImportPeerKey(key)) {
        SetEndCause(26, elLocal, std::string());
        return false;
    }
    Dispatch(evtRemoteStart, &setup, nullptr, 0, 0, nullptr);
    callId = GetCallId();
    return callId != -1;
}

// ------------------------------------------------------- received messages

void CCall::TakeAnswerValues(const Msg& m) {
    if (m.MediaInfoV2Present) m_usPeerMediaValue = m.MediaInfoV2.Value1;
    if (m.ChargeInfoV2Present) {
        m_Charge.m_ullFee = m.ChargeInfoV2.ConnectionFee;
        m_Charge.m_ullRate = m.ChargeInfoV2.MinuteRate;
        m_Charge.m_uiSecondsPerUnit = m.ChargeInfoV2.SecondsPerUnit;
        m_Charge.m_iValue = m.ChargeInfoV2.Value4;
        m_bChargeInfo = true;
    }
    if (m.AlternativeChargeInfoV2Present) {
        m_AlternativeCharge = m.AlternativeChargeInfoV2;
        m_bAlternativeCharge = true;
    }
    if (m.FairUsePolicyExceededV1Present) m_bFairUseExceeded = true;
    if (m.ClientIdentifierV1Present) {
        m_PeerId = m.ClientIdentifierV1;
        m_bPeerIdKnown = true;
    }
    TakePeerVersion(m);
    if (m.SourceV3Present) {
        m_iOtherPartyType = m.SourceV3.Number;
        if (m_iOtherPartyType == 3 && m.ResultV1Present && m.ResultV1.ResultCode == 30)
            m_iSipEndCode = m.ResultV1.ReasonCode;
    }
    const bool sipParty = m.SourceV3Present && m.SourceV3.Number == 3;
    if (m.HeaderV2.PeerFlag && !sipParty && !m.ForwardInfoV1Present && !m.StartForwardInfoV1Present &&
        !m.SAREnabledV1Present && Services().m_pEnvironment != nullptr)
        Services().m_pEnvironment->SendErrorReport(
            "Non sar request to a sar-only client",
            platform::text::Format("Outbound\r\nOther party: %s", m_csName.c_str()));
}

void CCall::OnSignalingMessage(const Msg& message) {
    Lock lock;
    switch (message.HeaderV2.MessageType) {
        case 302: {
            TakeAnswerValues(message);
            const int32_t result = message.ResultV1Present ? message.ResultV1.ResultCode : 0;
            if (result == 1) {
                Dispatch(evtAccept, &message, nullptr, 0, 0, nullptr);
            } else if (result == 3 || result == 7) {
                Msg copy(message);
                copy.EndCauseV1 = {result == 3 ? 29 : 28, std::string()};
                copy.EndCauseV1Present = true;
                Dispatch(evtRemoteEnd, &copy, nullptr, 0, 0, nullptr);
            } else if (result == 31) {
                Dispatch(evtForwarded, &message, nullptr, 0, 0, nullptr);
            } else if (message.EndCauseV1Present) {
                Dispatch(evtRemoteEnd, &message, nullptr, 0, 0, nullptr);
            } else {
                Msg copy(message);
                copy.EndCauseV1 = {0, message.ResultV1.ResultText};
                copy.EndCauseV1Present = true;
                m_csEndText = message.ResultV1.ResultText;
                Dispatch(evtRemoteEnd, &copy, nullptr, 0, 0, nullptr);
            }
            return;
        }
        default:
            break;
    }
    // The other call messages, each an event of its own.
    static const std::pair<int32_t, int32_t> kEvents[] = {
        {303, evtRinging},
        {304, evtRemoteConnect},
        {305, evtRemoteEnd},
        {306, evtEndOk},
        {307, evtRemoteHold},
        {308, evtRemoteResume},
        {311, evtAdditionalSessionInfo},
    };
    for (const auto& [type, event] : kEvents)
        if (message.HeaderV2.MessageType == type) Dispatch(event, &message, nullptr, 0, 0, nullptr);
}

// ----------------------------------------------------------------- end cause

void CCall::SetEndCause(int32_t cause, int32_t location, const std::string& text) {
    m_iEndCause = cause;
    m_iEndLocation = location;
    m_csEndText = text;
    switch (cause) {
        case 5:
            NotifyWindow(msgBalanceTooLow);
            break;
        case 6:
            NotifyWindow(msgDestinationNotFree);
            break;
        case 19:
        case 20:
            m_csEndText.clear();
            NotifyWindowWithText(cause == 19 ? msgFreeTimeLimitReached : msgTestTimeLimitReached, text);
            break;
        case 29:
            NotifyWindowWithText(msgOtherPartyNotFound, m_csName);
            break;
        case 30:
            m_csEndText.clear();
            NotifyWindow(msgMaxFreeTrialCallsReached);
            break;
        default:
            break;
    }
    if (cause == 5 || cause == 6 || cause == 19 || cause == 20)
        NotifyWindow(m_bConnectedOnce ? msgNoCreditsToCompleteCall : msgNoCreditsToStartCall);
}

std::string CCall::GetEndReasonText() {
    Lock lock;
    const std::string url = Services().m_pKernel != nullptr ? Services().m_pKernel->GetWebsiteUrl() : std::string();
    return CallTexts::EndReason(m_iEndCause, m_iEndLocation, GetDirection() == 1, m_iOtherPartyType, m_iSipEndCode,
                                url);
}

std::string CCall::GetStateText() {
    Lock lock;
    return CallTexts::StateText(m_iState, m_iState == Final ? GetEndReasonText() : std::string());
}

// ------------------------------------------------------------- charge texts

std::string CCall::ComposeCharge(uint64_t fee, uint64_t rate, bool alternative) {
    const std::string feeText = fee != 0 ? FormatAmount(fee) : std::string();
    const std::string rateText =
        rate != 0 ? platform::text::Format("%s / %s", FormatAmount(rate).c_str(), CallTexts::Load(383).c_str())
                  : std::string();
    if (!rateText.empty() && !feeText.empty())
        return platform::text::Format("%s (%s %s)", rateText.c_str(), CallTexts::Load(376).c_str(), feeText.c_str());
    if (!rateText.empty()) return rateText;
    if (!feeText.empty()) {
        if (alternative) return platform::text::Format("%s %s", CallTexts::Load(376).c_str(), feeText.c_str());
        return platform::text::Format("%s %s", feeText.c_str(), CallTexts::Load(749).c_str());
    }
    return std::string();
}

bool CCall::GetChargeInfoText(std::string& text) {
    Lock lock;
    bool answer = false;
    if (m_bChargeInfo) {
        if (m_iState == Final || m_iState == LocalEnding || m_iState == RemoteAccepted || m_iState == RemoteRinging ||
            m_iState == Connected) {
            if (m_bOverruleForwarding || (m_Charge.m_ullFee == 0 && m_Charge.m_ullRate == 0))
                text = CallTexts::Load(196);
            else
                text = ComposeCharge(m_Charge.m_ullFee, m_Charge.m_ullRate, false);
            answer = true;
        }
    } else if (IsP2PType()) {
        text = CallTexts::Load(196);
        answer = true;
    }
    if (answer && m_bFairUseExceeded) text += CallTexts::Load(602);
    return answer;
}

bool CCall::GetAlternativeChargeInfoText(std::string& text) {
    Lock lock;
    if (!m_bAlternativeCharge) return false;
    const std::string composed = ComposeCharge(m_AlternativeCharge.ConnectionFee, m_AlternativeCharge.MinuteRate, true);
    if (composed.empty()) return false;
    text = platform::text::Format(CallTexts::Load(861).c_str(), m_AlternativeCharge.Provider.c_str(), composed.c_str());
    return true;
}

void CCall::ArmOneMinuteWarning() {
    if (m_bOneMinuteArmed || !m_bChargeInfo) return;
    const int64_t figure = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_iNumber2)) << 32) |
                                                static_cast<uint32_t>(m_iNumber1));
    if (figure >= 0) return;
    const int64_t credit = -figure * 10;
    if (m_Charge.m_ullRate == 0) return;
    const int64_t units = (credit - static_cast<int64_t>(m_Charge.m_ullFee)) / static_cast<int64_t>(m_Charge.m_ullRate);
    const int64_t seconds = units * static_cast<int64_t>(m_Charge.m_uiSecondsPerUnit);
    m_bOneMinuteArmed = true;
    const int64_t delay = seconds - 60;
    if (delay < 60 || delay > 14399) return;
    *Timer(tmBeepTimer) = static_cast<uint32_t>(delay * 1000);
    StartTimer(tmBeepTimer);
}

// --------------------------------------------------------- message senders

bool CCall::PrepareMessage(Msg& message, int32_t type) {
    message.HeaderV2.MessageType = type;
    message.HeaderV2Present = true;
    message.CallIdV1 = {m_bServerCallIdPresent, static_cast<uint32_t>(m_iServerCallId)};
    message.CallIdV1Present = true;
    return true;
}

bool CCall::Send(Msg& message, int32_t route) {
    ICallKernel* kernel = Services().m_pKernel;
    if (kernel == nullptr) return false;
    int32_t callId = -1;
    if (m_iOtherPartyType == 3) route = kRouteCallSetup;
    if (IsP2PType()) {
        callId = GetCallId();
        message.HeaderV2.SessionId = kernel->GetSessionNumber();
        message.HeaderV2.PeerFlag = true;
        message.HeaderV2.SequenceNumber = m_uiPeerSequence++;
        message.SourceV3 = {1, false, kernel->GetUserName(), kernel->IsPresentationRestricted(),
                            static_cast<uint16_t>(m_iOtherPartyType)};
        message.SourceV3Present = true;
    } else {
        message.HeaderV2.PeerFlag = false;
    }
    return kernel->SendSignalingMessage(message, route, callId);
}

void CCall::FillPeerMedia(TCallMediaRecord& record) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    if (std::memcmp(record.Address1.Address.data(), zero, 4) == 0 && Services().m_pKernel != nullptr) {
        const uint32_t address = Services().m_pKernel->GetLocalIpAddress();
        std::memcpy(record.Address1.Address.data(), &address, 4);
    }
    uint16_t port = 0;
    if (record.Address1.Port == 0 && Services().m_pRouter != nullptr && Services().m_pRouter->GetP2PPort(port))
        record.Address1.Port = port;
}

bool CCall::SendCallSetupMessage(TCallMediaRecord& record) {
    ICallKernel* kernel = Services().m_pKernel;
    if (kernel == nullptr) return false;
    Msg m;
    PrepareMessage(m, 301);
    m.OverruleForwardingV1Present = m_bOverruleForwarding;
    m.SessionTypeV1 = 1;
    m.SessionTypeV1Present = true;
    uint32_t major = 0, minor = 0, build = 0;
    if (kernel->GetProductVersion(major, minor, build)) {
        m.ProcessVersionV1 = {CVoipSignalingTypes::EProcess(1), major, minor, build};
        m.ProcessVersionV1Present = true;
    }
    std::array<uint8_t, 6> mac{};
    if (kernel->GetMacAddress(mac)) {
        m.MacAddressV1.Address = mac;
        m.MacAddressV1Present = true;
    }
    std::string key;
    if (kernel->GetPublicKeyText(key, kPublicKeyTextLimit) && !key.empty()) {
        m.UniqueIdV1 = "PK:" + key + ";";
        m.UniqueIdV1Present = true;
    }
    m.LanguageV1 = static_cast<CVoipCommonTypes::ELanguage>(m_iLanguage);
    m.LanguageV1Present = true;
    m.SourceV3 = {1, false, kernel->GetUserName(), kernel->IsPresentationRestricted(),
                  static_cast<uint16_t>(m_iStartValue)};
    m.SourceV3Present = true;
    m.DateTimeV1.SetFromTime(static_cast<int64_t>(std::time(nullptr)));
    m.DateTimeV1Present = true;
    if (!m_csCallerId.empty()) {
        m.CallerIdV2 = {false, m_csCallerId};
        m.CallerIdV2Present = true;
    }
    m.DestinationIsContactV1Present = m_bDestinationIsContact;
    if (m_iCallType == PSTNOut || m_iCallType == PSTNOutPlugin) {
        m.DestinationV1 = {2, m_csNumber};
        m.DestinationV1Present = true;
        m.MediaInfoV2 = record;
        m.MediaInfoV2Present = true;
        const uint32_t nat = Services().m_pRouter != nullptr ? Services().m_pRouter->GetNatInfo().m_value : 0;
        m.PSTNCallStartStatsV1 = {m_csMicrophone, m_csSpeaker, static_cast<uint16_t>(nat), 0};
        m.PSTNCallStartStatsV1Present = true;
        uint32_t value = 0;
        if (kernel->GetSwitch("gateway", value)) {
            m.GatewaySpecifierV1 = value;
            m.GatewaySpecifierV1Present = true;
        }
        if (kernel->GetSwitch("node", value)) {
            m.NodeSpecifierV1 = value;
            m.NodeSpecifierV1Present = true;
        }
        if (kernel->GetSwitch("wan", value)) {
            m.WanSpecifierV2 = {true, value};
            m.WanSpecifierV2Present = true;
        } else if (m_iWan != -1) {
            m.WanSpecifierV2 = {false, static_cast<uint32_t>(m_iWan)};
            m.WanSpecifierV2Present = true;
        }
        m.HttpsProxyAbleV1Present = true;
        return Send(m, kRouteSar);
    }
    if (m_iCallType == P2POut) {
        if (m_bUseP2PProxy) {
            m.UseP2PProxyV1 = {true, static_cast<uint16_t>(GetCallId())};
            m.UseP2PProxyV1Present = true;
        }
        m.DestinationV1 = {m_iOtherPartyType, m_csName};
        m.DestinationV1Present = true;
        m.UsernameV1 = {m_csName};
        m.UsernameV1Present = true;
        m.CryptoKeyV1 = m_KeyBlob;
        m.CryptoKeyV1Present = true;
        TCallMediaRecord media = record;
        if (m_KeyBlob.Length != 0) media.Flags[0] = true;
        FillPeerMedia(media);
        m.MediaInfoV2 = media;
        m.MediaInfoV2Present = true;
        m.SAREnabledV1Present = true;
        return Send(m, kRouteSar);
    }
    return false;
}

bool CCall::SendCallSetupAnswer(const TCallMediaRecord* record, const int32_t* endCause) {
    Msg m;
    PrepareMessage(m, 302);
    if (endCause == nullptr) {
        m.ResultV1 = {1, 0, std::string()};
    } else {
        m.ResultV1 = {30, 0, std::string()};
        m.EndCauseV1 = {*endCause, std::string()};
        m.EndCauseV1Present = true;
    }
    m.ResultV1Present = true;
    if (m_iCallType == PSTNIn) {
        if (record != nullptr) {
            m.MediaInfoV2 = *record;
            m.MediaInfoV2Present = true;
        }
        const uint32_t nat = Services().m_pRouter != nullptr ? Services().m_pRouter->GetNatInfo().m_value : 0;
        m.PSTNCallStartStatsV1 = {m_csMicrophone, m_csSpeaker, 0, static_cast<uint16_t>(nat)};
        m.PSTNCallStartStatsV1Present = true;
        uint32_t value = 0;
        if (Services().m_pKernel != nullptr && Services().m_pKernel->GetSwitch("gateway", value)) {
            m.GatewaySpecifierV1 = value;
            m.GatewaySpecifierV1Present = true;
        }
        const bool zup =
            Services().m_pRouter != nullptr && Services().m_pRouter->GetConnectionMethod() == CCallRouter::methodZup;
        m.Tag308 = zup ? CVoipSignalingTypes::IETag308{0, {}} : CVoipSignalingTypes::IETag308{2, {1, 3, 0, 0, 0}};
        m.Tag308Present = true;
        return Send(m, kRouteSar);
    }
    if (m_iCallType == P2PIn) {
        m.UsernameV1 = {m_csName};
        m.UsernameV1Present = true;
        m.ClientIdentifierV1 = m_PeerId;
        m.ClientIdentifierV1Present = true;
        TCallMediaRecord media;
        if (record != nullptr) media = *record;
        if (m_bUseP2PProxy) {
            m.UseP2PProxyV1 = {true, static_cast<uint16_t>(GetCallId())};
            m.UseP2PProxyV1Present = true;
        }
        if (m_iOtherPartyType == 1) {
            m.CryptoKeyV1 = m_KeyBlob;
            m.CryptoKeyV1Present = true;
            media.Flags[0] = true;
        } else {
            m_KeyBlob.Length = 0;
        }
        if (record != nullptr) {
            FillPeerMedia(media);
            m.MediaInfoV2 = media;
            m.MediaInfoV2Present = true;
        }
        m.SAREnabledV1Present = true;
        return Send(m, kRouteSar);
    }
    return false;
}

bool CCall::SendCallRinging() {
    Msg m;
    PrepareMessage(m, 303);
    if (m_iCallType == PSTNIn) return Send(m, kRouteSar);
    if (m_iCallType != P2PIn) return false;
    m.UsernameV1 = {m_csName};
    m.UsernameV1Present = true;
    m.ClientIdentifierV1 = m_PeerId;
    m.ClientIdentifierV1Present = true;
    return Send(m, kRouteSar);
}

bool CCall::SendCallConnect() {
    Msg m;
    PrepareMessage(m, 304);
    if (m_iCallType == PSTNIn) return Send(m, kRouteSar);
    if (m_iCallType != P2PIn) return false;
    m.UsernameV1 = {m_csName};
    m.UsernameV1Present = true;
    m.ClientIdentifierV1 = m_PeerId;
    m.ClientIdentifierV1Present = true;
    return Send(m, kRouteSar);
}

void CCall::AddEndStatistics(Msg& m) {
    if (IsPstnType()) {
        if (m_pVoiceEngine) {
            CKernelCallStatistics statistics;
            m_pVoiceEngine->GetCallStatistics(statistics);
            m.PSTNCallEndStatsV1 = {statistics.m_uiPacketsReceived, statistics.m_uiFramesLost,
                                    statistics.m_uiSilenceInsertions};
            m.PSTNCallEndStatsV1Present = true;
        }
    } else {
        m.UsernameV1 = {m_csName};
        m.UsernameV1Present = true;
        m.ClientIdentifierV1 = m_PeerId;
        m.ClientIdentifierV1Present = true;
    }
}

bool CCall::SendCallEnd(bool responseRequired, int32_t cause, const std::string* text) {
    if (!IsPstnType() && !IsP2PType()) return false;
    Msg m;
    PrepareMessage(m, 305);
    m.EndCauseV1 = {cause, text != nullptr ? *text : std::string()};
    m.EndCauseV1Present = true;
    m.ResponseRequiredV1Present = responseRequired;
    AddEndStatistics(m);
    return Send(m, kRouteSar);
}

bool CCall::SendCallEndAck() {
    if (!IsPstnType() && !IsP2PType()) return false;
    Msg m;
    PrepareMessage(m, 306);
    AddEndStatistics(m);
    return Send(m, kRouteSar);
}

bool CCall::SendCallHold() {
    if (!IsPstnType() && !IsP2PType()) return false;
    Msg m;
    PrepareMessage(m, 307);
    if (IsP2PType()) AddEndStatistics(m);
    return Send(m, kRouteSar);
}

bool CCall::SendCallResume() {
    if (!IsPstnType() && !IsP2PType()) return false;
    Msg m;
    PrepareMessage(m, 308);
    if (IsP2PType()) AddEndStatistics(m);
    return Send(m, kRouteSar);
}

bool CCall::SendDtmfMessage(const std::string& digits) {
    Msg m;
    PrepareMessage(m, 318);
    m.DtmfInfoV1 = {2, digits};
    m.DtmfInfoV1Present = true;
    return Send(m, kRouteSar);
}

bool CCall::SendForwardedCallSetup(const TCallMediaRecord& record) {
    Msg m;
    PrepareMessage(m, 309);
    m.MediaInfoV2 = record;
    m.MediaInfoV2Present = true;
    if (!m_csCallerId.empty()) {
        m.CallerIdV2 = {false, m_csCallerId};
        m.CallerIdV2Present = true;
    }
    return Send(m, kRouteSar);
}

bool CCall::SendCallReport() {
    ICallKernel* kernel = Services().m_pKernel;
    if (kernel == nullptr) return false;
    Msg m;
    m.HeaderV2.MessageType = 20;
    m.HeaderV2Present = true;
    CVoipSignalingTypes::IECallStatsV3& s = m.CallStatsV3;
    s.Value1 = static_cast<uint16_t>(m_iCallType);
    const std::string user = kernel->GetUserName();
    const std::string display = GetDisplayName();
    const bool outbound = GetDirection() == 2;
    s.Text1 = outbound ? user : display;
    s.Text2 = outbound ? display : user;
    s.Text3 = Services().m_pRouter != nullptr ? Services().m_pRouter->GetNatInfo().m_address : std::string();
    s.Text4 = kernel->GetMacAddressText();
    s.Start.SetFromTime(m_tStart);
    s.End.SetFromTime(m_tConnect);
    const int64_t ringing = static_cast<int64_t>(m_uiRingingTick) - static_cast<int64_t>(m_uiStartTick);
    const int64_t answer = static_cast<int64_t>(m_uiConnectTick) - static_cast<int64_t>(m_uiRingingTick);
    s.Value2 = m_uiRingingTick != 0 && ringing > 0 ? static_cast<uint32_t>(ringing) : 0;
    s.Value3 = m_uiConnectTick != 0 && answer > 0 ? static_cast<uint32_t>(answer) : 0;
    s.Value4 = m_uiHoldStartTick != 0 ? m_uiEndTick - m_uiHoldStartTick : 0;
    s.Value5 = static_cast<uint16_t>(m_iCodec);
    s.Value6 = static_cast<uint16_t>(m_iEndLocation);
    s.Value7 = static_cast<uint16_t>(m_iEndCause);
    s.Text5 = kernel->GetProductVersion();
    s.Text6 = m_csMicrophone;
    s.Text7 = m_csSpeaker;
    // The own side's value is the one this client put in its offer: 0.
    s.Value8 = outbound ? 0 : m_usPeerMediaValue;
    s.Value9 = outbound ? m_usPeerMediaValue : 0;
    s.Value10 = m_Statistics.m_uiPacketsReceived;
    s.Value11 = m_Statistics.m_uiFramesLost;
    s.Value12 = m_Statistics.m_uiSilenceInsertions;
    m.CallStatsV3Present = true;
    return kernel->SendSignalingMessage(m, kRouteSar, -1);
}
