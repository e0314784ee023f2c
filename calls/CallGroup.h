#pragma once
// The legs of one forwarded call under one id: the forwarded call itself
// and one outgoing call per forwarding destination. The user interface sees
// the group as one call; when one leg is answered the others are ended.
//
// Groups and their list take no lock of their own: every caller holds the
// framework lock while it uses them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calls/CallServices.h"

class CCallGroup final : public ICallGroup {
public:
    explicit CCallGroup(const std::string& name);

    uint32_t GetId() const { return m_uiId; }
    void SetId(uint32_t id) { m_uiId = id; }
    const std::string& GetName() const { return m_csName; }
    void AddCall(int32_t callId);
    // Removes the id; `empty` tells whether no member is left.
    void RemoveCall(int32_t callId, bool& empty);
    std::vector<int32_t> GetCallIds() override { return m_auiMembers; }

    void EndOtherLegs(int32_t answeredCallId) override;
    void EndAll(const std::string& text, int32_t cause);

    std::string GetStatusText();
    int64_t GetStartTime();
    // The duration text of the first member that has one.
    bool GetDurationText(std::string& text);
    // The start-time text of the first member; false without members.
    bool GetInfoText(std::string& text, bool timeOnly);
    bool GetChargeInfoText(std::string& text);
    bool GetLevels(float& a, float& b, float& c, float& d);
    std::string GetNumber();
    bool IsActive();
    bool IsConnectedOrHeld();
    bool IsRinging(int32_t& direction);
    bool IsAnyRinging() override;
    bool IsBeingSetUp(int32_t& direction);
    bool IsLocalHeld();
    void SendDtmf(char digit);
    void Hold(bool hold, bool automatic);

private:
    std::vector<CCall*> Members();

    uint32_t m_uiId = 0;
    std::string m_csName;
    std::vector<int32_t> m_auiMembers;
};

// The kernel's groups by id; ids start at 65 and are never reused.
class CCallGroupList {
public:
    static constexpr uint32_t kFirstId = 65;

    void Add(std::unique_ptr<CCallGroup> group);
    CCallGroup* Find(uint32_t id);
    // The group that has the call `callId` among its legs, or null.
    CCallGroup* FindByCall(int32_t callId);
    void Remove(CCallGroup* group);
    size_t GetCount() const { return m_Groups.size(); }

private:
    uint32_t m_uiNextId = kFirstId;
    std::vector<std::unique_ptr<CCallGroup>> m_Groups;
};
