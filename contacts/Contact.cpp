#include "contacts/Contact.h"

#include <sys/stat.h>

#include <string_view>
#include <tuple>

#include "contacts/ContactServices.h"
#include "countries/PhoneNumbers.h"
#include "platform/files/SafeName.h"

using Sig = CVoipSignalingTypes;

namespace {

// Leading '+' characters, then leading '0' characters, taken off.
std::string_view StripPlusAndZeros(std::string_view number) {
    while (!number.empty() && number.front() == '+') number.remove_prefix(1);
    while (!number.empty() && number.front() == '0') number.remove_prefix(1);
    return number;
}

std::string Trim(std::string_view text, std::string_view characters) {
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(characters);
    return std::string(text.substr(first, last - first + 1));
}

bool IsMobile(uint32_t type) { return type == Sig::pntMobile; }
bool IsDialable(uint32_t type) { return type != Sig::pntFax; }

std::string CrLfToBlank(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.replace(at, 2, " ");
    return text;
}

}  // namespace

bool IsOnlineStatus(int32_t status) {
    return status == Sig::usOnline || status == Sig::usAway || status == Sig::usNotAvailable || status == Sig::usBusy ||
           status == Sig::usOnline8;
}

void CContact::NormalizeLanguage(CVoipCommonTypes::ELanguage& language) {
    if (language == -1 || language == 0xFFFF) language = CVoipCommonTypes::lngNone;
}

CContact& CContact::operator=(const CContact& other) {
    if (this == &other) return *this;
    Clear();
    NormalizeLanguage(other.m_Language);
    m_GroupNumber = other.m_GroupNumber;
    m_ContactType = other.m_ContactType;
    m_UserName = other.m_UserName;
    m_DisplayName = other.m_DisplayName;
    m_Sex = other.m_Sex;
    m_Email = other.m_Email;
    m_Url = other.m_Url;
    m_Province = other.m_Province;
    m_City = other.m_City;
    m_Address = other.m_Address;
    m_FirstName = other.m_FirstName;
    m_MiddleName = other.m_MiddleName;
    m_LastName = other.m_LastName;
    m_Company = other.m_Company;
    m_Zipcode = other.m_Zipcode;
    m_Areacode = other.m_Areacode;
    m_NumberTypes = other.m_NumberTypes;
    m_Numbers = other.m_Numbers;
    m_NumberVerified = other.m_NumberVerified;
    m_Status = other.m_Status;
    m_Birthday = other.m_Birthday;
    // Copies carry the IN number too: the profile update and the contact
    // export read it from copies.
    m_InNumber = other.m_InNumber;
    m_UserInfoFlag = other.m_UserInfoFlag;
    m_Country = other.m_Country;
    m_Language = other.m_Language;
    m_ForwardMode = other.m_ForwardMode;
    m_ForwardEnabled = other.m_ForwardEnabled;
    m_ForwardNumbers = other.m_ForwardNumbers;
    m_ApprovalText = other.m_ApprovalText;
    m_ForwardingActive = other.m_ForwardingActive;
    m_ExtraNumberTypes = other.m_ExtraNumberTypes;
    m_ExtraNumbers = other.m_ExtraNumbers;
    m_FreeNumbers = other.m_FreeNumbers;
    m_FreeNumberTypes = other.m_FreeNumberTypes;
    m_StatusTime = other.m_StatusTime;
    m_PictureByteSum = other.m_PictureByteSum;
    m_HasPictureChecksum = other.m_HasPictureChecksum;
    m_PictureChecksum = other.m_PictureChecksum;
    m_CapabilityThird = other.m_CapabilityThird;
    m_CapabilityPeerCall = other.m_CapabilityPeerCall;
    m_CapabilitySecond = other.m_CapabilitySecond;
    m_Platform = other.m_Platform;
    m_ConnectionMethod = other.m_ConnectionMethod;
    m_HasCapabilities = other.m_HasCapabilities;
    m_HasConnectionMethod = other.m_HasConnectionMethod;
    return *this;
}

void CContact::Clear() {
    const TDate birthday = m_Birthday;
    const bool userInfoFlag = m_UserInfoFlag;
    const bool hasChecksum = m_HasPictureChecksum;
    const uint32_t checksum = m_PictureChecksum;
    // Member-wise, not through operator=, which clears first.
    CContact cleared;
    cleared.m_GroupNumber = 1;
    cleared.m_Status = 0;
    cleared.m_NumberTypes.fill(Sig::pntUnspecified);
    cleared.m_ExtraNumberTypes.fill(Sig::pntUnspecified);
    cleared.m_Birthday = birthday;
    cleared.m_UserInfoFlag = userInfoFlag;
    cleared.m_HasPictureChecksum = hasChecksum;
    cleared.m_PictureChecksum = checksum;
    *this = std::move(cleared);
}

