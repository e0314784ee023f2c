#pragma once
// CContact: the one record of a contact everywhere in the program (a user
// of the service, a telephone-number contact, a local contact with its own
// list of numbers, and the logged-on user's own profile), and
// CContactGroup, the record of one contact group. Both are plain values;
// windows work on copies, the contact table (ContactTable.h) keeps the
// originals.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

// Presence values of CContact::m_Status that count as online: 3, 4, 5, 6, 8.
bool IsOnlineStatus(int32_t status);

class CContact {
public:
    using TDate = CVoipSignalingTypes::TDateValue;

    CContact() = default;
    CContact(const CContact& other) { *this = other; }
    CContact& operator=(const CContact& other);
    CContact(CContact&&) = default;
    CContact& operator=(CContact&&) = default;

    // Every field to its cleared value; the birthday, the user-information
    // flag and the display-picture checksum and its flag keep their values.
    void Clear();

    // Two records are equal when all they say about the contact is equal:
    // the IN number, the picture byte sum and checksum, the presence flags
    // of received elements and the free numbers are not compared. A language
    // of -1 or 0xFFFF counts as 0 (and is written back as 0 in both).
    bool operator==(const CContact& other) const;
    bool operator!=(const CContact& other) const { return !(*this == other); }

    bool IsOnline() const { return IsOnlineStatus(m_Status); }
    bool HasCapabilities() const { return m_CapabilityThird || m_CapabilityPeerCall || m_CapabilitySecond; }
    void SetGroupNumber(uint32_t low, uint32_t high) { m_GroupNumber = (static_cast<uint64_t>(high) << 32) | low; }
    void SetApprovalText(const std::string& text) { m_ApprovalText = text; }
    void SetForwardingActive(bool active) { m_ForwardingActive = active; }
    bool IsForwardingActive() const { return m_ForwardingActive; }
    // A null record clears the forward fields.
    void SetForwardInfo(const CVoipSignalingTypes::IEForwardInfoV1* info);
    // The second number set from or into a phone-number record; null does nothing.
    void SetExtraNumbers(const CVoipSignalingTypes::IEPhoneNrInfoV1* info);
    void GetExtraNumbers(CVoipSignalingTypes::IEPhoneNrInfoV1* info) const;

    // Numbers.
    std::string GetFirstNumber() const;
    int32_t CountNumbers() const;
    // Slot 0..4 of the first number that denotes the same number, else -1.
    int32_t FindNumberSlot(const std::string& number) const;
    // Slot of the first number equal to `number` once leading '+' and then
    // leading '0' are taken off both; its type goes to `type`. -1 if none.
    int32_t FindNumber(const std::string& number, CVoipSignalingTypes::EPhoneNrType& type) const;
    // Puts the normalised number into the first empty slot of a copy and
    // sends the copy to the server; the slot, or -1. This record stays as it is.
    int32_t AddNormalizedNumber(const std::string& number) const;
    bool HasFlaggedNumber(const std::string& number) const;
    // Slot -1: any slot.
    bool IsVerifiedNumber(const std::string& number, int32_t slot) const;
    bool IsOwnNumber(const std::string& number) const;
    bool GetFirstVerifiedNumber(std::string& number) const;
    bool GetFirstVerifiedMobileNumber(std::string& number) const;
    void GetCallerIdNumbers(std::vector<std::string>& numbers) const;
    void GetMobileNumbers(std::vector<std::string>& numbers) const;
    bool GetFirstMobileNumber(std::string* number, int32_t* slot) const;
    bool GetFirstDialableNumber(std::string* number, int32_t* slot) const;
    // What to dial: the user name (peer to peer) or a number; empty when nothing.
    std::string GetCallTarget(bool& peerToPeer) const;

    // Names.
    std::string GetFullName() const;
    // Letters F, M, L and C in the order the user chose, e.g. "FMLC" or "LFMC".
    std::string FormatFullName(const std::string& format) const;

