#include "contacts/import/ImportFlow.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "contacts/import/ListSort.h"
#include "countries/PhoneNumbers.h"
#include "platform/text/Url.h"
#include "protocol/crypto/ProductInfo.h"

namespace contacts::import {

namespace {

using Types = CVoipSignalingTypes;

// String-table texts.
constexpr uint32_t kTextNotLoggedOn = 558;
constexpr uint32_t kTextServerError = 557;
constexpr uint32_t kTextUnknownReason = 559;
constexpr uint32_t kTextAdding = 555;
constexpr uint32_t kTextMailing = 556;
constexpr uint32_t kTextAlreadyListed = 572;
constexpr uint32_t kTextNoSuchUser = 573;
constexpr uint32_t kTextUnableToAdd = 574;
constexpr uint32_t kTextBadName = 571;

struct TNumberMarker {
    const char* marker;
    Types::EPhoneNrType type;
};
const std::array<TNumberMarker, 12> kNumberMarkers = {{
    {"<#VOIPOUTHOME1#>", Types::pntHome},
    {"<#VOIPOUTHOME2#>", Types::pntHome},
    {"<#VOIPOUTHOME3#>", Types::pntHome},
    {"<#VOIPOUTOFFICE1#>", Types::pntOffice},
    {"<#VOIPOUTOFFICE2#>", Types::pntOffice},
    {"<#VOIPOUTOFFICE3#>", Types::pntOffice},
    {"<#VOIPOUTMOBILE1#>", Types::pntMobile},
    {"<#VOIPOUTMOBILE2#>", Types::pntMobile},
    {"<#VOIPOUTMOBILE3#>", Types::pntMobile},
    {"<#VOIPOUTFAX1#>", Types::pntFax},
    {"<#VOIPOUTFAX2#>", Types::pntFax},
    {"<#VOIPOUTFAX3#>", Types::pntFax},
}};
const std::array<const char*, 4> kNameMarkers = {"<#FIRSTNAME#>", "<#MIDDLENAME#>", "<#LASTNAME#>", "<#COMPANYNAME#>"};
constexpr const char* kEmailMarker = "<#EMAILADDRESS#>";

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}
void RemoveFirst(std::vector<std::string>& list, const std::string& value) {
    if (auto it = std::find(list.begin(), list.end(), value); it != list.end()) list.erase(it);
}
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
bool IsRetryResult(int32_t code) { return code == 4 || code == 5 || code == 14 || code == 29; }
int32_t ResultOf(const CVoipSignalingMessageV2* reply) {
    return reply != nullptr && reply->ResultV1Present ? reply->ResultV1.ResultCode : 0;
}
std::string TelephoneKey(const CContact& contact) { return contact.m_UserName + "<" + contact.GetFirstNumber() + ">"; }

// The number as the pickers list it: cleaned, "+" kept, without blanks.
std::string PickerNumber(const std::string& number) {
    std::string digits;
    CleanPhoneNumber(number, &digits, nullptr, true);
    return digits;
}

// One name marker's value: the bracketed text after it (the marker and the
// brackets are taken out, the marker leaves a blank).
std::string TakeNameValue(std::string& text, const char* marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    const size_t open = text.find('<', at + std::string(marker).size());
    const size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    std::string value;
    if (close != std::string::npos) {
        value = text.substr(open + 1, close - open - 1);
        text.erase(close, 1);
        text.erase(open, 1);
    }
    text.replace(at, std::string(marker).size(), " ");
    return value;
}

bool HasNumberMarker(const std::string& text) {
    for (const auto& m : kNumberMarkers)
        if (text.find(m.marker) != std::string::npos) return true;
    return false;
}

// A user name that is `base` followed by one digit 1 to 9: the variants
// under which the found-contacts table keeps one person's numbers.
bool IsNumberedVariant(const std::string& name, const std::string& base) {
    if (name == base) return true;
    return name.size() == base.size() + 1 && name.compare(0, base.size(), base) == 0 && name.back() >= '1' &&
           name.back() <= '9';
}

}  // namespace

std::string AddressOf(const std::string& entry) {
    const size_t open = entry.find('<');
    if (open == std::string::npos) return {};
    const size_t close = entry.find('>', open);
    if (close == std::string::npos) return {};
    return entry.substr(open + 1, close - open - 1);
}

// ---- Start ------------------------------------------------------------------