bool CContact::operator==(const CContact& other) const {
    NormalizeLanguage(m_Language);
    NormalizeLanguage(other.m_Language);
    const auto fields = [](const CContact& c) {
        return std::tie(c.m_GroupNumber, c.m_ContactType, c.m_UserName, c.m_DisplayName, c.m_Sex, c.m_Email, c.m_Url,
                        c.m_Province, c.m_City, c.m_Address, c.m_FirstName, c.m_MiddleName, c.m_LastName, c.m_Company,
                        c.m_Zipcode, c.m_Areacode, c.m_Language, c.m_Country, c.m_NumberTypes, c.m_Numbers, c.m_Status,
                        c.m_Birthday.Year, c.m_Birthday.Month, c.m_Birthday.Day, c.m_UserInfoFlag, c.m_ForwardMode,
                        c.m_ForwardEnabled, c.m_ForwardNumbers, c.m_ApprovalText, c.m_ForwardingActive, c.m_StatusTime,
                        c.m_NumberVerified, c.m_ExtraNumberTypes, c.m_ExtraNumbers, c.m_CapabilityThird,
                        c.m_CapabilityPeerCall, c.m_CapabilitySecond, c.m_Platform, c.m_ConnectionMethod);
    };
    return fields(*this) == fields(other);
}

void CContact::SetForwardInfo(const Sig::IEForwardInfoV1* info) {
    m_ForwardMode = info ? info->Mode : 0;
    for (size_t i = 0; i < 3; ++i) {
        m_ForwardEnabled[i] = info ? info->Entries[i].Enabled : false;
        m_ForwardNumbers[i] = info ? info->Entries[i].Number : std::string();
    }
}

void CContact::SetExtraNumbers(const Sig::IEPhoneNrInfoV1* info) {
    if (!info) return;
    m_ExtraNumberTypes = info->Types;
    m_ExtraNumbers = info->Numbers;
}

void CContact::GetExtraNumbers(Sig::IEPhoneNrInfoV1* info) const {
    if (!info) return;
    info->Types = m_ExtraNumberTypes;
    info->Numbers = m_ExtraNumbers;
}

std::string CContact::GetFirstNumber() const {
    for (const std::string& number : m_Numbers)
        if (!number.empty()) return number;
    return {};
}

int32_t CContact::CountNumbers() const {
    int32_t count = 0;
    for (size_t i = 0; i < 5; ++i) count += (m_Numbers[i].empty() ? 0 : 1) + (m_ExtraNumbers[i].empty() ? 0 : 1);
    return count;
}

int32_t CContact::FindNumberSlot(const std::string& number) const {
    for (int32_t i = 0; i < 5; ++i)
        if (ComparePhoneNumbers(number, m_Numbers[i], m_Country, true, true)) return i;
    return -1;
}

int32_t CContact::FindNumber(const std::string& number, Sig::EPhoneNrType& type) const {
    const std::string_view wanted = StripPlusAndZeros(number);
    for (int32_t i = 0; i < 5; ++i) {
        if (StripPlusAndZeros(m_Numbers[i]) != wanted) continue;
        type = m_NumberTypes[i];
        return i;
    }
    return -1;
}

int32_t CContact::AddNormalizedNumber(const std::string& number) const {
    for (int32_t i = 0; i < 5; ++i) {
        if (!m_Numbers[i].empty()) continue;
        std::string normalised = number;
        if (!NormalizePhoneNumber(normalised, m_Country, false)) continue;
        CContact copy(*this);
        const size_t digits = normalised.find_first_not_of('+');
        copy.m_Numbers[i] = "+" + (digits == std::string::npos ? std::string() : normalised.substr(digits));
        copy.m_NumberTypes[i] = Sig::pntHome;
        GetContactServices().UpdateContact(copy);
        return i;
    }
    return -1;
}

bool CContact::HasFlaggedNumber(const std::string& number) const {
    const std::string_view wanted = StripPlusAndZeros(number);
    for (size_t i = 0; i < 5; ++i)
        if (m_NumberVerified[i] && StripPlusAndZeros(m_Numbers[i]) == wanted) return true;
    return false;
}

bool CContact::IsVerifiedNumber(const std::string& number, int32_t slot) const {
    if (slot >= 0 && slot < 5) return m_NumberVerified[slot] && m_Numbers[slot] == number;
    if (slot != -1) return false;
    for (size_t i = 0; i < 5; ++i)
        if (m_NumberVerified[i] && m_Numbers[i] == number) return true;
    return false;
}