    uint64_t m_GroupNumber = 1;
    CVoipSignalingTypes::EContactType m_ContactType = CVoipSignalingTypes::ctNone;
    std::string m_UserName;
    std::string m_DisplayName;
    CVoipSignalingTypes::EGender m_Sex = CVoipSignalingTypes::genUnspecified;
    std::string m_Email;
    std::string m_Url;
    std::string m_Province;
    std::string m_City;
    std::string m_Address;
    std::string m_FirstName;
    std::string m_MiddleName;
    std::string m_LastName;
    std::string m_Company;
    std::string m_Zipcode;
    std::string m_Areacode;
    std::array<CVoipSignalingTypes::EPhoneNrType, 5> m_NumberTypes{
        CVoipSignalingTypes::pntHome, CVoipSignalingTypes::pntOffice, CVoipSignalingTypes::pntMobile,
        CVoipSignalingTypes::pntVoip, CVoipSignalingTypes::pntFax};
    std::array<std::string, 5> m_Numbers;
    std::array<bool, 5> m_NumberVerified{};
    int32_t m_Status = 1;
    TDate m_Birthday{1900, 1, 1};
    std::string m_InNumber;
    bool m_UserInfoFlag = false;
    CVoipCommonTypes::ECountry m_Country = CVoipCommonTypes::cntNone;
    // Comparing and copying write a language of -1 or 0xFFFF back as 0, also
    // into a record they only read.
    mutable CVoipCommonTypes::ELanguage m_Language = CVoipCommonTypes::lngNone;
    int32_t m_ForwardMode = 0;
    std::array<bool, 3> m_ForwardEnabled{};
    std::array<std::string, 3> m_ForwardNumbers;
    std::string m_ApprovalText;
    bool m_ForwardingActive = false;
    std::array<CVoipSignalingTypes::EPhoneNrType, 5> m_ExtraNumberTypes{
        CVoipSignalingTypes::pntHome, CVoipSignalingTypes::pntOffice, CVoipSignalingTypes::pntMobile,
        CVoipSignalingTypes::pntVoip, CVoipSignalingTypes::pntFax};
    std::array<std::string, 5> m_ExtraNumbers;
    std::vector<std::string> m_FreeNumbers;
    std::vector<uint32_t> m_FreeNumberTypes;
    int64_t m_StatusTime = 0;
    uint32_t m_PictureByteSum = 0;
    bool m_HasPictureChecksum = false;
    uint32_t m_PictureChecksum = 0;
    bool m_CapabilityThird = false;
    bool m_CapabilityPeerCall = false;
    bool m_CapabilitySecond = false;
    CVoipCommonTypes::EPlatform m_Platform = CVoipCommonTypes::pltNone;
    CVoipSignalingTypes::EConnectionMethod m_ConnectionMethod = CVoipSignalingTypes::cmNone;
    bool m_HasCapabilities = false;
    bool m_HasConnectionMethod = false;

private:
    // -1 and 0xFFFF mean no language.
    static void NormalizeLanguage(CVoipCommonTypes::ELanguage& language);  // -1, 0xFFFF -> 0
    template <typename TTest>
    bool GetFirstNumberOf(TTest test, std::string* number, int32_t* slot) const;
};

class CContactGroup {
public:
    void Clear() { *this = CContactGroup(); }
    bool operator==(const CContactGroup&) const = default;
    uint32_t GetOwnNumber() const { return static_cast<uint32_t>(m_Number); }
    uint32_t GetParentNumber() const { return static_cast<uint32_t>(m_Number >> 32); }

    // Low 32 bits: the group's own number; high 32 bits: its parent's.
    uint64_t m_Number = 0;
    std::string m_Name;
};

// Conversions to and from the signalling message.
void ContactFromUserInfo(const CVoipSignalingTypes::IEUserInfoV2& info, const CVoipSignalingMessageV2* message,
                         CContact& contact);
void ContactFromSignalingMessage(const CVoipSignalingMessageV2& message, CContact& contact,
                                 const CVoipSignalingTypes::IEUserInfoV2* info);
void ContactToUserInfo(const CContact& contact, CVoipSignalingMessageV2* message,
                       CVoipSignalingTypes::IEUserInfoV2* info);
void ContactToUserInfo(const CContact& contact, CVoipSignalingTypes::IEUserInfoV2& info);
void ContactGroupFromIE(const CVoipSignalingTypes::IEContactGroupV1& element, CContactGroup& group);
void ContactGroupToIE(const CContactGroup& group, CVoipSignalingTypes::IEContactGroupV1& element);

std::string FormatContactName(const CContact& contact, const std::string& format);
// Takes the names the user edited in place, one line (CR LF) per field.
void SplitContactNames(const std::string& text, CContact& contact, int32_t contactType);
// "Home", "Office", "Mobile", "Voip", "Fax", else "Phone", translated.
std::string GetPhoneNrTypeName(int32_t type);
// <application data>/Display Pictures/<name>.png, '*' written as '@' and the
// name made a safe file name; empty when there is no application data folder.
std::string GetContactDisplayPicturePath(const std::string& userName);
