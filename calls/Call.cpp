// The call object: construction, state changes with their entry and exit
// actions, timers, notifications, commands, queries and the history append.
#include "calls/Call.h"

#include <mutex>
#include <utility>

#include "calls/CallHistoryFile.h"
#include "calls/CallHistoryRecord.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/timers/TimerService.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/time/Clock.h"
#include "protocol/crypto/SignalingEncryption.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
namespace win = platform::win;

namespace {

// Guards g_services alone. Both accessors copy the whole set while holding it, so no caller sees a
// half-replaced set.
std::mutex g_servicesLock;
CCallServices g_services;

// The default periods of the timers, by ECallTimer.
constexpr uint32_t kDefaultPeriods[kCallTimerCount] = {8000, 0,     30000, 0,      500, 5000,  120000,
                                                       4000, 40000, 0,     120000, 0,   20000, 3000};

// Indexed by timer number, like kDefaultPeriods above. A timer added in the middle must be
// inserted at the same position in both tables, or names and periods slip by one.
const char* const kTimerNames[kCallTimerCount] = {
    "CleanupCall",    "AutoAddContact", "ResponseExpected",     "DataTimeout",    "Duration",
    "Ticker",         "NoAnswer",       "P2PConnectionTimeout", "DialingTimeout", "VoiceMail",
    "VoiceMailLimit", "BeepTimer",      "HangingCall",          "TestTimer"};

// Indexed by state number. The position matters beyond the text: IsActive compares states by
// range, so a new state needs a place that suits both.
const char* const kStateNames[kCallStateCount] = {
    "Null",      "Final",         "LocalStarting",     "RemoteStarting", "LocalEnding",
    "LocalHeld", "LocalAccepted", "RemoteAccepted",    "LocalRinging",   "RemoteRinging",
    "Connected", "RemoteHeld",    "LocalAndRemoteHeld"};

}  // namespace

// Installs a new set and hands back the one it replaces, so a caller can put the old set back
// later. Calls that already exist are not affected, because each took its own copy when it was
// constructed.
CCallServices CCallServices::Set(const CCallServices& services) {
    std::lock_guard<std::mutex> lock(g_servicesLock);
    return std::exchange(g_services, services);
}

CCallServices CCallServices::Get() {
    std::lock_guard<std::mutex> lock(g_servicesLock);
    return g_services;
}

const char* GetCallStateName(int32_t state) {
    return state >= 0 && state < kCallStateCount ? kStateNames[state] : "unknown";
}

const char* GetCallTimerName(int32_t timer) {
    return timer >= 0 && timer < kCallTimerCount ? kTimerNames[timer] : "Unknown";
}

// Event numbers 0 to 29 index the table directly, for example 3 gives evtLocalEnd and 29 gives
// evtDialingTimeout. The remaining named events are matched one by one in the switch, and anything
// else is "unknown".
const char* GetCallEventName(int32_t event) {
    static const char* const kNames[] = {"evtLocalStart",
                                         "evtRemoteStart",
                                         "evtRinging",
                                         "evtLocalEnd",
                                         "evtRemoteEnd",
                                         "evtCleanup",
                                         "evtAccept",
                                         "evtEndOk",
                                         "evtLocalData",
                                         "evtRemoteData",
                                         "evtDataTimeout",
                                         "evtServerTimeout",
                                         "evtLocalConnect",
                                         "evtRemoteConnect",
                                         "evtDuration",
                                         "evtResponseTimeout",
                                         "evtStartSilenceTicker",
                                         "evtPublicAddressOk",
                                         "evtPublicAddressFail",
                                         "evtPublicAddressTimeout",
                                         "evtTestMessage",
                                         "evtLocalHold",
                                         "evtRemoteHold",
                                         "evtLocalResume",
                                         "evtRemoteResume",
                                         "evtNoAnswer",
                                         "evtForwarded",
                                         "evtAdditionalSessionInfo",
                                         "evtP2PConnectionTimeout",
                                         "evtDialingTimeout"};
    // The bound comes from the table's own size, so appending a name widens the range without
    // another edit. A negative event fails the first test and never reaches the index.
    if (event >= 0 && event < static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]))) return kNames[event];
    switch (event) {
        case evtPlayComplete:
            return "evtPlayComplete";
        case evtPlayCanceled:
            return "evtPlayCanceled";
        case evtDtmf:
            return "evtDtmf";
        case evtVoiceEngineStopped:
            return "evtVoiceEngineStopped";
        default:
            return "unknown";
    }
}

// ---------------------------------------------------------------- lifetime

