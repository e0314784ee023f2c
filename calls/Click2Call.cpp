#include "calls/Click2Call.h"

#include <memory>

#include "calls/Click2CallHost.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/ProductInfo.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace {

constexpr int32_t kUsageStartClick2Call = 11;
constexpr int32_t kUsageConnClick2Call = 12;
constexpr size_t kClickPublicKeyTextLimit = 507;

bool IsProgressState(int32_t state) { return state >= CClick2Call::ASideDialing && state <= CClick2Call::BSideRinging; }

}  // namespace

CClick2Call::CClick2Call() : CP2PReference(CP2PReference::kindClick2Call) {}

CClick2Call::CClick2Call(HWND owner, uint32_t ownerMessage, calls::IClick2CallHost* host)
    : CP2PReference(CP2PReference::kindClick2Call), m_pHost(host), m_hOwnerWnd(owner), m_uiOwnerMsg(ownerMessage) {}

CClick2Call::~CClick2Call() {
    Lock lock;
    StopTimer(&m_uiTimerResponseExpected);
    StopTimer(&m_uiTimerCleanup);
    StopTimer(&m_uiTimerDuration);
    StopTimer(&m_uiTimerAutoAddContact);
}

calls::IClick2CallHost& CClick2Call::Host() {
    return m_pHost != nullptr ? *m_pHost : calls::GetClick2CallProgramHost();
}

const char* CClick2Call::GetStateName(int32_t state) {
    static const char* const names[] = {"Null",         "Ended",        "Connecting",
                                        "ASideDialing", "ASideRinging", "ASideConnected",
                                        "BSideDialing", "BSideRinging", "Connected"};
    return state >= 0 && state <= Connected ? names[state] : "Unknown";
}

const char* CClick2Call::GetEventName(int32_t event) {
    switch (event) {
        case evtStart:
            return "evtStart";
        case evtAccepted:
            return "evtAccepted";
        case evtASideRinging:
            return "evtASideRinging";
        case evtASideAnswered:
            return "evtASideAnswered";
        case evtBSideDialing:
            return "evtBSideDialing";
        case evtBSideRinging:
            return "evtBSideRinging";
        case evtBSideAnswered:
            return "evtBSideAnswered";
        case evtLocalEnd:
            return "evtLocalEnd";
        case evtLogoff:
            return "evtLogoff";
        case evtServerEnd:
            return "evtServerEnd";
        case evtCleanup:
            return "evtCleanup";
        case evtDuration:
            return "evtDuration";
        case evtResponseTimeout:
            return "evtResponseTimeout";
        default:
            return "Unknown";
    }
}

// ---- Operations ------------------------------------------------------------------------

bool CClick2Call::Start(const std::string& aNumber, const std::string& bNumber, int32_t country, bool hideCallerId,
                        int32_t* callId, bool destinationIsContact) {
    Lock lock;
    m_csANumber = aNumber;
    m_csBNumber = bNumber;
    m_eCountry = country;
    m_bHideCallerId = hideCallerId;
    m_bDestinationIsContact = destinationIsContact;
    if (!Host().IsLoggedOn()) {
        SetEndCause(22, 4, std::string());
        return false;
    }
    OnEvent(evtStart, nullptr);
    if (callId != nullptr) *callId = GetCallId();
    if (GetCallId() < 0) return false;
    Host().CountUsage(kUsageStartClick2Call);
    return true;
}

void CClick2Call::OnSignalingMessage(const Msg& message) {
    Lock lock;
    switch (message.HeaderV2.MessageType) {
        case 302:
        case 305:
            OnEvent(evtServerEnd, &message);
            break;
        case 312:
            OnEvent(evtAccepted, &message);
            break;
        case 313:
            OnEvent(evtASideRinging, &message);
            break;
        case 314:
            OnEvent(evtASideAnswered, &message);
            break;
        case 315:
            OnEvent(evtBSideDialing, &message);
            break;
        case 316:
            OnEvent(evtBSideRinging, &message);
            break;
        case 317:
            OnEvent(evtBSideAnswered, &message);
            break;
        default:
            break;
    }
}