void CImportFlow::Start(EImportMode mode) {
    m_adding = false;
    m_mode = mode;
    switch (mode) {
        case ImportMsnSemiAutomatic:
        case ImportMsnManual:
        case TellAFriendHidden:
        case ImportMsnAutomatic:
        case VCardHidden:
        case IncomingContacts:
        case SmsContacts:
        case DirectCallContacts:
            break;
        case TellAFriend:
        case EmailCall:
            if (!m_tellAFriendAddress.empty()) m_invitations.push_back(m_tellAFriendAddress);
            break;
        case ImportSkypeTool:
        case ImportOutlook:
            ClearFoundContacts(false);
            break;
        default:
            m_ready = false;
            return;
    }
    if (m_searchQueryId != 0 && m_host.IsRequestPending(m_searchQueryId)) m_host.RemoveRequest(m_searchQueryId);
    m_ready = true;
}

// ---- Found contacts -----------------------------------------------------------

void CImportFlow::AddFoundContact(CContact& contact, bool showRow) {
    auto copy = std::make_unique<CContact>(contact);
    std::string key = contact.m_UserName;
    for (int digit = 1; m_found.count(key) != 0; ++digit) {
        if (digit > 9) return;
        key = contact.m_UserName + std::to_string(digit);
    }
    copy->m_UserName = contact.m_UserName = key;
    const CContact& stored = *copy;
    m_found.emplace(key, std::move(copy));
    if (!showRow) return;
    TImportRow row;
    row.text = stored.m_DisplayName.empty() ? stored.m_UserName : stored.m_DisplayName + " (" + stored.m_UserName + ")";
    row.key = key;
    CContact known;
    if (stored.m_ContactType == Types::ctUser) {
        const bool inList = m_host.FindContact(stored.m_UserName, Types::ctUser, known);
        row.image = inList ? kImageKnownUser : kImageFoundUser;
        row.checked = !inList;
    } else {
        row.image = kImageNumber;
        row.checked = true;
    }
    InsertRow(std::move(row));
}

bool CImportFlow::GetFoundContact(size_t index, CContact& contact) const {
    if (index >= m_found.size()) return false;
    contact = *std::next(m_found.begin(), static_cast<std::ptrdiff_t>(index))->second;
    return true;
}

bool CImportFlow::FindFoundContact(const std::string& key, CContact& contact) const {
    const auto it = m_found.find(key);
    if (it == m_found.end()) return false;
    contact = *it->second;
    return true;
}

bool CImportFlow::RemoveFoundContact(const std::string& key) { return m_found.erase(key) != 0; }

void CImportFlow::ClearFoundContacts(bool clearRows) {
    m_found.clear();
    if (clearRows) m_rows.clear();
}

void CImportFlow::InsertRow(TImportRow row) { m_rows.insert(m_rows.begin(), std::move(row)); }

void CImportFlow::DeleteRowWithText(const std::string& text) {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const TImportRow& r) { return r.text == text; });
    if (it != m_rows.end()) m_rows.erase(it);
}

// ---- Delivered lists ----------------------------------------------------------

std::string CImportFlow::DoNotImportName() const {
    const std::string user = m_host.GetStoredUsername();
    return user.empty() ? "DoNotImportMsnContactsAgain" : "DoNotImportMsnContactsAgain_" + user;
}

void CImportFlow::ResetLists() {
    m_rows.clear();
    m_queue.clear();
    m_seen.clear();
    m_selectedUsers.clear();
    m_selectedNumbers.clear();
    m_invitations.clear();
    m_found.clear();
}

void CImportFlow::SetReceivedContacts(const std::vector<std::string>& entries) {
    const bool msnOffer = m_mode == ImportMsnSemiAutomatic || m_mode == ImportMsnAutomatic;
    const bool listMode = m_mode == ImportMsnSemiAutomatic || m_mode == ImportMsnManual || m_mode == ImportOutlook ||
                          m_mode == ImportMsnAutomatic || m_mode == VCardHidden;
    if (!listMode) return;
    if (!m_ready) {
        m_host.Close();
        return;
    }
    if (msnOffer) {
        if (m_host.ReadProfileInt(DoNotImportName()) == 1) {
            m_host.Close();
            return;
        }
        m_host.WriteProfileInt(DoNotImportName(), 1);
    }
    ResetLists();
    if (entries.empty()) return;
    if (!m_host.IsLoggedOn()) {
        OnNotLoggedOn();
        return;
    }
    for (const auto& entry : entries) {
        if (m_mode == ImportMsnAutomatic || m_mode == VCardHidden)
            m_queue.push_back(entry);
        else
            ProcessEntry(entry);
    }
    StartSearch();
}