void CCall::Construct() {
    // A snapshot for the call's whole life. It is taken before the framework lock, so the services
    // lock is not held together with it here.
    m_Services = CCallServices::Get();
    // Each call has its own periods because several are rewritten while it runs. The address of an
    // array element also serves as the timer's identity towards the timer service, so the array
    // must not move while timers are set.
    for (int32_t i = 0; i < kCallTimerCount; ++i) m_auiTimers[static_cast<size_t>(i)] = kDefaultPeriods[i];
    Lock lock;
    // The wall-clock time is kept for showing and storing, the tick count for measuring intervals,
    // which a change of the system clock would distort.
    m_tStart = static_cast<int64_t>(std::time(nullptr));
    m_uiStartTick = platform::GetTickCount();
}

CCall::CCall() : CP2PReference(CP2PReference::kindCall) { Construct(); }

CCall::CCall(HWND owner, uint32_t ownerMessage, int32_t flag, const std::string& speaker, const std::string& microphone,
             bool mixerControl, int32_t number1, int32_t number2)
    : CP2PReference(CP2PReference::kindCall),
      m_hOwner(owner),
      m_uiOwnerMessage(ownerMessage),
      m_bMixerControl(mixerControl),
      m_iFlag(flag),
      m_iNumber1(number1),
      m_iNumber2(number2) {
    Construct();
    // Construct has released its own lock by now. The strings are guarded members, so they are set
    // here under the lock and not in the initializer list.
    Lock lock;
    m_csSpeaker = speaker;
    m_csMicrophone = microphone;
}

CCall::~CCall() {
    Lock lock;
    // A call should have reached Null through its state machine before it is destroyed. Any other
    // state is reported by name when an environment service exists, and destruction goes on
    // regardless.
    if (m_iState != Null) {
        if (Services().m_pEnvironment != nullptr)
            Services().m_pEnvironment->SendErrorReport(
                "Call not in state NULL yet", platform::text::Format("State = %s", GetCallStateName(m_iState)));
        // Set directly and not through SetState, so no exit or entry action, such as a sound or a
        // window message, runs on an object that is going away.
        m_iState = Null;
    }
    // Whatever state the call is in, none of its timers may fire into the
    // freed object.
    KillAllTimers();
    // Zero means that no RTP session is held. A live one is cancelled before the engine, the
    // players and the cipher are released.
    if (m_hRtpSession != 0 && Services().m_pRtp != nullptr) Services().m_pRtp->Cancel(m_hRtpSession);
    m_hRtpSession = 0;
    m_pVoiceEngine.reset();
    for (auto& player : m_apSoundPlayers) player.reset();
    m_pCipher.reset();
}

// Uses the timer service from the call's own services when there is one, else the process-wide
// instance. Every timer operation of the call goes through here, so a timer is set and killed in
// the same service.
Tav::CTimerService& CCall::TimerService() const {
    return m_Services.m_pTimers != nullptr ? *m_Services.m_pTimers : Tav::CTimerService::GetInstance();
}

// Works by owner, so it needs no list of running timers. StartTimer registers each timer with this
// call as its owner, which is what makes this find them.
void CCall::KillAllTimers() { TimerService().KillOwnerTimers(this); }

// The period is read from the timer's slot at this moment. To start a timer with another period,
// write the slot first; writing it afterwards does not change the period passed here.
void CCall::StartTimer(int32_t timer, bool repeat) {
    TimerService().SetTimer(this, Timer(timer), *Timer(timer), repeat);
}

void CCall::StopTimer(int32_t timer) { TimerService().KillTimer(Timer(timer)); }

void CCall::RestartTimer(int32_t timer) {
    // Only a running timer starts its period again.
    uint32_t* reference = Timer(timer);
    if (TimerService().IsTimerSet(reference)) TimerService().RestartTimer(reference);
}

// The range is checked before Timer() is called, because Timer() indexes the array unchecked and a
// negative number would turn into a huge index.
bool CCall::IsTimerRunning(int32_t timer) {
    Lock lock;
    if (timer < 0 || timer >= kCallTimerCount) return false;
    return TimerService().IsTimerSet(Timer(timer));
}

// Gives the configured period in milliseconds, not the time left. Zero is returned for an unknown
// timer, but also for a timer whose slot holds zero, as the data timeout's does at first.
uint32_t CCall::GetTimerPeriod(int32_t timer) {
    Lock lock;
    return timer >= 0 && timer < kCallTimerCount ? *Timer(timer) : 0;
}

const char* CCall::GetTimerName(void* timer) {
    // Only addresses are compared and no period is read, so this needs no lock.
    for (int32_t i = 0; i < kCallTimerCount; ++i)
        if (timer == &m_auiTimers[static_cast<size_t>(i)]) return kTimerNames[i];
    return "Unknown";
}