void CClick2Call::LocalEnd(const std::string& /*text*/, int32_t cause) {
    Lock lock;
    m_iLocalEndCause = cause;
    OnEvent(evtLocalEnd, nullptr);
}

void CClick2Call::EndOnLogoff() {
    Lock lock;
    OnEvent(evtLogoff, nullptr);
}

void CClick2Call::StartAutoAddContactTimer(uint32_t periodMs) {
    Lock lock;
    if (!Host().IsAutoPhonebookEnabled()) return;
    if (IsTimerActive(&m_uiTimerAutoAddContact)) {
        ResumeTimer(&m_uiTimerAutoAddContact);
        return;
    }
    m_uiTimerAutoAddContact = periodMs;
    StartTimer(&m_uiTimerAutoAddContact, false);
}

bool CClick2Call::IsActive() {
    Lock lock;
    return m_eState >= Connecting && m_eState <= Connected;
}

void CClick2Call::GetNumberAndName(std::string& aNumber, std::string& bNumber) {
    Lock lock;
    aNumber = m_csANumber;
    bNumber = m_csBNumber;
}

int32_t CClick2Call::GetEndCause() {
    Lock lock;
    return m_iEndCause;
}

int32_t CClick2Call::GetEndLocation() {
    Lock lock;
    return m_iEndLocation;
}

int64_t CClick2Call::GetStartTime() {
    Lock lock;
    return m_tStartTime;
}

CClick2Call::EClick2CallState CClick2Call::GetState() {
    Lock lock;
    return m_eState;
}

void CClick2Call::OnTimer(void* timer) {
    Lock lock;
    if (timer == &m_uiTimerResponseExpected) {
        OnEvent(evtResponseTimeout, nullptr);
    } else if (timer == &m_uiTimerCleanup) {
        OnEvent(evtCleanup, nullptr);
    } else if (timer == &m_uiTimerDuration) {
        OnEvent(evtDuration, nullptr);
    } else if (timer == &m_uiTimerAutoAddContact) {
        Notify(c2cAutoAddContact);
    }
}

const char* CClick2Call::GetTimerName(void* timer) {
    if (timer == &m_uiTimerResponseExpected) return "ResponseExpected";
    if (timer == &m_uiTimerCleanup) return "Cleanup";
    if (timer == &m_uiTimerDuration) return "Duration";
    if (timer == &m_uiTimerAutoAddContact) return "AutoAddContact";
    return "Unknown";
}

// ---- State machine -------------------------------------------------------------------------

