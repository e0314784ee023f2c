// The kernel's operations by call id: lookups, counts over the slots, the
// forwarders to calls, call groups, click-to-calls and P2P sessions, and the
// ending and deleting of calls.
#include "kernel/session/KernelCallRegistry.h"

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "p2p/P2PReference.h"
#include "p2p/P2PSession.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr int32_t kSlots = 64;
constexpr int32_t kFirstGroupId = 65;

// Call states and types the counts look at.
constexpr int32_t kLocalHeld = 5;
constexpr int32_t kLocalEnding = 4;
constexpr int32_t kLocalRinging = 8;
constexpr int32_t kConnected = 10;
constexpr int32_t kRemoteHeld = 11;
constexpr int32_t kLocalAndRemoteHeld = 12;

bool IsActiveState(int32_t state) { return state >= 2 && state <= 12 && state != kLocalEnding; }

bool IsTalkingState(int32_t state) {
    return state == kLocalHeld || state == kConnected || state == kRemoteHeld || state == kLocalAndRemoteHeld;
}

bool IsPstnType(int32_t type) { return type == 1 || type == 2 || type == 31 || type == 5 || type == 6; }

// Calls to and from other users name the other user.
bool NamesRemoteUser(int32_t type) { return type == 3 || type == 4 || type == 7 || type == 12; }

// A peer that knows the "rejected" end cause: 2.7.238 and later.
bool KnowsRejection(uint32_t major, uint32_t minor, uint32_t build) {
    if (major != 2) return major > 2;
    if (minor != 7) return minor > 7;
    return build >= 238;
}

}  // namespace

IKernelCalls* CKernel::SetCalls(IKernelCalls* calls) {
    Lock lock;
    return std::exchange(m_pCalls, calls);
}

// ---- Lookups ---------------------------------------------------------------------------

IKernelCall* CKernel::GetCall(int32_t callId) {
    if (callId < 0 || callId >= kSlots || m_pCalls == nullptr) return nullptr;
    return m_pCalls->GetCall(callId);
}

IKernelCallGroup* CKernel::GetCallGroup(int32_t groupId) {
    if (groupId < kFirstGroupId || m_pCalls == nullptr) return nullptr;
    return m_pCalls->GetCallGroup(groupId);
}

IKernelClick2Call* CKernel::GetClick2Call(int32_t callId) {
    if (callId < 0 || callId >= kSlots || m_pCalls == nullptr) return nullptr;
    return m_pCalls->GetClick2Call(callId);
}

CP2PSession* CKernel::GetP2PSession(int32_t callId) {
    if (callId < 0 || callId >= kSlots || m_pRouter == nullptr) return nullptr;
    CP2PReference* object = m_pRouter->GetSlotObject(callId);
    if (object == nullptr || object->GetSlotKind() != CP2PReference::kindSession) return nullptr;
    return static_cast<CP2PSession*>(object);
}

// ---- Texts and values by id ---------------------------------------------------------------

std::string CKernel::GetCallStatusText(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetStateText();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetStatusText();
    if (IKernelClick2Call* c2c = GetClick2Call(id)) return c2c->GetStatusText();
    return std::string();
}

bool CKernel::GetCallDurationText(int32_t id, std::string& text) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetDurationText(text);
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetDurationText(text);
    if (IKernelClick2Call* c2c = GetClick2Call(id)) return c2c->GetDurationText(text);
    return false;
}

bool CKernel::GetCallInfoText(int32_t id, std::string& text, bool flag) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) {
        call->GetInfoText(text, flag);
        return true;
    }
    if (IKernelCallGroup* group = GetCallGroup(id)) {
        group->GetInfoText(text, flag);
        return true;
    }
    if (IKernelClick2Call* c2c = GetClick2Call(id)) {
        c2c->GetInfoText(text, flag);
        return true;
    }
    return false;
}

int64_t CKernel::GetCallStartTime(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetStartTime();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetStartTime();
    if (IKernelClick2Call* c2c = GetClick2Call(id)) return c2c->GetStartTime();
    return 0;
}

bool CKernel::GetCallChargeInfoText(int32_t id, std::string& text) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetChargeInfoText(text);
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetChargeInfoText(text);
    if (IKernelClick2Call* c2c = GetClick2Call(id)) return c2c->GetChargeInfoText(text);
    return false;
}