// Finds out which timer fired from the address of its slot and mostly turns it into an event for
// the state machine, which decides by the current state. PostEvent takes the framework lock again
// while it is held here, so that lock has to be re-entrant.
void CCall::OnTimer(void* timer) {
    Lock lock;
    int32_t which = -1;
    for (int32_t i = 0; i < kCallTimerCount; ++i)
        if (timer == &m_auiTimers[static_cast<size_t>(i)]) which = i;
    switch (which) {
        case tmCleanupCall:
            PostEvent(evtCleanup);
            break;
        case tmAutoAddContact:
            // Once stopped, the timer no longer counts as set, so a later StartAutoAddContactTimer
            // begins a fresh period instead of resuming this one.
            StopTimer(tmAutoAddContact);
            NotifyWindow(msgOptAddContact);
            break;
        case tmResponseExpected:
            PostEvent(evtResponseTimeout);
            break;
        case tmDataTimeout:
            // With the flag set the expiry is dropped here, and the state machine never hears of
            // it.
            if (!m_bDataTimeoutDisabled) PostEvent(evtDataTimeout);
            break;
        case tmDuration: {
            // The duration timer repeats every 500 ms by default while the call is connected.
            // Tracing is suspended for this event, which would otherwise fill the trace twice a
            // second.
            Tav::Ng::LogTrace::CTraceSuspendScope suspend;
            PostEvent(evtDuration);
            break;
        }
        case tmTicker:
            PostEvent(evtStartSilenceTicker);
            break;
        case tmNoAnswer:
            PostEvent(evtNoAnswer);
            break;
        case tmP2PConnectionTimeout:
            PostEvent(evtP2PConnectionTimeout);
            break;
        case tmDialingTimeout:
            PostEvent(evtDialingTimeout);
            break;
        case tmBeepTimer:
            // The warning beep bypasses the state machine: the sound and the window message go out
            // directly, whatever state the call is in.
            PlayLocalSound(kSlotProgress, waveBeep);
            NotifyWindow(msgOneMinuteLeft);
            break;
        // The voice mail, hanging call and test timers have no action here, and an address that
        // matches no slot leaves -1 and ends here too.
        default:
            break;
    }
}

// ------------------------------------------------------------ notifications

bool CCall::NotifyWindow(int32_t code) {
    // A call without an owner, such as a history copy, or one whose window is gone, reports false
    // and sends nothing. The message carries the call id and not a pointer, so the receiver has to
    // look the call up.
    if (m_hOwner == nullptr || !win::IsWindow(m_hOwner)) return false;
    return win::SendNotifyMessage(m_hOwner, m_uiOwnerMessage, static_cast<win::WPARAM>(code),
                                  static_cast<win::LPARAM>(GetCallId())) != 0;
}

bool CCall::NotifyWindowWithText(int32_t code, const std::string& text) {
    // Checked before the text is copied, so nothing is allocated for a window that cannot receive
    // it. This message carries the text in place of the call id.
    if (m_hOwner == nullptr || !win::IsWindow(m_hOwner)) return false;
    // The layer frees the copy when the message is not delivered.
    return win::SendNotifyMessage(m_hOwner, m_uiOwnerMessage, static_cast<win::WPARAM>(code),
                                  win::MakePayload(std::make_unique<std::string>(text))) != 0;
}

bool CCall::NotifyWindowWithCopy(int32_t code, std::unique_ptr<CCall> copy) {
    // The copy still belongs to the parameter here, so returning early destroys it. Further down
    // its ownership moves into the message payload.
    if (m_hOwner == nullptr || !win::IsWindow(m_hOwner)) return false;
    return win::SendNotifyMessage(m_hOwner, m_uiOwnerMessage, static_cast<win::WPARAM>(code),
                                  win::MakePayload(std::move(copy))) != 0;
}

void CCall::NotifyAddToUILocked() {
    // The window is told at most once per call. A hidden call returns before the flag is set, so
    // it can still be added after SetHidden(false).
    if (m_bAddedToUI || m_bHidden) return;
    m_bAddedToUI = true;
    NotifyWindow(msgAddCallToUI);
}

void CCall::NotifyAddToUI() {
    Lock lock;
    NotifyAddToUILocked();
}

// ------------------------------------------------------------- state change

bool CCall::IsPstnType() const {
    // Together with IsP2PType this chooses the state machine in Dispatch. A new call type that
    // neither function names would have its events dropped without a sign.
    return m_iCallType == PSTNIn || m_iCallType == PSTNOut || m_iCallType == PSTNOutPlugin;
}

bool CCall::IsP2PType() const { return m_iCallType == P2PIn || m_iCallType == P2POut; }

void CCall::SetState(int32_t state) {
    // Setting the current state again does nothing, so timers are not restarted and the window is
    // not notified twice.
    if (state == m_iState) return;
    const int32_t old = m_iState;
    // The new state is stored before either action runs, so whatever the actions call already sees
    // it. Going from Connected to Final, ExitState(Connected) runs while m_iState is Final, and
    // EnterFinal follows.
    m_iState = state;
    ExitState(old);
    EnterState(state);
}

