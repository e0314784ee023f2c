#include "ui/mainwindow/calls/ActiveCallSource.h"

#include "account/StoredAccount.h"
#include "calls/CallTypes.h"
#include "contacts/Contact.h"
#include "contacts/ContactTable.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/Translator.h"

namespace ui::mainwindow {

using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

CKernel& Kernel() { return CKernel::GetInstance(); }

}  // namespace

bool CKernelActiveCallSource::GetCallGroupId(int32_t id, int32_t& groupId) {
    CFrameworkLock lock;
    return Kernel().GetCallGroupId(id, groupId);
}

int32_t CKernelActiveCallSource::GetSlotKind(int32_t id) {
    CFrameworkLock lock;
    return Kernel().GetSlotKind(id);
}

void CKernelActiveCallSource::GetClick2CallNumberAndName(int32_t id, std::string& from, std::string& to) {
    CFrameworkLock lock;
    Kernel().GetClick2CallNumberAndName(id, from, to);
}

bool CKernelActiveCallSource::GetClick2CallEndCause(int32_t id, int32_t& cause) {
    CFrameworkLock lock;
    return Kernel().GetClick2CallEndCause(id, cause);
}

std::string CKernelActiveCallSource::GetCallStateText(int32_t id) {
    CFrameworkLock lock;
    return Kernel().GetCallStatusText(id);
}

bool CKernelActiveCallSource::GetCallEndCause(int32_t id, int32_t& cause) {
    CFrameworkLock lock;
    return Kernel().GetCallEndCause(id, cause);
}

bool CKernelActiveCallSource::GetCallDurationText(int32_t id, std::string& text) {
    CFrameworkLock lock;
    return Kernel().GetCallDurationText(id, text);
}

bool CKernelActiveCallSource::GetCallPriceText(int32_t id, std::string& text) {
    CFrameworkLock lock;
    return Kernel().GetCallChargeInfoText(id, text);
}

bool CKernelActiveCallSource::GetCallChargeText(int32_t id, std::string& text) {
    CFrameworkLock lock;
    return Kernel().GetCallAlternativeChargeInfoText(id, text);
}

bool CKernelActiveCallSource::GetCallInfoText(int32_t id, std::string& text) {
    CFrameworkLock lock;
    return Kernel().GetCallInfoText(id, text, true);
}

bool CKernelActiveCallSource::GetRemoteUserName(int32_t id, std::string& name) {
    CFrameworkLock lock;
    return Kernel().GetRemoteUserName(id, name);
}

bool CKernelActiveCallSource::GetCallNumberAndName(int32_t id, std::string& number, std::string& name) {
    CFrameworkLock lock;
    return Kernel().GetCallNumberAndName(id, number, name, nullptr);
}

bool CKernelActiveCallSource::FindContactName(const std::string& userName, std::string& displayName) {
    CFrameworkLock lock;
    CContact contact;
    if (!Kernel().GetContactTable().ContactTable_FindContact(userName, 0, contact)) return false;
    displayName = contact.m_DisplayName.empty() ? userName : contact.m_DisplayName;
    return true;
}

bool CKernelActiveCallSource::FindContactNameByNumber(const std::string& number, std::string& name) {
    CFrameworkLock lock;
    int32_t type = 0;
    bool ambiguous = false;
    if (!Kernel().GetContactTable().ContactTable_FindContactByNumber(number, -1, name, type, ambiguous, false))
        return false;
    return !ambiguous && type == 2;
}

bool CKernelActiveCallSource::LoadContactPicture(const std::string& userName, ui::controls::CGdiImage& image) {
    const std::string path = GetContactDisplayPicturePath(userName);
    return !path.empty() && image.LoadFromFile(path, true);
}

std::string CKernelActiveCallSource::GetCallDisplayName(int32_t id) {
    CFrameworkLock lock;
    return Kernel().GetCallDisplayName(id);
}

int32_t CKernelActiveCallSource::GetCallType(int32_t id) {
    CFrameworkLock lock;
    return Kernel().GetCallType(id);
}

void CKernelActiveCallSource::SetCallName(int32_t id, const std::string& name) {
    CFrameworkLock lock;
    Kernel().SetCallName(id, name);
}

bool CKernelActiveCallSource::IsCallActive(int32_t id) {
    CFrameworkLock lock;
    return Kernel().IsCallActive(id);
}

bool CKernelActiveCallSource::IsCallOnHold(int32_t id) {
    CFrameworkLock lock;
    return Kernel().IsCallLocalHeld(id);
}

bool CKernelActiveCallSource::CanToggleHold(int32_t id) {
    CFrameworkLock lock;
    return Kernel().IsCallTalking(id) || Kernel().IsCallLocalHeld(id);
}

bool CKernelActiveCallSource::IsCallRinging(int32_t id, int32_t& direction) {
    CFrameworkLock lock;
    return Kernel().IsCallRinging(id, direction);
}

bool CKernelActiveCallSource::IsCallBeingSetUp(int32_t id) {
    CFrameworkLock lock;
    int32_t direction = 0;
    return Kernel().IsCallBeingSetUp(id, direction);
}

bool CKernelActiveCallSource::IsInConference(int32_t id) {
    CFrameworkLock lock;
    return Kernel().IsCallInConference(id);
}

int32_t CKernelActiveCallSource::GetFirstConnectedCallId() {
    CFrameworkLock lock;
    return Kernel().GetFirstConnectedCallId();
}

bool CKernelActiveCallSource::GetCallAudioLevels(int32_t id, TCallAudioLevels& levels) {
    CFrameworkLock lock;
    return Kernel().GetCallLevels(id, levels.first, levels.microphone, levels.third, levels.speaker);
}

void CKernelActiveCallSource::HoldCall(int32_t id, bool hold) {
    CFrameworkLock lock;
    Kernel().HoldCall(id, hold, false);
}

void CKernelActiveCallSource::EndCall(int32_t id, const std::string& reason, int32_t cause, uint32_t cleanupDelayMs) {
    CFrameworkLock lock;
    Kernel().EndCall(id, reason, cause, cleanupDelayMs);
}

void CKernelActiveCallSource::AnswerCall(int32_t id) {
    CFrameworkLock lock;
    Kernel().AnswerCall(id);
}

void CKernelActiveCallSource::AddToConference(int32_t id) {
    CFrameworkLock lock;
    Kernel().AddCallToConference(id);
}

void CKernelActiveCallSource::RemoveFromConference(int32_t id) {
    CFrameworkLock lock;
    Kernel().RemoveCallFromConference(id);
}

std::string CKernelActiveCallSource::GetWebsiteUrl() { return ::GetWebsiteUrl(); }

std::string CKernelActiveCallSource::GetAccountUserName() {
    return account::CStoredAccount::GetInstance().GetUsername();
}

int32_t CKernelActiveCallSource::GetLanguageCode() { return theTranslator().GetLanguageCode(); }

}  // namespace ui::mainwindow