void CImportFlow::ProcessEntry(const std::string& entry) {
    if (HasNumberMarker(entry)) {
        ProcessTelephoneEntry(entry);
        return;
    }
    std::string text = entry;
    if (const size_t at = text.find(kEmailMarker); at != std::string::npos)
        text.erase(at, std::string(kEmailMarker).size());
    for (const char* marker : kNameMarkers) TakeNameValue(text, marker);
    if (!Contains(m_queue, text)) m_queue.push_back(text);
}

void CImportFlow::ProcessTelephoneEntry(std::string text) {
    CContact contact;
    if (const size_t at = text.find(kEmailMarker); at != std::string::npos) {
        text.erase(at, std::string(kEmailMarker).size());
        contact.m_Email = AddressOf(text.substr(at));
    }
    contact.m_FirstName = TakeNameValue(text, kNameMarkers[0]);
    contact.m_MiddleName = TakeNameValue(text, kNameMarkers[1]);
    contact.m_LastName = TakeNameValue(text, kNameMarkers[2]);
    contact.m_Company = TakeNameValue(text, kNameMarkers[3]);
    const std::string name = FormatContactName(contact, "FMLC");
    size_t position = 0;
    int counter = 0;
    bool afterAddress = false;
    while (position < text.size()) {
        Types::EPhoneNrType type = Types::pntHome;
        if (contact.m_Email.empty() || afterAddress) {
            const auto marker = std::find_if(kNumberMarkers.begin(), kNumberMarkers.end(), [&](const TNumberMarker& m) {
                return text.find(m.marker) != std::string::npos;
            });
            if (marker == kNumberMarkers.end()) break;
            text.erase(text.find(marker->marker), std::string(marker->marker).size());
            type = marker->type;
        }
        const size_t open = text.find('<', position);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
        if (close == std::string::npos) break;
        const std::string value = text.substr(open + 1, close - open - 1);
        position = close + 1;
        const std::string rowText = name + (counter < 1 ? "" : std::to_string(counter)) + "<" + value + ">";
        ++counter;
        if (value != contact.m_Email) {
            contact.m_Email.clear();
            contact.m_ContactType = Types::ctPhoneNumber;
            contact.m_UserName = name;
            contact.m_Numbers[0] = value;
            contact.m_NumberTypes[0] = type;
            AddFoundContact(contact, false);
            InsertRow({rowText, kImageNumber, true, contact.m_UserName});
            m_selectedNumbers.push_back(rowText);
        } else {
            counter = 0;
            afterAddress = true;
        }
        m_queue.push_back(rowText);
    }
}

void CImportFlow::SetSkypeContacts(const std::vector<std::string>& entries) {
    ResetLists();
    for (const auto& entry : entries) {
        if (Contains(m_seen, entry)) continue;
        std::string text = entry;
        const size_t at = text.find("<#SKYPEOUT#>");
        if (at == std::string::npos) continue;
        text.erase(at, 12);
        m_queue.push_back(text);
        InsertRow({text, kImageSkypeNumber, true, ""});
        m_selectedUsers.push_back(text);
        m_seen.push_back(entry);
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const TImportRow& a, const TImportRow& b) { return a.text < b.text; });
    m_host.OnSearchShown();
}

// ---- The search -----------------------------------------------------------------

void CImportFlow::StartSearch() {
    m_searching = true;
    m_foundFlag = false;
    m_searchIndex = 0;
    m_vcardIndex = 0;
    m_paused = false;
    LoadRememberedAddresses();
    m_lastQueryId = 0;
    SearchNextAddress();
}

std::string CImportFlow::RememberedKey() const {
    const std::string base = "SOFTWARE\\" + m_host.CompanyName() + "\\" + m_host.ProductName() + "\\Contacts";
    if (m_mode == ImportOutlook) return base + "\\OutlookContacts";
    return base + "\\MsnContacts";
}

void CImportFlow::LoadRememberedAddresses() {
    if (m_mode != ImportMsnSemiAutomatic && m_mode != ImportMsnManual && m_mode != ImportMsnAutomatic &&
        m_mode != ImportOutlook)
        return;
    const std::string key = RememberedKey();
    const std::string inserted = m_host.ReadRegistryString(key, "InsertDate");
    if (inserted.empty()) {
        m_host.WriteRegistryString(key, "InsertDate", std::to_string(m_host.Today()));
    } else {
        const long date = std::strtol(inserted.c_str(), nullptr, 10);
        const long year = date / 10000, month = (date / 100) % 100, day = date % 100;
        const bool valid = date > 20060000 && year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
        if (valid && m_host.DaysSince(static_cast<int32_t>(date)) >= 2) {
            m_host.DeleteRegistryTree(key);
            m_host.WriteRegistryString(key, "InsertDate", std::to_string(m_host.Today()));
            return;
        }
    }
    for (int i = 0;; ++i) {
        const std::string value = m_host.ReadRegistryString(key, "NonVoipList_" + std::to_string(i));
        if (value.empty()) break;
        m_remembered.push_back(value);
    }
}

