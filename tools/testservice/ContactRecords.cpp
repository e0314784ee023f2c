#include "tools/testservice/ContactRecords.h"

namespace testservice {

using Msg = CVoipSignalingMessageV2;

bool CContactRecords::IsKept(const Msg& message) {
    return message.UserInfoV2Present && (message.UserInfoV2.ContactType == CVoipSignalingTypes::ctPhoneNumber ||
                                         message.UserInfoV2.ContactType == CVoipSignalingTypes::ctLocal);
}

CContactRecords::TKey CContactRecords::KeyOf(const Msg& message) {
    const std::string& name = message.UsernameV1Present && !message.UsernameV1.Username.empty()
                                  ? message.UsernameV1.Username
                                  : message.UserInfoV2.Username;
    return {name, message.UserInfoV2.ContactType};
}

const CContactRecords::TRecord& CContactRecords::Keep(const std::string& owner, const Msg& message) {
    const TKey key = KeyOf(message);
    TRecord& record = m_records[owner][key];
    record.info = message.UserInfoV2;
    record.info.Username = key.first;
    // A kept contact is listed offline: it has no presence of its own.
    record.info.Status = CVoipSignalingTypes::usOffline;
    if (message.ContactGroupNrV1Present) record.groups = message.ContactGroupNrV1;
    if (message.PhoneNrInfoV1Present) {
        record.hasExtraNumbers = true;
        record.extraNumbers = message.PhoneNrInfoV1;
    }
    return record;
}

bool CContactRecords::Forget(const std::string& owner, const Msg& message) {
    if (!IsKept(message)) return false;
    auto found = m_records.find(owner);
    return found != m_records.end() && found->second.erase(KeyOf(message)) != 0;
}

std::vector<const CContactRecords::TRecord*> CContactRecords::Of(const std::string& owner) const {
    std::vector<const TRecord*> records;
    auto found = m_records.find(owner);
    if (found == m_records.end()) return records;
    for (const auto& [key, record] : found->second) records.push_back(&record);
    return records;
}

void CContactRecords::Put(const TRecord& record, Msg& message) {
    message.UserInfoV2Present = true;
    message.UserInfoV2 = record.info;
    message.ContactGroupNrV1Present = true;
    message.ContactGroupNrV1 = record.groups;
    message.PhoneNrInfoV1Present = record.hasExtraNumbers;
    message.PhoneNrInfoV1 = record.extraNumbers;
}

std::string CContactRecords::KeepOwn(const std::string& owner, const Msg& message) {
    TOwn& own = m_own[owner];
    std::string note;
    if (message.ForwardInfoV1Present) {
        own.hasForward = true;
        own.forward = message.ForwardInfoV1;
        const auto& first = own.forward.Entries[0];
        note += "forward mode " + std::to_string(own.forward.Mode) + " to " + first.Number +
                (first.Enabled ? " (on)" : " (off)");
    }
    if (message.AreacodeV1Present) {
        own.hasAreaCode = true;
        own.areaCode = message.AreacodeV1.Value;
        note += (note.empty() ? "" : ", ") + std::string("area code ") + own.areaCode;
    }
    return note;
}

void CContactRecords::SeedOwn(const std::string& owner, int32_t forwardMode, const std::string& forwardNumber,
                              const std::string& areaCode) {
    if (m_own.count(owner) != 0 || (forwardMode == 0 && areaCode.empty())) return;
    TOwn& own = m_own[owner];
    own.hasForward = forwardMode != 0;
    own.forward.Mode = forwardMode;
    own.forward.Entries[0].Enabled = true;
    own.forward.Entries[0].Number = forwardNumber;
    own.hasAreaCode = !areaCode.empty();
    own.areaCode = areaCode;
}

void CContactRecords::PutOwn(const std::string& owner, Msg& message) const {
    auto found = m_own.find(owner);
    if (found == m_own.end()) return;
    if (found->second.hasForward) {
        message.ForwardInfoV1Present = true;
        message.ForwardInfoV1 = found->second.forward;
    }
    if (found->second.hasAreaCode) {
        message.AreacodeV1Present = true;
        message.AreacodeV1.Value = found->second.areaCode;
    }
}

}  // namespace testservice
