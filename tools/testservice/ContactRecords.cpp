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

}  // namespace testservice
