#include "calls/CallRegistry.h"

#include <array>
#include <string>

#include "calls/Call.h"
#include "calls/CallGroup.h"
#include "calls/CallServices.h"
#include "calls/Click2Call.h"
#include "calls/ConferenceController.h"
#include "framework/core/sync/Synchronization.h"
#include "p2p/CallRouter.h"

namespace calls {

namespace {

// The program's calls as the kernel's operations by id reach them: the
// objects in the call router's slots and the groups of the calls' kernel
// port. A view found by id points at its object while the caller holds the
// framework lock; it is set again at every lookup.
class CCallRegistry final : public IKernelCalls {
public:
    ~CCallRegistry() override {
        Tav::Ng::Synchronization::CFrameworkLock lock;
        m_conference.reset();
        DeleteLeftInSlots();
    }

    IKernelCall* GetCall(int32_t callId) override {
        CCall* call = SlotObject<CCall>(callId, CP2PReference::kindCall);
        if (call == nullptr) return nullptr;
        CCallView& view = m_calls[static_cast<size_t>(callId)];
        view.m_pCall = call;
        view.m_pOwner = this;
        return &view;
    }
    IKernelClick2Call* GetClick2Call(int32_t callId) override {
        CClick2Call* c2c = SlotObject<CClick2Call>(callId, CP2PReference::kindClick2Call);
        if (c2c == nullptr) return nullptr;
        CClick2CallView& view = m_click2Calls[static_cast<size_t>(callId)];
        view.m_pClick2Call = c2c;
        return &view;
    }
    IKernelCallGroup* GetCallGroup(int32_t groupId) override {
        ICallKernel* port = CCallServices::Get().m_pKernel;
        if (port == nullptr || groupId < 0) return nullptr;
        CCallGroup* group = port->GetCallGroups().Find(static_cast<uint32_t>(groupId));
        if (group == nullptr) return nullptr;
        m_group.m_pGroup = group;
        return &m_group;
    }
    void DeleteCall(IKernelCall& call) override {
        auto& view = static_cast<CCallView&>(call);
        delete view.m_pCall;
        view.m_pCall = nullptr;
    }
    void DeleteClick2Call(IKernelClick2Call& click2Call) override {
        auto& view = static_cast<CClick2CallView&>(click2Call);
        delete view.m_pClick2Call;
        view.m_pClick2Call = nullptr;
    }
    void DeleteCallGroup(IKernelCallGroup& group) override {
        auto& view = static_cast<CGroupView&>(group);
        if (ICallKernel* port = CCallServices::Get().m_pKernel) port->GetCallGroups().Remove(view.m_pGroup);
        view.m_pGroup = nullptr;
    }

private:
    // The calls and click-to-calls still in the router's slots when the
    // kernel stops: ended by the log-off, but their clean-up (which has the
    // kernel delete them) stopped with the kernel's timers. They go with the
    // registry that deletes them by id, their slots freed.
    static void DeleteLeftInSlots() {
        CCallRouter& router = CCallRouter::GetInstance();
        for (int32_t id = 0; id < CCallRouter::kSlots; ++id) {
            CP2PReference* object = router.GetSlotObject(id);
            if (object == nullptr) continue;
            const int32_t kind = object->GetSlotKind();
            if (kind != CP2PReference::kindCall && kind != CP2PReference::kindClick2Call) continue;
            router.ReleaseCallId(id);
            delete object;
        }
    }
    template <typename T>
    static T* SlotObject(int32_t callId, int32_t kind) {
        if (callId < 0 || callId >= CCallRouter::kSlots) return nullptr;
        CP2PReference* object = CCallRouter::GetInstance().GetSlotObject(callId);
        if (object == nullptr || object->GetSlotKind() != kind) return nullptr;
        return dynamic_cast<T*>(object);
    }
    // The kernel's one conference, made when the first call joins (its
    // engine comes from the calls' services).
    CConferenceController& Conference() {
        if (!m_conference) m_conference = std::make_unique<CConferenceController>();
        return *m_conference;
    }