bool CContact::IsOwnNumber(const std::string& number) const {
    if (ComparePhoneNumbers(number, m_InNumber, m_Country, true, true)) return true;
    for (size_t i = 0; i < 5; ++i)
        if (m_NumberVerified[i] && ComparePhoneNumbers(number, m_Numbers[i], m_Country, true, true)) return true;
    return false;
}

bool CContact::GetFirstVerifiedNumber(std::string& number) const {
    for (size_t i = 0; i < 5; ++i) {
        if (!m_NumberVerified[i]) continue;
        number = m_Numbers[i];
        return true;
    }
    return false;
}

bool CContact::GetFirstVerifiedMobileNumber(std::string& number) const {
    for (size_t i = 0; i < 5; ++i) {
        if (!m_NumberVerified[i] || m_NumberTypes[i] != Sig::pntMobile) continue;
        number = m_Numbers[i];
        return true;
    }
    return false;
}

void CContact::GetCallerIdNumbers(std::vector<std::string>& numbers) const {
    numbers.push_back(m_UserName);
    for (size_t i = 0; i < 5; ++i)
        if (m_NumberVerified[i]) numbers.push_back(m_Numbers[i]);
}

void CContact::GetMobileNumbers(std::vector<std::string>& numbers) const {
    if (m_ContactType == Sig::ctLocal) {
        for (size_t i = 0; i < m_FreeNumbers.size() && i < m_FreeNumberTypes.size(); ++i)
            if (!m_FreeNumbers[i].empty() && IsMobile(m_FreeNumberTypes[i])) numbers.push_back(m_FreeNumbers[i]);
        return;
    }
    for (size_t i = 0; i < 5; ++i)
        if (!m_Numbers[i].empty() && IsMobile(m_NumberTypes[i])) numbers.push_back(m_Numbers[i]);
    for (size_t i = 0; i < 5; ++i)
        if (!m_ExtraNumbers[i].empty() && IsMobile(m_ExtraNumberTypes[i])) numbers.push_back(m_ExtraNumbers[i]);
}

template <typename TTest>
bool CContact::GetFirstNumberOf(TTest test, std::string* number, int32_t* slot) const {
    const auto found = [&](const std::string& text, int32_t index) {
        if (number) *number = text;
        if (slot) *slot = index;
        return true;
    };
    if (m_ContactType == Sig::ctLocal) {
        for (size_t i = 0; i < m_FreeNumbers.size() && i < m_FreeNumberTypes.size(); ++i)
            if (!m_FreeNumbers[i].empty() && test(m_FreeNumberTypes[i]))
                return found(m_FreeNumbers[i], static_cast<int32_t>(i));
        return false;
    }
    for (size_t i = 0; i < 5; ++i)
        if (!m_Numbers[i].empty() && test(m_NumberTypes[i])) return found(m_Numbers[i], static_cast<int32_t>(i));
    // The second set has no slots a caller could edit.
    if (slot) return false;
    for (size_t i = 0; i < 5; ++i)
        if (!m_ExtraNumbers[i].empty() && test(m_ExtraNumberTypes[i])) {
            if (number) *number = m_ExtraNumbers[i];
            return true;
        }
    return false;
}

bool CContact::GetFirstMobileNumber(std::string* number, int32_t* slot) const {
    return GetFirstNumberOf(IsMobile, number, slot);
}

bool CContact::GetFirstDialableNumber(std::string* number, int32_t* slot) const {
    return GetFirstNumberOf(IsDialable, number, slot);
}

std::string CContact::GetCallTarget(bool& peerToPeer) const {
    peerToPeer = false;
    if (m_HasCapabilities) {
        if (m_CapabilityPeerCall) {
            peerToPeer = true;
            return m_UserName;
        }
    } else if (m_ContactType == Sig::ctUser && m_Status >= 0 && m_Status <= 8) {
        if (IsOnlineStatus(m_Status) || m_ForwardingActive) {
            peerToPeer = true;
            return m_UserName;
        }
    }
    for (const std::string& number : m_Numbers)
        if (!number.empty()) return number;
    for (const std::string& number : m_ExtraNumbers)
        if (!number.empty()) return number;
    for (const std::string& number : m_FreeNumbers)
        if (!number.empty()) return number;
    return {};
}