void CClick2Call::OnEvent(EClick2CallEvent event, const Msg* message) {
    const EClick2CallState state = m_eState;
    // Ending events first: they apply to whole ranges of states.
    if (event == evtLocalEnd && state != Ended) {
        DoLocalEnd(m_iLocalEndCause);
        return;
    }
    if (event == evtLogoff && state != Ended) {
        if (state == Connected) {
            SetEndCause(22, 4, std::string());
            SetState(Ended);
        } else {
            DoLocalEnd(22);
        }
        return;
    }
    if (event == evtServerEnd && message != nullptr) {
        if (state == Connecting) {
            DoServerEnd(message, 2);
        } else if (IsProgressState(state)) {
            DoServerEnd(message, message->EndLocationV1Present ? static_cast<int32_t>(message->EndLocationV1) : 0);
        } else if (state == Connected) {
            if (message->EndCauseV1Present) {
                SetEndCause(message->EndCauseV1.Cause,
                            message->EndLocationV1Present ? static_cast<int32_t>(message->EndLocationV1) : 0,
                            message->EndCauseV1.Text);
            }
            SetState(Ended);
        }
        return;
    }
    switch (state) {
        case Null:
            if (event == evtStart) {
                m_tStartTime = platform::WallClockSeconds();
                int32_t id = -1;
                if (!Host().AllocateCallId(this, id)) return;  // Start reports it; nothing else happens
                SetCallId(id);
                SendSetup();
                SetState(Connecting);
                Notify(c2cAddToUI);
                Notify(c2cConnecting);
                StartTimer(&m_uiTimerResponseExpected, false);
            }
            break;
        case Ended:
            if (event == evtCleanup) {
                SetState(Null);
                Notify(c2cCleanup);
            }
            break;
        case Connecting:
            if (event == evtAccepted && message != nullptr) {
                if (message->ClickToCallChargeInfoV1Present) {
                    m_bChargeInfoPresent = true;
                    m_ChargeInfo = message->ClickToCallChargeInfoV1;
                }
                if (message->FairUsePolicyExceededV1Present) m_bFairUseExceeded = true;
                SetState(ASideDialing);
            } else if (event == evtResponseTimeout) {
                SetEndCause(4, 4, std::string());
                SetState(Ended);
                StopTimer(&m_uiTimerResponseExpected);
            }
            break;
        case ASideDialing:
        case ASideRinging:
            if (event == evtASideRinging && state == ASideDialing) {
                SetState(ASideRinging);
            } else if (event == evtASideAnswered) {
                SetState(ASideConnected);
                NotifyWithText(c2cASideConnected, m_csANumber);
            }
            break;
        case ASideConnected:
            if (event == evtBSideDialing) SetState(BSideDialing);
            break;
        case BSideDialing:
        case BSideRinging:
            if (event == evtBSideRinging && state == BSideDialing) {
                SetState(BSideRinging);
            } else if (event == evtBSideAnswered) {
                m_tConnectTime = platform::WallClockSeconds();
                SetState(Connected);
            }
            break;
        case Connected:
            if (event == evtDuration) {
                Notify(c2cUpdate);
                if (!Host().IsLoggedOn()) {
                    SetEndCause(22, 4, std::string());
                    SetState(Ended);
                }
            }
            break;
    }
}

void CClick2Call::DoLocalEnd(int32_t cause) {
    SetEndCause(cause, 4, std::string());
    SendEnd(cause);
    SetState(Ended);
}

void CClick2Call::DoServerEnd(const Msg* message, int32_t location) {
    if (message->EndCauseV1Present) {
        SetEndCause(message->EndCauseV1.Cause, location, message->EndCauseV1.Text);
    } else {
        SetEndCause(24, 2, std::string());
    }
    SetState(Ended);
    Notify(c2cFailed);
}

void CClick2Call::SetState(EClick2CallState state) {
    if (state == m_eState) return;
    if (m_eState == Connected) PauseTimer(&m_uiTimerAutoAddContact);
    switch (state) {
        case Ended:
            m_tEndTime = platform::WallClockSeconds();
            m_uiEndTick = platform::GetTickCount();
            m_uiDuration = m_uiConnectTick != 0 ? (m_uiEndTick - m_uiConnectTick) / 1000 : 0;
            StopTimer(&m_uiTimerDuration);
            StopTimer(&m_uiTimerResponseExpected);
            StartTimer(&m_uiTimerCleanup, false);
            if (!m_bHistoryNotified) {
                m_bHistoryNotified = true;
                Notify(c2cAppendToHistory);
            }
            Notify(c2cEnded);
            break;
        case ASideDialing:
            StopTimer(&m_uiTimerResponseExpected);
            break;
        case Connected:
            if (m_uiConnectTick == 0) m_uiConnectTick = platform::GetTickCount();
            Notify(c2cConnected);
            Host().CountUsage(kUsageConnClick2Call);
            StartTimer(&m_uiTimerDuration, true);
            break;
        default:
            break;
    }
    m_eState = state;
    Notify(c2cUpdate);
}

uint32_t CClick2Call::CurrentSeconds() {
    if (m_uiDuration != 0) return m_uiDuration;
    if (m_eState == Connected && m_uiConnectTick != 0) return (platform::GetTickCount() - m_uiConnectTick) / 1000;
    return 0;
}