    class CCallView final : public IKernelCall {
    public:
        CCall* m_pCall = nullptr;
        CCallRegistry* m_pOwner = nullptr;

        int32_t GetState() override { return m_pCall->GetState(); }
        int32_t GetCallType() override { return m_pCall->GetCallType(); }
        int32_t GetDirection() override { return m_pCall->GetDirection(); }
        bool IsActive() override { return m_pCall->IsActive(); }
        bool IsConnected() override { return m_pCall->IsConnected(); }
        bool IsTalking() override { return m_pCall->IsTalking(); }
        bool IsLocalHeld() override { return m_pCall->IsLocalHeld(); }
        bool IsRinging(int32_t& direction) override { return m_pCall->IsRinging(direction); }
        bool IsBeingSetUp(int32_t& direction) override { return m_pCall->IsBeingSetUp(direction); }
        bool IsInConference() override { return m_pCall->IsInConference(); }
        bool GetPeerVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
            return m_pCall->GetPeerVersion(major, minor, build);
        }
        // The group that has the call among its legs.
        int32_t GetCallGroupId() override {
            ICallKernel* port = CCallServices::Get().m_pKernel;
            CCallGroup* group = port != nullptr ? port->GetCallGroups().FindByCall(m_pCall->GetCallId()) : nullptr;
            return group != nullptr ? static_cast<int32_t>(group->GetId()) : -1;
        }
        std::string GetName() override { return m_pCall->GetName(); }
        void SetName(const std::string& name) override { m_pCall->SetName(name); }
        std::string GetDisplayName() override { return m_pCall->GetDisplayName(); }
        void GetNumberAndName(std::string& number, std::string& name) override {
            m_pCall->GetNumberAndName(number, name);
        }
        std::string GetDestinationText() override { return m_pCall->GetDestinationText(); }
        std::string GetStateText() override { return m_pCall->GetStateText(); }
        bool GetDurationText(std::string& text) override { return m_pCall->GetDurationText(text); }
        bool GetInfoText(std::string& text, bool timeOnly) override {
            text = m_pCall->GetInfoText(timeOnly);
            return true;
        }
        int64_t GetStartTime() override { return m_pCall->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pCall->GetChargeInfoText(text); }
        bool GetAlternativeChargeInfoText(std::string& text) override {
            return m_pCall->GetAlternativeChargeInfoText(text);
        }
        int32_t GetEndCause() override { return m_pCall->GetEndCause(); }
        bool GetLevels(float& a, float& b, float& c, float& d) override { return m_pCall->GetLevels(a, b, c, d); }
        bool GetEchoFilter(float* buffer, uint32_t maximum, uint32_t& count) override {
            return m_pCall->GetEchoFilter(buffer, maximum, count);
        }
        bool GetCallStatistics(CKernelCallStatistics& out) override { return m_pCall->GetCallStatistics(out); }
        bool CopyHistoryFields(CP2PReference& target) override {
            auto* copy = dynamic_cast<CCall*>(&target);
            if (copy == nullptr) return false;
            m_pCall->CopyHistoryFields(*copy);
            return true;
        }
        void Answer() override { m_pCall->Answer(); }
        void LocalEnd(const std::string& text, int32_t code, uint32_t delay) override {
            m_pCall->LocalEnd(text, code, delay);
        }
        void Hold(bool hold, bool automatic) override { m_pCall->Hold(hold, automatic); }
        void SendDtmf(char digit) override { m_pCall->SendDtmf(digit); }
        void ChangeAudioDevices(const std::string& microphone, const std::string& speaker) override {
            m_pCall->ChangeAudioDevices(microphone, speaker);
        }
        void StartAutoAddContactTimer(uint32_t periodMs) override { m_pCall->StartAutoAddContactTimer(periodMs); }
        bool AddToConference() override { return m_pOwner->Conference().AddCallToConference(m_pCall); }
        void RemoveFromConference() override {
            if (m_pOwner->m_conference) m_pOwner->m_conference->RemoveCall(m_pCall);
        }
    };