std::string CContact::GetFullName() const {
    if (m_FirstName.empty() && m_MiddleName.empty() && m_LastName.empty() && m_Company.empty()) return m_UserName;
    std::string name = m_FirstName;
    for (const std::string* part : {&m_MiddleName, &m_LastName, &m_Company})
        if (!part->empty()) name += " " + *part;
    return Trim(name, " \t\r\n");
}

std::string CContact::FormatFullName(const std::string& format) const {
    const bool noPersonalName = m_FirstName.empty() && m_MiddleName.empty() && m_LastName.empty();
    if (noPersonalName && m_Company.empty()) return m_UserName;
    std::string name;
    for (const char letter : format) {
        if (letter == 'F' && !m_FirstName.empty()) name += ", " + m_FirstName;
        if (letter == 'M' && !m_MiddleName.empty()) name += " " + m_MiddleName;
        if (letter == 'L' && !m_LastName.empty()) name += " " + m_LastName;
        if (letter == 'C' && !m_Company.empty()) name += noPersonalName ? m_Company : " (" + m_Company + ")";
    }
    return Trim(name, " ,");
}

// --- conversions -------------------------------------------------------------

namespace {

void ApplyOptionalElements(const CVoipSignalingMessageV2& message, CContact& contact) {
    if (message.Tag311Present) {
        contact.m_HasCapabilities = true;
        contact.m_CapabilityPeerCall = message.Tag311.Flags[0];
        contact.m_CapabilitySecond = message.Tag311.Flags[1];
        contact.m_CapabilityThird = message.Tag311.Flags[2];
    }
    if (message.PlatformIdV1Present) contact.m_Platform = message.PlatformIdV1;
    if (message.ConnectionMethodV1Present) {
        contact.m_HasConnectionMethod = true;
        contact.m_ConnectionMethod = message.ConnectionMethodV1;
    }
}

}  // namespace

void ContactFromUserInfo(const Sig::IEUserInfoV2& info, const CVoipSignalingMessageV2* message, CContact& contact) {
    contact.m_ContactType = info.ContactType;
    contact.m_Status = info.Status;
    contact.m_UserName = info.Username;
    contact.m_InNumber = info.InNumber;
    contact.m_NumberTypes = info.NumberTypes;
    contact.m_Numbers = info.Numbers;
    contact.m_Birthday.Year = info.Birthday.Year;
    contact.m_Birthday.Month = info.Birthday.Month;
    contact.m_Birthday.Day = info.Birthday.Day;
    contact.m_Country = info.Country;
    contact.m_Province = info.Province;
    contact.m_City = info.City;
    contact.m_Address = info.Street;
    contact.m_Language = info.Language;
    contact.m_Email = info.EmailAddress;
    contact.m_Url = info.WebAddress;
    contact.m_UserInfoFlag = info.InNumberFlag;
    contact.m_Sex = info.Sex == Sig::genMale || info.Sex == Sig::genFemale ? info.Sex : Sig::genUnspecified;
    if (info.ContactType == Sig::ctUser) contact.m_DisplayName = info.DisplayName;
    if (info.ContactType == Sig::ctPhoneNumber) contact.m_DisplayName.clear();
    if (message) ApplyOptionalElements(*message, contact);
}

void ContactFromSignalingMessage(const CVoipSignalingMessageV2& message, CContact& contact,
                                 const Sig::IEUserInfoV2* info) {
    ContactFromUserInfo(info ? *info : message.UserInfoV2, nullptr, contact);
    const std::pair<bool, const Sig::IETaggedString*> names[] = {
        {message.FirstNameV1Present, &message.FirstNameV1}, {message.MiddleNameV1Present, &message.MiddleNameV1},
        {message.LastNameV1Present, &message.LastNameV1},   {message.CompanyV1Present, &message.CompanyV1},
        {message.ZipcodeV1Present, &message.ZipcodeV1},     {message.AreacodeV1Present, &message.AreacodeV1}};
    std::string* fields[] = {&contact.m_FirstName, &contact.m_MiddleName, &contact.m_LastName,
                             &contact.m_Company,   &contact.m_Zipcode,    &contact.m_Areacode};
    for (size_t i = 0; i < 6; ++i)
        if (names[i].first) *fields[i] = names[i].second->Value;
    if (message.DisplayPictureChecksumV1Present) {
        contact.m_HasPictureChecksum = true;
        contact.m_PictureChecksum = message.DisplayPictureChecksumV1;
    }
    ApplyOptionalElements(message, contact);
}