bool CKernel::GetCallAlternativeChargeInfoText(int32_t id, std::string& text) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr && call->GetAlternativeChargeInfoText(text);
}

bool CKernel::IsCallActive(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->IsActive();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->IsActive();
    if (IKernelClick2Call* c2c = GetClick2Call(id)) return c2c->IsActive();
    return false;
}

void CKernel::StartAutoAddContactTimer(int32_t id, uint32_t periodMs) {
    Lock lock;
    if (IKernelCall* call = GetCall(id))
        call->StartAutoAddContactTimer(periodMs);
    else if (IKernelClick2Call* c2c = GetClick2Call(id))
        c2c->StartAutoAddContactTimer(periodMs);
}

bool CKernel::GetRemoteUserName(int32_t id, std::string& name) {
    Lock lock;
    if (CP2PSession* session = GetP2PSession(id)) {
        std::string secondName;
        session->GetPeerNames(name, secondName);
        return true;
    }
    if (IKernelCall* call = GetCall(id)) {
        if (!NamesRemoteUser(call->GetCallType())) return false;
        std::string number;
        call->GetNumberAndName(number, name);
        return true;
    }
    if (IKernelCallGroup* group = GetCallGroup(id)) {
        name = group->GetNumber();
        return true;
    }
    return false;
}

// ---- Ending and deleting ---------------------------------------------------------------------

void CKernel::EndCall(int32_t id, const std::string& text, int32_t code, uint32_t cleanupDelayMs) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) {
        int32_t direction = 0;
        if (code == 1 && call->IsBeingSetUp(direction) && direction == 1) {
            // Refusing an incoming call: busy while another call is connected,
            // rejected for a peer that knows that cause.
            bool otherConnected = false;
            for (int32_t other = 0; other < kSlots && !otherConnected; ++other) {
                IKernelCall* o = other != id ? GetCall(other) : nullptr;
                otherConnected = o != nullptr && o->IsConnected();
            }
            uint32_t major = 0, minor = 0, build = 0;
            if (otherConnected)
                code = 2;
            else if (call->GetPeerVersion(major, minor, build) && KnowsRejection(major, minor, build))
                code = 24;
        }
        call->LocalEnd(text, code, cleanupDelayMs);
    }
    if (IKernelCallGroup* group = GetCallGroup(id)) group->EndAll(text, code);
    if (IKernelClick2Call* c2c = GetClick2Call(id)) c2c->LocalEnd(text, code);
}

void CKernel::DeleteCall(int32_t id, int32_t& emptiedGroupId) {
    Lock lock;
    emptiedGroupId = -1;
    int32_t groupId = id;
    if (IKernelCall* call = GetCall(id)) {
        const int32_t own = call->GetCallGroupId();
        if (own >= 0) groupId = own;
        OnSessionEnded(id);
        m_pCalls->DeleteCall(*call);
    } else if (IKernelClick2Call* c2c = GetClick2Call(id)) {
        OnSessionEnded(id);
        m_pCalls->DeleteClick2Call(*c2c);
    }
    if (IKernelCallGroup* group = GetCallGroup(groupId)) {
        if (group->RemoveCall(id)) {
            emptiedGroupId = group->GetId();
            m_pCalls->DeleteCallGroup(*group);
        }
    }
}

void CKernel::EndAllSessions(int32_t code, bool endClick2Calls) {
    Lock lock;
    for (int32_t id = 0; id < kSlots; ++id) {
        if (IKernelCall* call = GetCall(id)) {
            call->LocalEnd(std::string(), code, 2000);
        } else if (CP2PSession* session = GetP2PSession(id)) {
            session->Close(code);
        } else if (IKernelClick2Call* c2c = GetClick2Call(id)) {
            if (endClick2Calls)
                c2c->LocalEnd(std::string(), code);
            else
                c2c->EndOnLogoff();
        }
    }
}

// ---- Counts and searches -------------------------------------------------------------------

namespace {

// How many calls in the slots 0 to 63 `matches` accepts; their ids are
// appended to `ids` in increasing order when it is given.
template <typename Match>
int32_t CountCalls(CKernel& kernel, Match matches, std::vector<int32_t>* ids = nullptr) {
    int32_t count = 0;
    for (int32_t id = 0; id < kSlots; ++id) {
        IKernelCall* call = kernel.GetCall(id);
        if (call == nullptr || !matches(*call)) continue;
        ++count;
        if (ids != nullptr) ids->push_back(id);
    }
    return count;
}

// The first call id that `matches` accepts, else `none`.
template <typename Match>
int32_t FirstCallId(CKernel& kernel, Match matches, int32_t none) {
    for (int32_t id = 0; id < kSlots; ++id) {
        IKernelCall* call = kernel.GetCall(id);
        if (call != nullptr && matches(*call)) return id;
    }
    return none;
}

}  // namespace

