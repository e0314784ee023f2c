#pragma once
// What the active-calls page reads of the running calls and does to them:
// the session kernel's calls, call groups and click-to-calls by call id.
// The program's source is the kernel; tests give their own.
#include <cstdint>
#include <string>

#include "ui/skin/GdiImage.h"

namespace ui::mainwindow {

struct TCallAudioLevels {
    float first = 0, microphone = 0, third = 0, speaker = 0;
};

class IActiveCallSource {
public:
    virtual ~IActiveCallSource() = default;
    // The group a call belongs to; false when it is in none.
    virtual bool GetCallGroupId(int32_t id, int32_t& groupId) = 0;
    // 1 call, 2 peer-to-peer session, 3 click-to-call, 0 none.
    virtual int32_t GetSlotKind(int32_t id) = 0;
    virtual void GetClick2CallNumberAndName(int32_t id, std::string& from, std::string& to) = 0;
    virtual bool GetClick2CallEndCause(int32_t id, int32_t& cause) = 0;
    virtual std::string GetCallStateText(int32_t id) = 0;
    virtual bool GetCallEndCause(int32_t id, int32_t& cause) = 0;
    virtual bool GetCallDurationText(int32_t id, std::string& text) = 0;
    virtual bool GetCallPriceText(int32_t id, std::string& text) = 0;
    virtual bool GetCallChargeText(int32_t id, std::string& text) = 0;
    virtual bool GetCallInfoText(int32_t id, std::string& text) = 0;
    virtual bool GetRemoteUserName(int32_t id, std::string& name) = 0;
    virtual bool GetCallNumberAndName(int32_t id, std::string& number, std::string& name) = 0;
    // The display name of the contact with that user name (a peer-to-peer
    // contact first, then a telephone-number one); false when none.
    virtual bool FindContactName(const std::string& userName, std::string& displayName) = 0;
    // The name of the one telephone-number contact with that number.
    virtual bool FindContactNameByNumber(const std::string& number, std::string& name) = 0;
    // The display picture received from that user; false when none is kept.
    virtual bool LoadContactPicture(const std::string& userName, ui::controls::CGdiImage& image) = 0;
    virtual std::string GetCallDisplayName(int32_t id) = 0;
    virtual int32_t GetCallType(int32_t id) = 0;
    virtual void SetCallName(int32_t id, const std::string& name) = 0;

    virtual bool IsCallActive(int32_t id) = 0;
    virtual bool IsCallOnHold(int32_t id) = 0;
    // Whether the call can be held or resumed now (talking or held).
    virtual bool CanToggleHold(int32_t id) = 0;
    virtual bool IsCallRinging(int32_t id, int32_t& direction) = 0;
    virtual bool IsCallBeingSetUp(int32_t id) = 0;
    virtual bool IsInConference(int32_t id) = 0;
    virtual int32_t GetFirstConnectedCallId() = 0;
    virtual bool GetCallAudioLevels(int32_t id, TCallAudioLevels& levels) = 0;

    virtual void HoldCall(int32_t id, bool hold) = 0;
    virtual void EndCall(int32_t id, const std::string& reason, int32_t cause, uint32_t cleanupDelayMs) = 0;
    virtual void AnswerCall(int32_t id) = 0;
    virtual void AddToConference(int32_t id) = 0;
    virtual void RemoveFromConference(int32_t id) = 0;

    // The service's web site, the stored account's user name and the
    // language code, for the charge disclaimer link.
    virtual std::string GetWebsiteUrl() = 0;
    virtual std::string GetAccountUserName() = 0;
    virtual int32_t GetLanguageCode() = 0;
};

// The session kernel's calls; each query takes the framework lock.
class CKernelActiveCallSource final : public IActiveCallSource {
public:
    bool GetCallGroupId(int32_t id, int32_t& groupId) override;
    int32_t GetSlotKind(int32_t id) override;
    void GetClick2CallNumberAndName(int32_t id, std::string& from, std::string& to) override;
    bool GetClick2CallEndCause(int32_t id, int32_t& cause) override;
    std::string GetCallStateText(int32_t id) override;
    bool GetCallEndCause(int32_t id, int32_t& cause) override;
    bool GetCallDurationText(int32_t id, std::string& text) override;
    bool GetCallPriceText(int32_t id, std::string& text) override;
    bool GetCallChargeText(int32_t id, std::string& text) override;
    bool GetCallInfoText(int32_t id, std::string& text) override;
    bool GetRemoteUserName(int32_t id, std::string& name) override;
    bool GetCallNumberAndName(int32_t id, std::string& number, std::string& name) override;
    bool FindContactName(const std::string& userName, std::string& displayName) override;
    bool FindContactNameByNumber(const std::string& number, std::string& name) override;
    bool LoadContactPicture(const std::string& userName, ui::controls::CGdiImage& image) override;
    std::string GetCallDisplayName(int32_t id) override;
    int32_t GetCallType(int32_t id) override;
    void SetCallName(int32_t id, const std::string& name) override;
    bool IsCallActive(int32_t id) override;
    bool IsCallOnHold(int32_t id) override;
    bool CanToggleHold(int32_t id) override;
    bool IsCallRinging(int32_t id, int32_t& direction) override;
    bool IsCallBeingSetUp(int32_t id) override;
    bool IsInConference(int32_t id) override;
    int32_t GetFirstConnectedCallId() override;
    bool GetCallAudioLevels(int32_t id, TCallAudioLevels& levels) override;
    void HoldCall(int32_t id, bool hold) override;
    void EndCall(int32_t id, const std::string& reason, int32_t cause, uint32_t cleanupDelayMs) override;
    void AnswerCall(int32_t id) override;
    void AddToConference(int32_t id) override;
    void RemoveFromConference(int32_t id) override;
    std::string GetWebsiteUrl() override;
    std::string GetAccountUserName() override;
    int32_t GetLanguageCode() override;
};

}  // namespace ui::mainwindow