bool CImportFlow::GetCurrentAddress(std::string& address) {
    if (m_searchIndex >= m_queue.size()) return false;
    const std::string& entry = m_queue[m_searchIndex];
    address = entry.find('<') == std::string::npos ? entry : AddressOf(entry);
    return !Contains(m_remembered, entry) && !Contains(m_remembered, address);
}

void CImportFlow::Search(const std::string& address) {
    Types::IESearchInfoV3 search;
    search.Kind = 4;
    search.SearchText = address;
    search.MaximumAge = 0xFFFF;
    search.Flag = true;
    if (!m_host.SearchUsersV3(m_searchQueryId, search)) AdvanceSearch();
}

void CImportFlow::SetPaused(bool paused) {
    const bool resumed = m_paused && !paused;
    m_paused = paused;
    if (!resumed || m_searchIndex >= m_queue.size()) return;
    m_searching = true;
    m_foundFlag = false;
    SearchNextAddress();
}

void CImportFlow::SearchNextAddress() {
    if (m_paused) {
        OnSearchFinished();
        return;
    }
    std::string address;
    if (GetCurrentAddress(address) && !address.empty() && m_host.IsValidEmailAddress(address)) {
        Search(address);
        return;
    }
    AdvanceSearch();
}

void CImportFlow::AdvanceSearch() {
    m_retryCount = 0;
    m_foundFlag = false;
    ++m_searchIndex;
    if (m_searchIndex >= m_queue.size()) {
        OnSearchFinished();
    } else if (m_host.IsLoggedOn()) {
        SearchNextAddress();
    } else {
        OnNotLoggedOn();
    }
}

bool CImportFlow::TakeFoundUser(const CVoipSignalingMessageV2& reply, CContact& contact) {
    if (reply.UserInfoV2ListPresent && !reply.UserInfoV2List.empty()) {
        m_lastQueryId = reply.QueryIdV1Present ? reply.QueryIdV1 : 0;
        ContactFromSignalingMessage(reply, contact, &reply.UserInfoV2List.front());
        return true;
    }
    if (reply.UserInfoV2Present) {
        m_lastQueryId = 0;
        ContactFromSignalingMessage(reply, contact, &reply.UserInfoV2);
        return true;
    }
    return false;
}

void CImportFlow::OnSearchReply(uint16_t queryId, uint16_t status, const CVoipSignalingMessageV2* reply) {
    if (queryId != m_searchQueryId) return;
    if (m_mode == TellAFriendHidden) {
        CContact contact;
        if (status == 0 && ResultOf(reply) == 1 && TakeFoundUser(*reply, contact) &&
            contact.m_UserName == m_tellAFriendName && !IsKnownContact(contact.m_UserName)) {
            // Shown and asked, not added unseen.
            // Chosen by its user name: a search by name brings no address.
            AddFoundContact(contact, true);
            m_selectedUsers.push_back(contact.m_UserName);
            m_tellAFriendName.clear();
            m_host.OnSearchShown();
        } else if (status == 1 && m_host.IsRequestPending(queryId)) {
            m_host.RemoveRequest(queryId);
        }
        return;
    }
    if (status != 0) {
        if (m_host.IsRequestPending(queryId)) m_host.RemoveRequest(queryId);
        AdvanceSearch();
        return;
    }
    const int32_t result = ResultOf(reply);
    if (result == 1) {
        m_retryCount = 0;
        const int32_t replyQuery = reply->QueryIdV1Present ? reply->QueryIdV1 : 0;
        if (m_lastQueryId > 0) {
            if (m_lastQueryId == replyQuery) {
                AdvanceSearch();
                return;
            }
            m_lastQueryId = 0;
        }
        CContact contact;
        if (!TakeFoundUser(*reply, contact)) {
            AdvanceSearch();
            return;
        }
        OnUserFound(std::move(contact));
    } else if (IsRetryResult(result) && ++m_retryCount <= 2) {
        m_host.SetTimer(SearchContactTimer, kSearchRetryMs);
    } else {
        AdvanceSearch();
    }
}