void CClick2Call::SetEndCause(int32_t cause, int32_t location, const std::string& text) {
    m_iEndCause = cause;
    m_iEndLocation = location;
    m_csEndCauseText = text;
    switch (cause) {
        case 5:
            Notify(c2cBalanceTooLow);
            break;
        case 6:
            Notify(c2cDestinationNotFree);
            break;
        case 19:
            m_csEndCauseText.clear();
            NotifyWithText(c2cFreeTimeLimitReached, text);
            break;
        case 20:
            m_csEndCauseText.clear();
            NotifyWithText(c2cTestTimeLimitReached, text);
            break;
        case 29:
            NotifyWithText(c2cOtherPartyNotFound, m_csBNumber);
            break;
        case 30:
            m_csEndCauseText.clear();
            Notify(c2cMaxFreeTrialCallsReached);
            break;
        default:
            break;
    }
    // A call that was connected has run for some time even before its
    // duration is stored on ending.
    if (cause == 5 || cause == 6 || cause == 19 || cause == 20)
        Notify(CurrentSeconds() == 0 ? c2cNoCreditsToStartCall : c2cNoCreditsToCompleteCall);
}

// ---- Messages and notifications ---------------------------------------------------------------

bool CClick2Call::SendSetup() {
    calls::IClick2CallHost& host = Host();
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = 301;
    m.CallIdV1Present = true;
    m.CallIdV1 = {true, static_cast<uint32_t>(GetCallId())};
    m.SessionTypeV1Present = true;
    m.SessionTypeV1 = 4;
    int32_t major = 0, minor = 0, build = 0;
    if (host.GetProductVersion(major, minor, build)) {
        m.ProcessVersionV1Present = true;
        m.ProcessVersionV1 = {Msg::procClient, static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
                              static_cast<uint32_t>(build)};
    }
    std::array<uint8_t, 6> mac{};
    if (host.GetMacAddress(mac)) {
        m.MacAddressV1Present = true;
        m.MacAddressV1.Address = mac;
    }
    std::string key;
    if (host.GetPublicKeyText(key, kClickPublicKeyTextLimit) && !key.empty()) {
        m.UniqueIdV1Present = true;
        m.UniqueIdV1 = "PK:" + key + ";";
    }
    m.SourceV3Present = true;
    m.SourceV3.Kind = 2;
    m.SourceV3.FirstFlag = false;
    m.SourceV3.Name = m_csANumber;
    m.SourceV3.SecondFlag = host.IsPresentationRestricted();
    m.SourceV3.Number = static_cast<uint16_t>(m_eCountry);
    m.DestinationV1Present = true;
    m.DestinationV1.Kind = 2;
    m.DestinationV1.Number = m_csBNumber;
    m.DateTimeV1Present = true;
    m.DateTimeV1.SetFromTime(platform::WallClockSeconds());
    m.ProductInfoV1Present = true;
    m.ProductInfoV1.LabelId = static_cast<uint16_t>(GetLabelId());
    m.ProductInfoV1.BrandId = static_cast<uint16_t>(GetBrandId());
    m.MediaInfoV2Present = true;
    m.ClickToCallTypeV1Present = true;
    m.ClickToCallTypeV1 = 2;
    m.DestinationIsContactV1Present = m_bDestinationIsContact;
    return host.SendToServer(m);
}

bool CClick2Call::SendEnd(int32_t cause) {
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = 305;
    m.CallIdV1Present = true;
    m.CallIdV1 = {true, static_cast<uint32_t>(GetCallId())};
    m.EndCauseV1Present = true;
    m.EndCauseV1 = {cause, std::string()};
    return Host().SendToServer(m);
}

void CClick2Call::Notify(EClick2CallNotification code) {
    if (!platform::win::IsWindow(m_hOwnerWnd)) return;
    platform::win::SendNotifyMessage(m_hOwnerWnd, m_uiOwnerMsg, static_cast<platform::win::WPARAM>(code),
                                     static_cast<platform::win::LPARAM>(GetCallId()));
}

void CClick2Call::NotifyWithText(EClick2CallNotification code, const std::string& text) {
    if (!platform::win::IsWindow(m_hOwnerWnd)) return;
    platform::win::SendNotifyMessage(m_hOwnerWnd, m_uiOwnerMsg, static_cast<platform::win::WPARAM>(code),
                                     platform::win::MakePayload(std::make_unique<std::string>(text)));
}