void CCall::ExitState(int32_t state) {
    switch (state) {
        // RemoteAccepted starts this timer on entry, so the dialing timeout covers that state
        // alone.
        case RemoteAccepted:
            StopTimer(tmDialingTimeout);
            break;
        case LocalRinging:
            m_uiRingingEndTick = platform::GetTickCount();
            NotifyWindow(msgStopRing);
            break;
        case RemoteRinging:
            m_uiRingingEndTick = platform::GetTickCount();
            break;
        case Connected:
            // Paused, not stopped, so the time already run is kept. StartAutoAddContactTimer
            // resumes it, for instance after a hold.
            TimerService().PauseTimer(Timer(tmAutoAddContact));
            break;
        default:
            break;
    }
}

void CCall::ComputeDuration() {
    m_tEnd = static_cast<int64_t>(std::time(nullptr));
    m_uiEndTick = platform::GetTickCount();
    // Whole seconds, rounded down, and 0 for a call that never connected, since its connect tick
    // is still 0. The unsigned subtraction survives a wrap of the tick counter: connected at
    // 4294967000 and ended at 2704 gives 3000 ms, so 3 seconds.
    m_uiDuration = m_uiConnectTick != 0 ? (m_uiEndTick - m_uiConnectTick) / 1000 : 0;
}

void CCall::EnterFinal() {
    const int32_t id = GetCallId();
    // The router's slot timers and route are given up first. A call with a negative id holds no
    // slot, so there is nothing to release.
    if (Services().m_pRouter != nullptr && id >= 0) {
        Services().m_pRouter->StopSlotTimers(id);
        Services().m_pRouter->ReleaseSlotRoute(id);
    }
    // Has to come before the tone decision, which tests the duration, and before the history
    // append, which stores the end time and duration.
    ComputeDuration();
    // The tone is for an outgoing call that never connected or lasted under a second. It is left
    // out while another leg of the call group still rings, and for end cause 31. Cause 2 selects
    // the busy tone, other causes the plain end tone.
    if (IsOutbound() && !(m_pCallGroup != nullptr && m_pCallGroup->IsAnyRinging()) && m_uiDuration == 0 &&
        m_iEndCause != 31)
        PlayLocalSound(kSlotEnd, m_iEndCause == 2 ? waveBusy : waveEnd);
    StopTimer(tmDuration);
    StopTimer(tmNoAnswer);
    StopTimer(tmDataTimeout);
    // Cleared first, so a call without a running engine keeps default values. The engine must be
    // asked before StopAudio, and the report is sent only after the figures are in place.
    m_Statistics = CKernelCallStatistics();
    if (m_pVoiceEngine && m_pVoiceEngine->IsInitialized()) m_pVoiceEngine->GetCallStatistics(m_Statistics);
    SendCallReport();
    StopAudio();
    // Participant -1 means the call has no place in the conference, so there is nothing to remove.
    if (m_pConference != nullptr && m_iParticipant != -1) m_pConference->RemoveEndedCall(this);
    // The delay is 8 seconds unless LocalEnd has written another. When it runs out, OnTimer posts
    // evtCleanup.
    StartTimer(tmCleanupCall);
    AppendToHistory();
    NotifyWindow(msgCallEnded);
    NotifyWindow(msgUpdateCall);
}