void CImportFlow::OnUserFound(CContact contact) {
    if (m_searchIndex >= m_queue.size()) return;
    std::string address;
    const std::string& entry = m_queue[m_searchIndex];
    address = entry.find('<') == std::string::npos ? entry : AddressOf(entry);
    if (m_host.IsValidEmailAddress(address)) {
        contact.m_Email = address;
        AddFoundContact(contact, false);
        if (!Contains(m_invitations, address)) {
            CContact known;
            if (m_host.FindContact(contact.m_UserName, 0, known)) {
                InsertRow({entry, kImageKnownUser, false, ""});
            } else {
                m_selectedUsers.push_back(address);
                InsertRow({entry, kImageFoundUser, true, ""});
            }
        }
    }
    m_foundFlag = true;
}

void CImportFlow::OnSearchFinished() {
    m_searching = false;
    std::vector<TSortRecord> records;
    for (size_t i = 0; i < m_rows.size(); ++i)
        records.push_back({i, m_rows[i].text, m_rows[i].image, static_cast<int32_t>(i)});
    SortRecords(records, kSortText, true);
    SortRecords(records, kSortNumberThenImage, true);
    std::vector<TImportRow> sorted;
    for (const auto& record : records) sorted.push_back(m_rows[record.savedData]);
    m_rows = std::move(sorted);
    // Every mode shows what was found and lets the user choose: nothing is
    // added or mailed unseen.
    m_host.OnSearchShown();
}

void CImportFlow::OnNotLoggedOn() {
    const std::string user = m_host.GetStoredUsername();
    const std::string name = user.empty() ? "MsnMessengerCounter" : "MsnMessengerCounter_" + user;
    const uint32_t counter = m_host.ReadProfileInt(name);
    m_host.WriteProfileInt(name, counter > 0 ? counter - 1 : 0);
    m_host.ShowMessage(m_host.Text(kTextNotLoggedOn));
    m_host.Close();
}

void CImportFlow::SetTellAFriendName(const std::string& name) {
    m_tellAFriendName = name;
    if (m_mode != TellAFriendHidden) return;
    if (name.size() > 2) {
        Types::IESearchInfoV2 search;
        search.SearchText = name;
        search.MaximumAge = 0xFFFF;
        m_host.SearchUsers(m_searchQueryId, search);
    }
}

bool CImportFlow::IsKnownContact(const std::string& name) {
    CContact known;
    return m_host.FindContact(name, 0, known);
}

// ---- Check boxes --------------------------------------------------------------------

void CImportFlow::SetChecked(size_t index, bool checked) {
    if (index >= m_rows.size()) return;
    TImportRow& row = m_rows[index];
    row.checked = checked;
    // A row of a user found by name stands for its user name.
    const std::string address = m_mode == TellAFriendHidden ? row.key : AddressOf(row.text);
    if (!checked) {
        const std::string key = m_mode == ImportSkypeTool ? row.text : address;
        RemoveFirst(m_invitations, key);
        RemoveFirst(m_selectedUsers, key);
        RemoveFirst(m_selectedNumbers, row.text);
        RemoveFirst(m_smsPicks, row.text);
        RemoveFirst(m_directCallPicks, address);
        return;
    }
    switch (m_mode) {
        case ImportSkypeTool:
            for (const auto& seen : m_seen) {
                std::string copy = seen;
                bool skypeOut = false;
                for (const char* marker : {"<#NA#>", "<#ONLINE#>", "<#OFFLINE#>", "<#AWAY#>", "<#SKYPEOUT#>"}) {
                    if (const size_t at = copy.find(marker); at != std::string::npos) {
                        skypeOut = std::string(marker) == "<#SKYPEOUT#>";
                        copy.erase(at, std::string(marker).size());
                        break;
                    }
                }
                if (copy == row.text) (skypeOut ? m_selectedUsers : m_invitations).push_back(copy);
            }
            break;
        case SmsContacts:
            m_smsPicks.push_back(row.text);
            break;
        case DirectCallContacts:
            m_directCallPicks.push_back(address);
            break;
        default: {
            const auto byMail = std::find_if(m_found.begin(), m_found.end(),
                                             [&](const auto& f) { return f.second->m_Email == address; });
            const auto byNumber = std::find_if(m_found.begin(), m_found.end(),
                                               [&](const auto& f) { return f.second->GetFirstNumber() == address; });
            if (byMail != m_found.end() || (m_mode == TellAFriendHidden && m_found.count(address) != 0))
                m_selectedUsers.push_back(address);
            else if (byNumber != m_found.end())
                m_selectedNumbers.push_back(row.text);
            else
                m_invitations.push_back(address);
        }
    }
}

// ---- Next ---------------------------------------------------------------------------------