void ContactToUserInfo(const CContact& contact, Sig::IEUserInfoV2& info) {
    info.ContactType = contact.m_ContactType;
    info.Status = static_cast<Sig::EUserStatus>(contact.m_Status);
    info.Username = contact.m_UserName;
    info.InNumber = contact.m_InNumber;
    info.NumberTypes = contact.m_NumberTypes;
    info.Numbers = contact.m_Numbers;
    info.Birthday.Year = contact.m_Birthday.Year;
    info.Birthday.Month = contact.m_Birthday.Month;
    info.Birthday.Day = contact.m_Birthday.Day;
    info.Country = contact.m_Country;
    info.Province = contact.m_Province;
    info.City = contact.m_City;
    info.Street = contact.m_Address;
    info.Language = contact.m_Language;
    info.SpareNumber = -1;
    info.EmailAddress = contact.m_Email;
    info.WebAddress = contact.m_Url;
    info.InNumberFlag = contact.m_UserInfoFlag;
    info.Sex = contact.m_Sex == Sig::genMale || contact.m_Sex == Sig::genFemale ? contact.m_Sex : Sig::genUnspecified;
    if (contact.m_ContactType == Sig::ctUser) info.DisplayName = contact.m_DisplayName;
    if (contact.m_ContactType == Sig::ctPhoneNumber) info.DisplayName.clear();
}

void ContactToUserInfo(const CContact& contact, CVoipSignalingMessageV2* message, Sig::IEUserInfoV2* info) {
    if (info) {
        ContactToUserInfo(contact, *info);
    } else if (message) {
        ContactToUserInfo(contact, message->UserInfoV2);
        message->UserInfoV2Present = true;
    }
    if (!message) return;
    message->FirstNameV1Present = message->MiddleNameV1Present = message->LastNameV1Present = true;
    message->CompanyV1Present = message->ZipcodeV1Present = message->AreacodeV1Present = true;
    message->FirstNameV1.Value = contact.m_FirstName;
    message->MiddleNameV1.Value = contact.m_MiddleName;
    message->LastNameV1.Value = contact.m_LastName;
    message->CompanyV1.Value = contact.m_Company;
    message->ZipcodeV1.Value = contact.m_Zipcode;
    message->AreacodeV1.Value = contact.m_Areacode;
}

void ContactGroupFromIE(const Sig::IEContactGroupV1& element, CContactGroup& group) {
    group.m_Number = (static_cast<uint64_t>(element.ParentGroup) << 32) | element.Group;
    group.m_Name = element.Name;
}

void ContactGroupToIE(const CContactGroup& group, Sig::IEContactGroupV1& element) {
    element.ParentGroup = static_cast<uint16_t>(group.m_Number >> 32);
    element.Group = static_cast<uint16_t>(group.m_Number);
    element.Name = group.m_Name;
}

// --- names and pictures --------------------------------------------------------

std::string FormatContactName(const CContact& contact, const std::string& format) {
    return contact.FormatFullName(format);
}

void SplitContactNames(const std::string& text, CContact& contact, int32_t contactType) {
    if (text.find("\r\n") == std::string::npos) return;
    const size_t cuts = contactType == Sig::ctPhoneNumber ? 3 : 2;
    std::string* fields[] = {&contact.m_FirstName, &contact.m_MiddleName, &contact.m_LastName, &contact.m_Company};
    size_t from = 0;
    for (size_t i = 0; i <= cuts; ++i) {
        const size_t at = i < cuts ? text.find("\r\n", from) : std::string::npos;
        if (at == std::string::npos) {
            *fields[i] = CrLfToBlank(from < text.size() ? text.substr(from) : std::string());
            for (size_t rest = i + 1; rest <= cuts; ++rest) fields[rest]->clear();
            return;
        }
        *fields[i] = text.substr(from, at - from);
        from = at + 2;
    }
}

std::string GetPhoneNrTypeName(int32_t type) {
    switch (type) {
        case Sig::pntHome:
            return GetContactServices().LoadTranslatedString(202);
        case Sig::pntOffice:
            return GetContactServices().LoadTranslatedString(204);
        case Sig::pntMobile:
            return GetContactServices().LoadTranslatedString(203);
        case Sig::pntVoip:
            return GetContactServices().LoadTranslatedString(205);
        case Sig::pntFax:
            return GetContactServices().LoadTranslatedString(206);
        default:
            return GetContactServices().LoadTranslatedString(207);
    }
}

std::string GetContactDisplayPicturePath(const std::string& userName) {
    std::string folder;
    if (!GetContactServices().GetAppDataFolder(folder) || folder.empty()) return {};
    folder += "/Display Pictures";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0700) != 0) return {};
    std::string name = userName;
    for (char& c : name)
        if (c == '*') c = '@';
    return folder + "/" + platform::files::SafeFileName(name) + ".png";
}
