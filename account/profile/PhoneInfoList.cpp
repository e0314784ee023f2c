#include "account/profile/PhoneInfoList.h"

#include <utility>

#include "contacts/Contact.h"

namespace account {

using Tav::Ng::Synchronization::CFrameworkLock;

CPhoneInfoList& CPhoneInfoList::GetInstance() {
    static CPhoneInfoList list;
    return list;
}

std::string CPhoneInfoList::StripPlus(const std::string& number) {
    const size_t first = number.find_first_not_of('+');
    if (first == std::string::npos) return {};
    const size_t last = number.find_last_not_of('+');
    return number.substr(first, last - first + 1);
}

void CPhoneInfoList::Fill(const CContact& own, const std::string& callerId) {
    std::vector<TPhoneInfo> entries;
    if (!own.m_InNumber.empty()) {
        const std::string number = own.m_InNumber[0] == '+' ? own.m_InNumber : "+" + own.m_InNumber;
        entries.push_back(TPhoneInfo{number, 0, true, -1, pikVoipIn});
    }
    for (size_t slot = 0; slot < own.m_Numbers.size(); ++slot) {
        if (own.m_Numbers[slot].empty()) continue;
        entries.push_back(TPhoneInfo{own.m_Numbers[slot], static_cast<int32_t>(own.m_NumberTypes[slot]),
                                     own.m_NumberVerified[slot], static_cast<int32_t>(slot), pikNumber});
    }
    entries.push_back(TPhoneInfo{kNoCallerIdText, 0, true, -1, pikNoCallerId});
    Assign(std::move(entries), callerId);
}

void CPhoneInfoList::Assign(std::vector<TPhoneInfo> entries, const std::string& callerId) {
    CFrameworkLock lock;
    m_entries = std::move(entries);
    m_callerId = callerId;
}

int32_t CPhoneInfoList::GetCount() const {
    CFrameworkLock lock;
    return static_cast<int32_t>(m_entries.size());
}

CPhoneInfoList::TPhoneInfo CPhoneInfoList::GetAt(int32_t index) const {
    CFrameworkLock lock;
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return {};
    return m_entries[static_cast<size_t>(index)];
}

std::vector<CPhoneInfoList::TPhoneInfo> CPhoneInfoList::GetEntries() const {
    CFrameworkLock lock;
    return m_entries;
}

int32_t CPhoneInfoList::FindLocked(const std::string& number) const {
    const std::string wanted = StripPlus(number);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (StripPlus(m_entries[i].m_csNumber) == wanted) return static_cast<int32_t>(i);
    return -1;
}

int32_t CPhoneInfoList::FindNumber(const std::string& number) const {
    CFrameworkLock lock;
    return FindLocked(number);
}

void CPhoneInfoList::SetVerified(const std::string& number, bool verified) {
    CFrameworkLock lock;
    const std::string wanted = StripPlus(number);
    for (TPhoneInfo& entry : m_entries)
        if (StripPlus(entry.m_csNumber) == wanted) entry.m_bVerified = verified;
}

int32_t CPhoneInfoList::RemoveNumber(const std::string& number) {
    CFrameworkLock lock;
    int32_t removed = 0;
    for (int32_t i = FindLocked(number); i >= 0; i = FindLocked(number)) {
        m_entries.erase(m_entries.begin() + i);
        ++removed;
    }
    return removed;
}

void CPhoneInfoList::SetCallerId(std::string callerId) {
    CFrameworkLock lock;
    m_callerId = std::move(callerId);
}

std::string CPhoneInfoList::GetCallerId() const {
    CFrameworkLock lock;
    return m_callerId;
}

}  // namespace account