void CCall::EnterState(int32_t state) {
    switch (state) {
        case Null:
            // This also covers a cleanup timer started in Final, so nothing fires for a call that
            // has returned to Null.
            KillAllTimers();
            NotifyWindow(msgUpdateCall);
            break;
        case Final:
            EnterFinal();
            break;
        case LocalEnding:
            ComputeDuration();
            StopTimer(tmDuration);
            StopTimer(tmNoAnswer);
            StopTimer(tmDataTimeout);
            // Bounds the wait for the other side's answer to the ending. After 30 seconds by
            // default the machine gets evtResponseTimeout.
            StartTimer(tmResponseExpected);
            NotifyWindow(msgUpdateCall);
            break;
        case LocalHeld:
            // The data timer is not stopped here, unlike in RemoteHeld and LocalAndRemoteHeld, so
            // one started in Connected keeps running during a local hold.
            NotifyWindow(msgLocalHeld);
            NotifyWindow(msgUpdateCall);
            break;
        case LocalAccepted:
            // Incoming calls only. The slot is rewritten before the start because StartTimer reads
            // it: 5 seconds for a telephone-number call, 60 seconds for a peer call. LocalRinging
            // does the same.
            if (m_iCallType == PSTNIn || m_iCallType == P2PIn) {
                *Timer(tmDataTimeout) = m_iCallType == PSTNIn ? 5000 : 60000;
                StartTimer(tmDataTimeout);
            }
            NotifyWindow(msgUpdateCall);
            break;
        case RemoteAccepted:
            // Two limits run side by side: the dialing timeout, which ends with this state, and
            // the data timeout, which is not tied to it and is started again or stopped by later
            // states.
            StartTimer(tmDialingTimeout);
            if (m_iCallType == PSTNOut || m_iCallType == P2POut || m_iCallType == PSTNOutPlugin) {
                *Timer(tmDataTimeout) = m_iCallType == P2POut ? 60000 : 5000;
                StartTimer(tmDataTimeout);
            }
            NotifyWindow(msgUpdateCall);
            break;
        case LocalRinging:
            StopLocalSound(kSlotProgress);
            m_uiRingingTick = platform::GetTickCount();
            if (m_iCallType == PSTNIn || m_iCallType == P2PIn) {
                *Timer(tmDataTimeout) = m_iCallType == PSTNIn ? 5000 : 60000;
                StartTimer(tmDataTimeout);
            }
            NotifyWindow(msgUpdateCall);
            break;
        case RemoteRinging:
            StopLocalSound(kSlotProgress);
            m_uiRingingTick = platform::GetTickCount();
            NotifyWindow(msgStartRingback);
            if (m_iCallType == PSTNOut || m_iCallType == P2POut) {
                *Timer(tmDataTimeout) = m_iCallType == PSTNOut ? 5000 : 60000;
                StartTimer(tmDataTimeout);
            }
            StartTimer(tmNoAnswer);
            NotifyWindow(msgUpdateCall);
            break;
        case Connected:
            // Connected is entered again after a hold. The connect time, tick and statistic are
            // taken the first time only, so the duration counts from the first connect and the
            // call is counted once.
            if (!m_bConnectedOnce) {
                m_bConnectedOnce = true;
                m_tConnect = static_cast<int64_t>(std::time(nullptr));
                m_uiConnectTick = platform::GetTickCount();
                if (Services().m_pEnvironment != nullptr) {
                    if (m_iCallType == PSTNOut || m_iCallType == PSTNOutPlugin)
                        Services().m_pEnvironment->IncrementStatistic("ConnPSTN");
                    else if (m_iCallType == P2POut)
                        Services().m_pEnvironment->IncrementStatistic("ConnP2P");
                }
            }
            NotifyWindow(msgConnected);
            StopLocalSound(kSlotProgress);
            StopTimer(tmNoAnswer);
            // Repeats until Final or LocalEnding stops it, so it goes on ticking through a hold.
            StartTimer(tmDuration, true);
            *Timer(tmDataTimeout) = IsPstnType() ? 15000 : 60000;
            // Replaces the period used during set-up: telephone-number calls, plugin calls
            // included, now get 15 seconds, and peer calls keep 60.
            StartTimer(tmDataTimeout);
            ArmOneMinuteWarning();
            NotifyWindow(msgUpdateCall);
            break;
        case RemoteHeld:
            NotifyWindow(msgRemoteHeld);
            // No evtDataTimeout can come while the other side holds the call. Entering Connected
            // again starts the timer anew.
            StopTimer(tmDataTimeout);
            StopTimer(tmNoAnswer);
            NotifyWindow(msgUpdateCall);
            break;
        case LocalStarting:
        case RemoteStarting:
        case LocalAndRemoteHeld:
            StopTimer(tmDataTimeout);
            StopTimer(tmNoAnswer);
            NotifyWindow(msgUpdateCall);
            break;
        default:
            break;
    }
}

// ----------------------------------------------------------------- posting

void CCall::Dispatch(int32_t event, const Msg* message, uint8_t* data, uint32_t length, uint16_t sequence,
                     TCallMediaRecord* record) {
    // The event lives on the stack and only borrows the message, data and record. A handler that
    // needs them after this call has to copy them.
    const TCallEvent e{event, message, data, length, sequence, record};
    // A call whose type has not been set matches neither machine, and the event is ignored.
    if (IsPstnType())
        OnPstnEvent(e);
    else if (IsP2PType())
        OnP2PEvent(e);
}

// This and the variants below take the lock and run the machine on the caller's thread. When they
// return, the event has been handled, state changes included.
void CCall::PostEvent(int32_t event) {
    Lock lock;
    Dispatch(event, nullptr, nullptr, 0, 0, nullptr);
}

void CCall::PostEventWithMessage(int32_t event, const Msg& message) {
    Lock lock;
    Dispatch(event, &message, nullptr, 0, 0, nullptr);
}

void CCall::PostEventWithData(int32_t event, uint8_t* data, uint32_t length) {
    Lock lock;
    Dispatch(event, nullptr, data, length, 0, nullptr);
}

void CCall::PostEventWithData(int32_t event, uint8_t* data, uint32_t length, uint16_t sequence) {
    Lock lock;
    Dispatch(event, nullptr, data, length, sequence, nullptr);
}

void CCall::PostEventWithAddress(int32_t event, TCallMediaRecord& record) {
    Lock lock;
    Dispatch(event, nullptr, nullptr, 0, 0, &record);
}

// ---------------------------------------------------------------- commands

void CCall::Answer() { PostEvent(evtLocalConnect); }