int32_t CKernel::GetActiveCallIds(std::vector<int32_t>* ids) {
    Lock lock;
    return CountCalls(
        *this, [](IKernelCall& call) { return IsActiveState(call.GetState()); }, ids);
}

int32_t CKernel::GetActivePstnCallCount() {
    Lock lock;
    return CountCalls(
        *this, [](IKernelCall& call) { return IsActiveState(call.GetState()) && IsPstnType(call.GetCallType()); });
}

int32_t CKernel::GetTalkingCallCount() {
    Lock lock;
    return CountCalls(*this, [](IKernelCall& call) { return IsTalkingState(call.GetState()); });
}

int32_t CKernel::GetLocalRingingCallCount() {
    Lock lock;
    return CountCalls(*this, [](IKernelCall& call) { return call.GetState() == kLocalRinging; });
}

int32_t CKernel::GetLocalHeldCallCount() {
    Lock lock;
    return CountCalls(*this, [](IKernelCall& call) { return call.IsLocalHeld(); });
}

int32_t CKernel::GetFirstLocalHeldCallId() {
    Lock lock;
    return FirstCallId(
        *this, [](IKernelCall& call) { return call.IsLocalHeld(); }, 0);
}

int32_t CKernel::GetFirstConnectedCallId() {
    Lock lock;
    return FirstCallId(
        *this, [](IKernelCall& call) { return call.GetState() == kConnected; }, -1);
}

int32_t CKernel::FindCallIdByName(const std::string& name) {
    Lock lock;
    return FirstCallId(
        *this, [&](IKernelCall& call) { return call.GetName() == name; }, -1);
}

// ---- Forwarders to calls and call groups ----------------------------------------------------------

bool CKernel::GetCallGroupId(int32_t id, int32_t& groupId) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    if (call == nullptr) return false;
    const int32_t own = call->GetCallGroupId();
    if (own < 0) return false;
    groupId = own;
    return true;
}

void CKernel::AnswerCall(int32_t id) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    if (call != nullptr && call->GetDirection() == 1) call->Answer();
}

void CKernel::HoldCall(int32_t id, bool hold, bool automatic) {
    Lock lock;
    if (IKernelCall* call = GetCall(id))
        call->Hold(hold, automatic);
    else if (IKernelCallGroup* group = GetCallGroup(id))
        group->Hold(hold, automatic);
}

void CKernel::SendDtmf(int32_t id, char digit) {
    Lock lock;
    if (IKernelCall* call = GetCall(id))
        call->SendDtmf(digit);
    else if (IKernelCallGroup* group = GetCallGroup(id))
        group->SendDtmf(digit);
}

void CKernel::ChangeAudioDevices(const std::string& microphone, const std::string& speaker) {
    Lock lock;
    for (int32_t id = 0; id < kSlots; ++id)
        if (IKernelCall* call = GetCall(id)) call->ChangeAudioDevices(microphone, speaker);
}

void CKernel::SetCallName(int32_t id, const std::string& name) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) call->SetName(name);
}

std::string CKernel::GetCallDisplayName(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetDisplayName();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetName();
    return std::string();
}

bool CKernel::GetCallNumberAndName(int32_t id, std::string& number, std::string& name, std::string* destination) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) {
        call->GetNumberAndName(number, name);
        if (destination != nullptr) *destination = call->GetDestinationText();
        return true;
    }
    if (IKernelCallGroup* group = GetCallGroup(id)) {
        name = group->GetName();
        return true;
    }
    return false;
}

bool CKernel::IsCallLocalHeld(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->IsLocalHeld();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->IsLocalHeld();
    return false;
}

bool CKernel::IsCallRinging(int32_t id, int32_t& direction) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->IsRinging(direction);
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->IsRinging(direction);
    return false;
}

bool CKernel::IsCallBeingSetUp(int32_t id, int32_t& direction) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->IsBeingSetUp(direction);
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->IsBeingSetUp(direction);
    return false;
}