void CImportFlow::OnNext() {
    switch (m_mode) {
        case ImportMsnSemiAutomatic:
        case ImportMsnManual:
        case ImportOutlook:
        case ImportMsnAutomatic:
        case VCardHidden:
        case TellAFriendHidden:
        case ImportSkypeTool:
            // The round's replies may come while the wait dialog runs in here.
            m_addIndex = 0;
            if (m_adding) {
                m_host.Close();
                break;
            }
            m_adding = true;
            if (!(m_mode == ImportSkypeTool ? SendNextSkypeNumber() : SendNextContact())) m_host.Close();
            break;
        case TellAFriend:
        case EmailCall:
            StartMailRound();
            break;
        case SmsContacts:
        case DirectCallContacts: {
            auto& picks = m_mode == SmsContacts ? m_smsPicks : m_directCallPicks;
            const std::string separator = m_host.GetListSeparator().substr(0, 1);
            std::string joined;
            for (size_t i = 0; i < picks.size(); ++i) {
                joined += picks[i];
                if (i + 1 < picks.size() && !picks[i + 1].empty()) joined += separator.empty() ? "," : separator;
            }
            picks.clear();
            m_host.HandOver(m_mode, joined);
            m_host.Close();
            break;
        }
        default:
            m_host.Close();
    }
}

// ---- Adding -------------------------------------------------------------------------------

void CImportFlow::SendContact(const CContact& contact) {
    m_host.SetTimer(AddContactTimer, kAddTimeoutMs);
    m_host.SendContactRequest(m_addRequestId, contact);
    RunBusy(kTextAdding);
}

void CImportFlow::RunBusy(uint32_t text) {
    if (m_busyOpen) return;
    m_busyOpen = true;
    m_host.RunBusy(m_host.Text(text));
}

void CImportFlow::EndBusy() {
    if (!m_busyOpen) return;
    m_busyOpen = false;
    m_host.EndBusy();
}

bool CImportFlow::SendNextContact() {
    for (; m_addIndex < m_found.size(); ++m_addIndex) {
        const CContact& contact = *std::next(m_found.begin(), static_cast<std::ptrdiff_t>(m_addIndex))->second;
        if (Contains(m_selectedNumbers, TelephoneKey(contact))) {
            if (SendTelephoneChoice(contact)) return true;
        } else if ((!contact.m_Email.empty() && Contains(m_selectedUsers, contact.m_Email)) ||
                   (m_mode == TellAFriendHidden && Contains(m_selectedUsers, contact.m_UserName))) {
            if (SendUserChoice(contact)) return true;
        }
    }
    return false;
}

bool CImportFlow::SendTelephoneChoice(CContact contact) {
    size_t merged = 0;
    bool deleted = false;
    for (auto it = std::next(m_found.begin(), static_cast<std::ptrdiff_t>(m_addIndex));
         it != m_found.end() && merged < contact.m_Numbers.size(); ++it) {
        const CContact& other = *it->second;
        const std::string key = TelephoneKey(other);
        if (!Contains(m_selectedNumbers, key) || !IsNumberedVariant(other.m_UserName, contact.m_UserName)) continue;
        contact.m_Numbers[merged] = other.GetFirstNumber();
        contact.m_NumberTypes[merged] = other.m_NumberTypes[0];
        ++merged;
        RemoveFirst(m_selectedNumbers, key);
        const size_t before = m_rows.size();
        DeleteRowWithText(key);
        deleted = deleted || m_rows.size() != before;
    }
    if (!deleted || IsKnownContact(contact.m_UserName)) return false;
    SendContact(contact);
    return true;
}

bool CImportFlow::SendUserChoice(const CContact& contact) {
    RemoveFirst(m_selectedUsers, m_mode == TellAFriendHidden ? contact.m_UserName : contact.m_Email);
    const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const TImportRow& r) {
        return m_mode == TellAFriendHidden ? r.key == contact.m_UserName : AddressOf(r.text) == contact.m_Email;
    });
    if (row != m_rows.end()) m_rows.erase(row);
    if (IsKnownContact(contact.m_UserName)) return false;
    SendContact(contact);
    return true;
}

bool CImportFlow::SendNextSkypeNumber() {
    while (!m_selectedUsers.empty()) {
        const std::string entry = m_selectedUsers.front();
        m_selectedUsers.erase(m_selectedUsers.begin());
        const size_t open = entry.find('<');
        const std::string name = open == std::string::npos || open == 0 ? entry : entry.substr(0, open - 1);
        const size_t before = m_rows.size();
        DeleteRowWithText(entry);
        if (m_rows.size() == before) continue;
        CContact contact;
        contact.m_UserName = name;
        contact.m_ContactType = Types::ctPhoneNumber;
        contact.m_NumberTypes[0] = static_cast<Types::EPhoneNrType>(0);
        contact.m_Numbers[0] = AddressOf(entry);
        if (IsKnownContact(name)) continue;
        SendContact(contact);
        return true;
    }
    return false;
}