void CCall::LocalEnd(const std::string& /*text*/, int32_t endCode, uint32_t cleanupDelayMs) {
    Lock lock;
    // The end code and the cleanup delay must be in place before the event is dispatched. The
    // machine may reach Final within that call, and EnterFinal reads the delay when it starts the
    // cleanup timer.
    m_iLocalEndCode = endCode;
    *Timer(tmCleanupCall) = cleanupDelayMs;
    Dispatch(evtLocalEnd, nullptr, nullptr, 0, 0, nullptr);
}

void CCall::Hold(bool hold, bool automatic) {
    Lock lock;
    // LocalAndRemoteHeld counts as held by this side too, so a resume works while the other side
    // is also holding.
    const bool held = m_iState == LocalHeld || m_iState == LocalAndRemoteHeld;
    if (hold) {
        // Returns before the flag is touched, so an automatic hold cannot take over one the user
        // made. After Hold(true, false), a later Hold(false, true) finds m_bHeldAutomatically
        // false and does nothing, while Hold(false, false) resumes in either case.
        if (held) return;
        m_bHeldAutomatically = automatic;
        Dispatch(evtLocalHold, nullptr, nullptr, 0, 0, nullptr);
    } else if (held && (!automatic || m_bHeldAutomatically)) {
        Dispatch(evtLocalResume, nullptr, nullptr, 0, 0, nullptr);
    }
}

void CCall::StartAutoAddContactTimer(uint32_t periodMs) {
    Lock lock;
    // Applies to telephone-number calls in both directions; peer calls and calls without a type
    // are left out.
    if (m_iCallType != PSTNOut && m_iCallType != PSTNOutPlugin && m_iCallType != PSTNIn) return;
    if (Services().m_pEnvironment == nullptr || !Services().m_pEnvironment->IsAutoPhonebookEnabled()) return;
    // A timer paused on leaving Connected still counts as set. It goes on with its remaining time,
    // and the new periodMs is ignored.
    if (TimerService().IsTimerSet(Timer(tmAutoAddContact))) {
        TimerService().ResumeTimer(Timer(tmAutoAddContact));
        return;
    }
    *Timer(tmAutoAddContact) = periodMs;
    StartTimer(tmAutoAddContact);
}

void CCall::SetName(const std::string& name) {
    Lock lock;
    m_csName = name;
}

void CCall::SetEndLocation(int32_t location) {
    Lock lock;
    m_iEndLocation = location;
}

void CCall::SetNewVoiceMail(bool on) {
    Lock lock;
    m_bNewVoiceMail = on;
}

void CCall::SetHidden(bool hidden) {
    Lock lock;
    m_bHidden = hidden;
}

void CCall::SetConferenceToJoin(ICallConference* conference) {
    Lock lock;
    m_pConferenceToJoin = conference;
}

void CCall::SetConference(ICallConference* conference, int32_t participant) {
    Lock lock;
    // A plain pointer that the call does not own. EnterFinal uses it together with the participant
    // number, so both are set in one step under the lock.
    m_pConference = conference;
    m_iParticipant = participant;
}

void CCall::SetCallGroup(ICallGroup* group) {
    Lock lock;
    // Not owned either. The group is consulted when the call ends, for the end tone and the
    // history entry, so it must outlive that or be cleared first.
    m_pCallGroup = group;
}

// ----------------------------------------------------------------- queries

int32_t CCall::GetCallId() { return CP2PReference::GetCallId(); }

int32_t CCall::GetCallType() {
    Lock lock;
    return m_iCallType;
}

// Returns 1 for incoming, 2 for outgoing and 0 while the type is not set.
int32_t CCall::GetDirection() {
    Lock lock;
    if (m_iCallType == PSTNIn || m_iCallType == P2PIn) return 1;
    if (m_iCallType == PSTNOut || m_iCallType == P2POut || m_iCallType == PSTNOutPlugin) return 2;
    return 0;
}

bool CCall::IsOutbound() { return GetDirection() == 2; }

bool CCall::IsActive() {
    Lock lock;
    // Depends on the order of the states: Null and Final come before LocalStarting, and the rest
    // follow up to LocalAndRemoteHeld. LocalEnding lies inside the range, so a call that is still
    // ending counts as active.
    return m_iState >= LocalStarting && m_iState <= LocalAndRemoteHeld;
}

bool CCall::IsConnected() {
    Lock lock;
    return m_iState == Connected;
}

bool CCall::IsTalking() {
    Lock lock;
    // A held call counts as talking, whichever side holds it. IsConnected is the narrower test,
    // for Connected alone.
    return m_iState == LocalHeld || m_iState == Connected || m_iState == RemoteHeld || m_iState == LocalAndRemoteHeld;
}

bool CCall::IsLocalHeld() {
    Lock lock;
    return m_iState == LocalHeld || m_iState == LocalAndRemoteHeld;
}

bool CCall::IsInRingingState() {
    Lock lock;
    return m_iState == LocalRinging || m_iState == RemoteRinging;
}