bool CKernel::IsCallTalking(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->IsTalking();
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->IsConnectedOrHeld();
    return false;
}

bool CKernel::GetCallLevels(int32_t id, float& a, float& b, float& c, float& d) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) return call->GetLevels(a, b, c, d);
    if (IKernelCallGroup* group = GetCallGroup(id)) return group->GetLevels(a, b, c, d);
    return false;
}

int32_t CKernel::GetCallType(int32_t id) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr ? call->GetCallType() : 0;
}

int32_t CKernel::GetCallDirection(int32_t id) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr ? call->GetDirection() : 0;
}

bool CKernel::GetCallEndCause(int32_t id, int32_t& cause) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    if (call == nullptr) return false;
    cause = call->GetEndCause();
    return true;
}

bool CKernel::CopyCallHistoryFields(int32_t id, CP2PReference& target) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr && target.GetSlotKind() == CP2PReference::kindCall && call->CopyHistoryFields(target);
}

bool CKernel::GetCallStatistics(int32_t id, CKernelCallStatistics& statistics) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr && call->GetCallStatistics(statistics);
}

void CKernel::GetCallEchoFilter(int32_t id, float* buffer, uint32_t maximum, uint32_t& count) {
    Lock lock;
    count = 0;
    if (IKernelCall* call = GetCall(id)) call->GetEchoFilter(buffer, maximum, count);
}

bool CKernel::IsCallInConference(int32_t id) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr && call->IsInConference();
}

bool CKernel::AddCallToConference(int32_t id) {
    Lock lock;
    IKernelCall* call = GetCall(id);
    return call != nullptr && call->AddToConference();
}

void CKernel::RemoveCallFromConference(int32_t id) {
    Lock lock;
    if (IKernelCall* call = GetCall(id)) call->RemoveFromConference();
}

// ---- Forwarders to click-to-calls and P2P sessions -------------------------------------------------

void CKernel::GetClick2CallNumberAndName(int32_t id, std::string& number, std::string& name) {
    Lock lock;
    if (IKernelClick2Call* c2c = GetClick2Call(id)) c2c->GetNumberAndName(number, name);
}

bool CKernel::GetClick2CallEndCause(int32_t id, int32_t& cause) {
    Lock lock;
    IKernelClick2Call* c2c = GetClick2Call(id);
    if (c2c == nullptr) return false;
    cause = c2c->GetEndCause();
    return true;
}

bool CKernel::CopyClick2Call(int32_t id, CP2PReference& target) {
    Lock lock;
    IKernelClick2Call* c2c = GetClick2Call(id);
    return c2c != nullptr && target.GetSlotKind() == CP2PReference::kindClick2Call && c2c->CopyTo(target);
}

void CKernel::AcceptP2PSession(int32_t id, int32_t value) {
    Lock lock;
    if (CP2PSession* session = GetP2PSession(id)) session->AcceptSession(value);
}

void CKernel::RefuseP2PSession(int32_t id, int32_t reason, int32_t /*value*/) {
    Lock lock;
    if (CP2PSession* session = GetP2PSession(id)) session->RefuseSession(reason);
}

bool CKernel::SendP2PSessionMessage(int32_t id, CVoipSignalingMessageV2& message) {
    Lock lock;
    CP2PSession* session = GetP2PSession(id);
    if (session == nullptr || !session->IsReady()) return false;
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = 310;
    return session->SendMessage(message);
}

void CKernel::PostP2PSessionEvent(int32_t id, int32_t reason) {
    Lock lock;
    if (CP2PSession* session = GetP2PSession(id)) session->Close(reason);
}

int32_t CKernel::GetP2PSessionPurpose(int32_t id) {
    Lock lock;
    CP2PSession* session = GetP2PSession(id);
    return session != nullptr ? session->GetPurpose() : 0;
}

bool CKernel::GetP2PSessionPeerName(int32_t id, std::string& name) {
    Lock lock;
    CP2PSession* session = GetP2PSession(id);
    if (session == nullptr) return false;
    std::string userName, secondName;
    session->GetPeerNames(userName, secondName);
    name = secondName.empty() ? userName : secondName;
    return true;
}

void CKernel::GetP2PSessionValues(int32_t id, int32_t& first, int32_t& second) {
    Lock lock;
    if (CP2PSession* session = GetP2PSession(id)) session->GetSetupValues(first, second);
}