    class CGroupView final : public IKernelCallGroup {
    public:
        CCallGroup* m_pGroup = nullptr;

        int32_t GetId() override { return static_cast<int32_t>(m_pGroup->GetId()); }
        std::string GetName() override { return m_pGroup->GetName(); }
        std::string GetNumber() override { return m_pGroup->GetNumber(); }
        std::string GetStatusText() override { return m_pGroup->GetStatusText(); }
        bool GetDurationText(std::string& text) override { return m_pGroup->GetDurationText(text); }
        bool GetInfoText(std::string& text, bool timeOnly) override { return m_pGroup->GetInfoText(text, timeOnly); }
        int64_t GetStartTime() override { return m_pGroup->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pGroup->GetChargeInfoText(text); }
        bool IsActive() override { return m_pGroup->IsActive(); }
        bool IsConnectedOrHeld() override { return m_pGroup->IsConnectedOrHeld(); }
        bool IsRinging(int32_t& direction) override { return m_pGroup->IsRinging(direction); }
        bool IsBeingSetUp(int32_t& direction) override { return m_pGroup->IsBeingSetUp(direction); }
        bool IsLocalHeld() override { return m_pGroup->IsLocalHeld(); }
        bool GetLevels(float& a, float& b, float& c, float& d) override { return m_pGroup->GetLevels(a, b, c, d); }
        void Hold(bool hold, bool automatic) override { m_pGroup->Hold(hold, automatic); }
        void SendDtmf(char digit) override { m_pGroup->SendDtmf(digit); }
        void EndAll(const std::string& text, int32_t code) override { m_pGroup->EndAll(text, code); }
        bool RemoveCall(int32_t callId) override {
            bool empty = false;
            m_pGroup->RemoveCall(callId, empty);
            return empty;
        }
    };

    class CClick2CallView final : public IKernelClick2Call {
    public:
        CClick2Call* m_pClick2Call = nullptr;

        std::string GetStatusText() override { return m_pClick2Call->GetStatusText(); }
        bool GetDurationText(std::string& text) override { return m_pClick2Call->GetDurationText(text); }
        void GetInfoText(std::string& text, bool flag) override { m_pClick2Call->GetInfoText(text, flag); }
        int64_t GetStartTime() override { return m_pClick2Call->GetStartTime(); }
        bool GetChargeInfoText(std::string& text) override { return m_pClick2Call->GetChargeInfoText(text); }
        bool IsActive() override { return m_pClick2Call->IsActive(); }
        void StartAutoAddContactTimer(uint32_t periodMs) override { m_pClick2Call->StartAutoAddContactTimer(periodMs); }
        void GetNumberAndName(std::string& number, std::string& name) override {
            m_pClick2Call->GetNumberAndName(number, name);
        }
        int32_t GetEndCause() override { return m_pClick2Call->GetEndCause(); }
        bool CopyTo(CP2PReference& target) override {
            auto* copy = dynamic_cast<CClick2Call*>(&target);
            if (copy == nullptr) return false;
            copy->CopyFrom(*m_pClick2Call);
            return true;
        }
        void LocalEnd(const std::string& text, int32_t code) override { m_pClick2Call->LocalEnd(text, code); }
        void EndOnLogoff() override { m_pClick2Call->EndOnLogoff(); }
    };

    std::array<CCallView, 64> m_calls;
    std::array<CClick2CallView, 64> m_click2Calls;
    CGroupView m_group;
    std::unique_ptr<CConferenceController> m_conference;
};

}  // namespace

std::unique_ptr<IKernelCalls> MakeCallRegistry() { return std::make_unique<CCallRegistry>(); }

}  // namespace calls