bool CCall::IsRinging(int32_t& direction) {
    Lock lock;
    direction = GetDirection();
    return IsInRingingState();
}

bool CCall::IsBeingSetUp(int32_t& direction) {
    Lock lock;
    // The direction is filled in even when the result is false, as in IsRinging.
    direction = GetDirection();
    switch (m_iState) {
        case LocalStarting:
        case RemoteStarting:
        case LocalAccepted:
        case RemoteAccepted:
        case LocalRinging:
        case RemoteRinging:
            return true;
        default:
            return false;
    }
}

bool CCall::IsInConference() {
    Lock lock;
    // A conference set only through SetConferenceToJoin does not count yet.
    return m_pConference != nullptr;
}

bool CCall::IsAppendedToHistory() {
    Lock lock;
    return m_bAppendedToHistory;
}

void CCall::GetNumberAndName(std::string& number, std::string& name) {
    Lock lock;
    number = m_csNumber;
    name = m_bNameHidden ? std::string() : m_csName;
}

std::string CCall::GetNumber() {
    Lock lock;
    return m_csNumber;
}

std::string CCall::GetName() {
    Lock lock;
    return m_bNameHidden ? std::string() : m_csName;
}

std::string CCall::GetDisplayName() {
    Lock lock;
    // Falls back from the name to the number and then to the call id, so the text is never empty.
    // A hidden name is passed over like a missing one.
    if (!m_csName.empty() && !m_bNameHidden) return m_csName;
    if (!m_csNumber.empty()) return m_csNumber;
    return platform::text::Format("Callid %d", GetCallId());
}

int32_t CCall::GetEndCause() {
    Lock lock;
    return m_iEndCause;
}

int32_t CCall::GetEndLocation() {
    Lock lock;
    return m_iEndLocation;
}

std::string CCall::GetDestinationText() {
    Lock lock;
    return m_csDestinationText;
}

std::string CCall::GetEndText() {
    Lock lock;
    return m_csEndText;
}

bool CCall::GetDurationText(std::string& text) {
    Lock lock;
    // Stays 0 until the call has ended with at least one full second of talk. Zero therefore also
    // means a call in progress, which is measured in the switch below.
    uint32_t seconds = m_uiDuration;
    if (seconds == 0) {
        switch (m_iState) {
            case LocalHeld:
            case Connected:
            case RemoteHeld:
            case LocalAndRemoteHeld:
                // Counts from the first connect, so time on hold is included. Connected at tick
                // 10000 and asked at 75400 gives 65 seconds.
                seconds = (platform::GetTickCount() - m_uiConnectTick) / 1000;
                break;
            default:
                // An ended call keeps its duration; the text comes the next time.
                if (m_uiConnectTick != 0 && m_uiEndTick != 0) m_uiDuration = (m_uiEndTick - m_uiConnectTick) / 1000;
                return false;
        }
    }
    return calls::FormatDurationText(seconds, text);
}

std::string CCall::GetInfoText(bool timeOnly) {
    Lock lock;
    return calls::FormatStartTimeText(m_tStart, platform::WallClockSeconds(), timeOnly);
}

int64_t CCall::GetStartTime() {
    Lock lock;
    return m_tStart;
}

int32_t CCall::GetState() {
    Lock lock;
    return m_iState;
}

int32_t CCall::GetCodec() {
    Lock lock;
    return m_iCodec;
}

int32_t CCall::GetOtherPartyType() {
    Lock lock;
    return m_iOtherPartyType;
}

int32_t CCall::GetMediaEncryptionMode() {
    Lock lock;
    return m_iMediaMode;
}

bool CCall::GetPeerVersion(uint32_t& major, uint32_t& minor, uint32_t& build) {
    Lock lock;
    // The three outputs are left untouched when the peer's version is unknown.
    if (!m_bPeerVersionKnown) return false;
    major = m_auiPeerVersion[0];
    minor = m_auiPeerVersion[1];
    build = m_auiPeerVersion[2];
    return true;
}

uint16_t CCall::GetRtpSequence() {
    Lock lock;
    return m_usRtpSequence;
}

uint32_t CCall::GetRtpTimestamp() {
    Lock lock;
    return m_uiRtpTimestamp;
}

// ----------------------------------------------------------------- history

