#include "calls/CallGroup.h"

#include <algorithm>

#include "calls/Call.h"

namespace {

ICallKernel* Kernel() { return CCallServices::Get().m_pKernel; }

}  // namespace

CCallGroup::CCallGroup(const std::string& name) : m_csName(name) {}

void CCallGroup::AddCall(int32_t callId) { m_auiMembers.push_back(callId); }

void CCallGroup::RemoveCall(int32_t callId, bool& empty) {
    auto it = std::find(m_auiMembers.begin(), m_auiMembers.end(), callId);
    if (it != m_auiMembers.end()) m_auiMembers.erase(it);
    empty = m_auiMembers.empty();
}

std::vector<CCall*> CCallGroup::Members() {
    std::vector<CCall*> out;
    ICallKernel* kernel = Kernel();
    if (kernel == nullptr) return out;
    for (int32_t id : m_auiMembers)
        if (CCall* call = kernel->GetCall(id)) out.push_back(call);
    return out;
}

void CCallGroup::EndOtherLegs(int32_t answeredCallId) {
    ICallKernel* kernel = Kernel();
    if (kernel == nullptr) return;
    // Ending a leg may change the members: walk a copy.
    const std::vector<int32_t> members = m_auiMembers;
    for (int32_t id : members)
        if (id != answeredCallId) kernel->EndCall(id, "Forwarded call was answered", 31, 8000);
}

void CCallGroup::EndAll(const std::string& text, int32_t cause) {
    ICallKernel* kernel = Kernel();
    if (kernel == nullptr) return;
    const std::vector<int32_t> members = m_auiMembers;
    for (int32_t id : members) kernel->EndCall(id, text, cause, 8000);
}

std::string CCallGroup::GetStatusText() {
    CCall* best = nullptr;
    int32_t bestState = 0;
    for (CCall* call : Members()) {
        const int32_t state = call->GetState();
        if (state > bestState) {
            best = call;
            bestState = state;
        }
    }
    return best != nullptr ? best->GetStateText() : std::string();
}

int64_t CCallGroup::GetStartTime() {
    const auto members = Members();
    return members.empty() ? 0 : members.front()->GetStartTime();
}

bool CCallGroup::GetDurationText(std::string& text) {
    for (CCall* call : Members())
        if (call->GetDurationText(text)) return true;
    return false;
}

bool CCallGroup::GetInfoText(std::string& text, bool timeOnly) {
    const auto members = Members();
    if (members.empty()) return false;
    text = members.front()->GetInfoText(timeOnly);
    return true;
}

bool CCallGroup::GetChargeInfoText(std::string& text) {
    for (CCall* call : Members())
        if (call->GetChargeInfoText(text)) return true;
    return false;
}

bool CCallGroup::GetLevels(float& a, float& b, float& c, float& d) {
    for (CCall* call : Members())
        if (call->GetLevels(a, b, c, d)) return true;
    return false;
}

std::string CCallGroup::GetNumber() {
    for (CCall* call : Members()) {
        const std::string number = call->GetNumber();
        if (!number.empty()) return number;
    }
    return std::string();
}

bool CCallGroup::IsActive() {
    for (CCall* call : Members())
        if (call->IsActive()) return true;
    return false;
}

bool CCallGroup::IsConnectedOrHeld() {
    for (CCall* call : Members())
        if (call->IsTalking()) return true;
    return false;
}

bool CCallGroup::IsRinging(int32_t& direction) {
    for (CCall* call : Members())
        if (call->IsRinging(direction)) return true;
    return false;
}

bool CCallGroup::IsAnyRinging() {
    for (CCall* call : Members())
        if (call->IsInRingingState()) return true;
    return false;
}

bool CCallGroup::IsBeingSetUp(int32_t& direction) {
    for (CCall* call : Members())
        if (call->IsBeingSetUp(direction)) return true;
    return false;
}

bool CCallGroup::IsLocalHeld() {
    for (CCall* call : Members())
        if (call->IsLocalHeld()) return true;
    return false;
}

void CCallGroup::SendDtmf(char digit) {
    for (CCall* call : Members()) call->SendDtmf(digit);
}

void CCallGroup::Hold(bool hold, bool automatic) {
    for (CCall* call : Members()) call->Hold(hold, automatic);
}

// ------------------------------------------------------------------- list

void CCallGroupList::Add(std::unique_ptr<CCallGroup> group) {
    group->SetId(m_uiNextId++);
    m_Groups.push_back(std::move(group));
}

CCallGroup* CCallGroupList::Find(uint32_t id) {
    for (auto& group : m_Groups)
        if (group->GetId() == id) return group.get();
    return nullptr;
}

CCallGroup* CCallGroupList::FindByCall(int32_t callId) {
    for (auto& group : m_Groups) {
        const std::vector<int32_t> legs = group->GetCallIds();
        if (std::find(legs.begin(), legs.end(), callId) != legs.end()) return group.get();
    }
    return nullptr;
}

void CCallGroupList::Remove(CCallGroup* group) {
    auto it = std::find_if(m_Groups.begin(), m_Groups.end(), [&](const auto& g) { return g.get() == group; });
    if (it != m_Groups.end()) m_Groups.erase(it);
}