// ---- Contacts another user sent ---------------------------------------------------------------

bool CImportFlow::KeepReceivedChoices() {
    for (const TImportRow& row : m_rows) {
        const auto it = m_found.find(row.key);
        if (row.key.empty() || it == m_found.end()) continue;
        if (row.checked && it->second->m_ContactType == Types::ctPhoneNumber) {
            uint16_t requestId = 0;
            m_host.SendContactRequest(requestId, *it->second);
        }
        if (!row.checked || it->second->m_ContactType == Types::ctPhoneNumber) m_found.erase(it);
    }
    if (m_found.empty()) m_rows.clear();
    return !m_found.empty();
}

void CImportFlow::SendReceivedContacts() {
    for (auto& [key, contact] : m_found) {
        contact->SetApprovalText(m_messageText);
        uint16_t requestId = 0;
        m_host.SendContactRequest(requestId, *contact);
    }
    ClearFoundContacts(true);
    m_host.Close();
}

// Every reply of the round counts (no one request is waited for).
void CImportFlow::OnReceivedContactReply(uint16_t status, const CVoipSignalingMessageV2* reply) {
    EndBusy();
    if (status != 0) {
        m_host.ShowMessage(m_host.Text(kTextUnableToAdd));
        return;
    }
    const int32_t result = ResultOf(reply);
    static constexpr std::pair<int32_t, uint32_t> kTexts[] = {
        {2, kTextAlreadyListed}, {3, kTextNoSuchUser}, {4, kTextServerError}, {7, kTextNotLoggedOn}, {8, kTextBadName}};
    if (result == 1) return;
    for (const auto& [code, text] : kTexts)
        if (code == result) {
            m_host.ShowMessage(m_host.Text(text));
            return;
        }
    std::string text = m_host.Text(kTextUnknownReason);
    ReplaceAll(text, "%d", std::to_string(result));
    m_host.ShowMessage(text);
}

void CImportFlow::OnAddContactReply(uint16_t requestId, uint16_t status, const CVoipSignalingMessageV2* reply) {
    if (m_mode == IncomingContacts) {
        OnReceivedContactReply(status, reply);
        return;
    }
    if (requestId != m_addRequestId) return;
    m_host.KillTimer(AddContactTimer);
    const int32_t result = ResultOf(reply);
    if (m_mode == ImportSkypeTool) {
        if (!SendNextSkypeNumber()) {
            EndBusy();
            m_host.Close();
        }
        return;
    }
    if (status != 0 || result < 1 || result > 3) {
        EndBusy();
        m_host.Close();
        return;
    }
    ++m_addIndex;
    if (!SendNextContact()) {
        EndBusy();
        m_host.Close();
    }
}

void CImportFlow::OnAddTimeout() {
    if (m_host.IsRequestPending(m_addRequestId)) m_host.RemoveRequest(m_addRequestId);
    const bool more = m_mode == ImportSkypeTool ? SendNextSkypeNumber() : (++m_addIndex, SendNextContact());
    if (more) return;
    EndBusy();
    m_host.Close();
}

// ---- Invitations ------------------------------------------------------------------------------

void CImportFlow::StartMailRound() {
    if (!m_sendMail) {
        m_host.Close();
        return;
    }
    ReplaceAll(m_messageText, "\r\n", "<BR>");
    m_mailPosition = 0;
    if (!SendNextMail()) {
        m_host.Close();
        return;
    }
    RunBusy(kTextMailing);
}

// The next address that does not belong to a user of the service and is a
// valid address; addresses that are not are passed over.
bool CImportFlow::SendNextMail() {
    for (; m_mailPosition < m_invitations.size(); ++m_mailPosition) {
        const std::string& address = m_invitations[m_mailPosition];
        if (Contains(m_selectedUsers, address) || !m_host.IsValidEmailAddress(address)) continue;
        std::string email, user, display;
        m_host.GetOwnAccount(email, user, display);
        Types::IEMailRequestV1 request;
        request.Text1 = user;
        request.Text2 = email;
        request.Text3 = kMailTemplate;
        // Each value encoded on its own: a typed ";" or "=" stays in its value.
        request.Text4 = "from=" + platform::text::PercentEncode(display.empty() ? user : display) +
                        ";to=" + platform::text::PercentEncode(address) +
                        ";body=" + platform::text::PercentEncode(m_messageText);
        request.Value1 = 0;
        request.Value2 = static_cast<uint16_t>(GetZelProductNumber());
        m_host.SetTimer(MailRequestTimer, kMailTimeoutMs);
        m_host.SendMailRequest(request);
        return true;
    }
    return false;
}