void CCall::CopyHistoryFields(CCall& to) {
    // State, call id, owner window and media objects are left behind, so the copy stays an inert
    // call in state Null. A new field for the history has to be added both here and in
    // GetHistoryRecord.
    Lock lock;
    to.m_csNumber = m_csNumber;
    to.m_csName = m_csName;
    to.m_iCallType = m_iCallType;
    to.m_iEndCause = m_iEndCause;
    to.m_csEndText = m_csEndText;
    to.m_iSipEndCode = m_iSipEndCode;
    to.m_iEndLocation = m_iEndLocation;
    to.m_bConnectedOnce = m_bConnectedOnce;
    to.m_tStart = m_tStart;
    to.m_tConnect = m_tConnect;
    to.m_tEnd = m_tEnd;
    to.m_uiStartTick = m_uiStartTick;
    to.m_uiRingingTick = m_uiRingingTick;
    to.m_uiRingingEndTick = m_uiRingingEndTick;
    to.m_uiConnectTick = m_uiConnectTick;
    to.m_uiEndTick = m_uiEndTick;
    to.m_uiDuration = m_uiDuration;
    to.m_iOtherPartyType = m_iOtherPartyType;
    to.m_csRecordingFile = m_csRecordingFile;
    to.m_bNewVoiceMail = m_bNewVoiceMail;
    to.m_iParticipant = m_iParticipant;
    to.m_iWan = m_iWan;
}

void CCall::GetHistoryRecord(calls::CCallHistoryRecord& record) {
    Lock lock;
    record.m_csNumber = m_csNumber;
    record.m_csName = m_csName;
    record.m_eCallType = m_iCallType;
    record.m_iOtherPartyType = m_iOtherPartyType;
    record.m_iEndCause = m_iEndCause;
    record.m_iEndCauseSip = m_iSipEndCode;
    record.m_csEndCauseText = m_csEndText;
    record.m_iEndLocation = m_iEndLocation;
    record.m_tStartTime = m_tStart;
    // Zero stands for never connected, here and in the connect tick below.
    record.m_tConnectTime = m_bConnectedOnce ? m_tConnect : 0;
    record.m_tEndTime = m_tEnd;
    record.m_uiConnectTick = m_bConnectedOnce ? m_uiConnectTick : 0;
    record.m_uiEndTick = m_uiEndTick;
    record.m_uiDuration = m_uiDuration;
    record.m_csRecordingFile = m_csRecordingFile;
    record.m_bNewVoiceMail = m_bNewVoiceMail;
}

void CCall::AppendToHistory() {
    if (m_bHidden || m_bNoHistory) return;
    // A leg that never connected leaves the entry to others in its group: if 4, 5 and 6 ring and 4
    // ends first, it returns here because 5 is still running. The last to end finds the others in
    // Null or Final and goes on. A leg that did connect skips this check.
    if (m_pCallGroup != nullptr && !m_bConnectedOnce && Services().m_pKernel != nullptr) {
        for (int32_t id : m_pCallGroup->GetCallIds()) {
            if (id == GetCallId()) continue;
            CCall* leg = Services().m_pKernel->GetCall(id);
            if (leg == nullptr) continue;
            const int32_t state = leg->GetState();
            if (state != Null && state != Final) return;
        }
    }
    if (m_bAppendedToHistory) return;
    // With a call id the window can look the call up, so the id is enough. The flag is set before
    // the message, so a further append does nothing.
    if (GetCallId() != -1) {
        m_bAppendedToHistory = true;
        NotifyWindow(msgAppendToHistory);
        return;
    }
    // Without an id the window has no way to find this call, so it receives a copy of its own that
    // does not depend on this object's lifetime.
    auto copy = std::make_unique<CCall>();
    CopyHistoryFields(*copy);
    NotifyWindowWithCopy(msgAppendToHistoryV2, std::move(copy));
}

// ------------------------------------------------------------ kernel's view

void CCall::OnRemoteData(const uint8_t* data, uint32_t length, uint16_t extra) {
    // The kernel's extra value is used as the frame's sequence number.
    OnRouterMediaFrame(data, length, extra);
}

bool CCall::HasPeerData() const { return m_bPeerDataReceived; }

void CCall::SetPeerData() { m_bPeerDataReceived = true; }

// A message that could not be delivered is treated like a server that does not answer, whatever
// the detail says.
void CCall::OnDeliveryFailure(int32_t /*detail*/) { PostEvent(evtServerTimeout); }

void CCall::OnRouterMediaFrame(const uint8_t* data, uint32_t length, uint16_t sequence) {
    Lock lock;
    // The machines play the frame without changing it.
    Dispatch(evtRemoteData, nullptr, const_cast<uint8_t*>(data), length, sequence, nullptr);
}

void CCall::OnTestMessage() { PostEvent(evtTestMessage); }

void CCall::OnPublicAddressResult(int32_t result, TCallMediaRecord& record) {
    Lock lock;
    // Results 0, 3 and 10 are the ones acted on; any other value is ignored. The media record is
    // passed on only with success, so the handlers of the other two events get a null record.
    if (result == 0)
        Dispatch(evtPublicAddressOk, nullptr, nullptr, 0, 0, &record);
    else if (result == 3)
        Dispatch(evtPublicAddressFail, nullptr, nullptr, 0, 0, nullptr);
    else if (result == 10)
        Dispatch(evtPublicAddressTimeout, nullptr, nullptr, 0, 0, nullptr);
}