void CImportFlow::EndMailRound(const std::string& text) {
    ReplaceAll(m_messageText, "<BR>", "\r\n");
    EndBusy();
    m_host.ShowMessage(text);
}

void CImportFlow::OnMailReply(const CVoipSignalingMessageV2* reply) {
    if (reply == nullptr || (m_mode != TellAFriend && m_mode != EmailCall)) return;
    m_host.KillTimer(MailRequestTimer);
    ++m_mailPosition;
    const int32_t result = ResultOf(reply);
    if (result == 1) {
        if (!SendNextMail()) {
            EndBusy();
            m_host.Close();
        }
    } else if (result == 4 || result == 5 || result == 14 || result == 16 || result == 29) {
        EndMailRound(m_host.Text(kTextServerError));
    } else if (result == 7) {
        EndMailRound(m_host.Text(kTextNotLoggedOn));
    } else {
        std::string text = m_host.Text(kTextUnknownReason);
        ReplaceAll(text, "%d", std::to_string(result));
        EndMailRound(text);
    }
}

// ---- Timers -------------------------------------------------------------------------------------

void CImportFlow::OnTimer(uint32_t id) {
    m_host.KillTimer(id);
    switch (id) {
        case AddContactTimer:
            OnAddTimeout();
            break;
        case MailRequestTimer:
            EndBusy();
            m_host.EndMailRequest();
            ReplaceAll(m_messageText, "<BR>", "\r\n");
            m_host.ShowMessage(m_host.Text(kTextServerError));
            break;
        case SearchContactTimer:
            SearchNextAddress();
            break;
        default:
            break;
    }
}

// ---- Pickers ---------------------------------------------------------------------------------------

void CImportFlow::FillDirectCallNumbers() {
    m_directCallPicks.clear();
    m_rows.clear();
    std::vector<std::string> listed;
    CContact contact;
    for (bool more = m_host.GetFirstContact(contact); more; more = m_host.GetNextContact(contact)) {
        const std::string name = FormatContactName(contact, "FMLC");
        for (size_t slot = 0; slot < contact.m_Numbers.size(); ++slot) {
            const auto type = contact.m_NumberTypes[slot];
            if (type != Types::pntHome && type != Types::pntOffice && type != Types::pntMobile) continue;
            const std::string number = PickerNumber(contact.m_Numbers[slot]);
            if (contact.m_Numbers[slot].empty() || number.size() <= 2 || Contains(listed, number)) continue;
            listed.push_back(number);
            InsertRow({name.empty() ? number : name + " <" + number + ">",
                       type == Types::pntMobile ? kImageMobile : kImageNumber, false, ""});
        }
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const TImportRow& a, const TImportRow& b) { return a.text < b.text; });
}

void CImportFlow::FillSmsNumbers(const std::string& name, const std::string& number, bool all) {
    if (!all) {
        const std::string cleaned = PickerNumber(number);
        if (name.empty() || number.empty() || cleaned.size() <= 2) return;
        const std::string text = name + " <" + cleaned + ">";
        for (const auto& row : m_rows)
            if (row.text == text || AddressOf(row.text) == cleaned) return;
        InsertRow({text, kImageMobile, true, ""});
        m_smsPicks.push_back(text);
        return;
    }
    m_smsPicks.clear();
    m_rows.clear();
    std::vector<std::string> listed;
    CContact contact;
    for (bool more = m_host.GetFirstContact(contact); more; more = m_host.GetNextContact(contact)) {
        std::vector<std::string> numbers;
        if (contact.m_ContactType == Types::ctLocal) {
            std::string first;
            if (contact.GetFirstMobileNumber(&first, nullptr)) numbers.push_back(first);
        } else {
            for (size_t slot = 0; slot < contact.m_Numbers.size(); ++slot)
                if (contact.m_NumberTypes[slot] == Types::pntMobile) numbers.push_back(contact.m_Numbers[slot]);
        }
        const std::string name = FormatContactName(contact, "FMLC");
        for (const auto& raw : numbers) {
            const std::string cleaned = PickerNumber(raw);
            if (raw.empty() || cleaned.size() <= 2 || Contains(listed, cleaned)) continue;
            listed.push_back(cleaned);
            InsertRow({name.empty() ? cleaned : name + " <" + cleaned + ">", kImageMobile, false, ""});
        }
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const TImportRow& a, const TImportRow& b) { return a.text < b.text; });
}

}  // namespace contacts::import
