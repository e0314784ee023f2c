#include "ui/account/ProfileEditor.h"

#include <chrono>

#include "account/StoredAccount.h"
#include "account/profile/PhoneInfoList.h"
#include "kernel/session/Kernel.h"
#include "kernel/session/UserServerSession.h"
#include "protocol/signaling/names/LanguageNames.h"
#include "settings/SettingsStore.h"
#include "ui/account/AccountServices.h"
#include "ui/account/EditProfileDlg.h"
#include "ui/account/ProfileTexts.h"

namespace ui::account {

using ::account::CPhoneInfoList;

void FillProfileDialog(CEditProfileDlg& dialog, const CContact& own) {
    ::settings::CSettingsQuennix& settings = ::settings::CSettingsQuennix::GetInstance();
    dialog.m_voipIn = own.m_InNumber.empty() || own.m_InNumber[0] == '+' ? own.m_InNumber : "+" + own.m_InNumber;
    dialog.m_user = ::account::CStoredAccount::GetInstance().GetUsername();
    dialog.m_firstName = own.m_FirstName;
    dialog.m_middleName = own.m_MiddleName;
    dialog.m_lastName = own.m_LastName;
    dialog.m_company = own.m_Company;
    dialog.m_email = own.m_Email;
    dialog.m_homepage = own.m_Url;
    dialog.m_address = own.m_Address;
    dialog.m_zip = own.m_Zipcode;
    dialog.m_city = own.m_City;
    dialog.m_state = own.m_Province;
    dialog.m_gender = static_cast<int32_t>(own.m_Sex);
    dialog.m_birthYear = own.m_Birthday.Year;
    dialog.m_birthMonth = own.m_Birthday.Month;
    dialog.m_birthDay = own.m_Birthday.Day;
    dialog.m_country = static_cast<int32_t>(own.m_Country);
    dialog.m_ownCountry = static_cast<int32_t>(own.m_Country);
    dialog.m_language = static_cast<int32_t>(own.m_Language);
    dialog.m_pictureName = settings.GetMyDisplayPicture();
    dialog.m_callerId = settings.GetCallerId();
}

CContact ProfileFromDialog(const CEditProfileDlg& dialog, const CContact& own) {
    CContact record = own;
    record.m_ContactType = CVoipSignalingTypes::ctUser;
    record.m_FirstName = dialog.m_firstName;
    record.m_MiddleName = dialog.m_middleName;
    record.m_LastName = dialog.m_lastName;
    record.m_Company = dialog.m_company;
    record.m_Email = dialog.m_email;
    record.m_Url = dialog.m_homepage;
    record.m_Address = dialog.m_address;
    record.m_Zipcode = dialog.m_zip;
    record.m_City = dialog.m_city;
    record.m_Province = dialog.m_state;
    record.m_Sex = static_cast<CVoipSignalingTypes::EGender>(dialog.m_gender);
    // A date the boxes do not make is stored as unknown.
    const std::chrono::year_month_day birthday{std::chrono::year(dialog.m_birthYear),
                                               std::chrono::month(static_cast<unsigned>(dialog.m_birthMonth)),
                                               std::chrono::day(static_cast<unsigned>(dialog.m_birthDay))};
    const bool knownBirthday =
        dialog.m_birthYear > 0 && dialog.m_birthMonth > 0 && dialog.m_birthDay > 0 && birthday.ok();
    record.m_Birthday = knownBirthday ? decltype(record.m_Birthday){static_cast<uint16_t>(dialog.m_birthYear),
                                                                    static_cast<uint16_t>(dialog.m_birthMonth),
                                                                    static_cast<uint16_t>(dialog.m_birthDay)}
                                      : decltype(record.m_Birthday){0xFFFF, 0xFFFF, 0xFFFF};
    record.m_Country = static_cast<CVoipCommonTypes::ECountry>(dialog.m_country);
    record.m_Language =
        static_cast<CVoipCommonTypes::ELanguage>(IsValidLanguage(dialog.m_language) ? dialog.m_language : 0);
    record.m_Numbers = {};
    record.m_NumberTypes = {};
    record.m_NumberVerified = {};
    for (const auto& entry : CPhoneInfoList::GetInstance().GetEntries()) {
        if (entry.m_eKind != CPhoneInfoList::pikNumber || entry.m_iSlot < 0 || entry.m_iSlot > 4) continue;
        const size_t slot = static_cast<size_t>(entry.m_iSlot);
        record.m_Numbers[slot] = entry.m_csNumber;
        record.m_NumberTypes[slot] = static_cast<CVoipSignalingTypes::EPhoneNrType>(entry.m_iType);
        record.m_NumberVerified[slot] = entry.m_bVerified;
    }
    return record;
}

bool RunProfileEditor(platform::win::HWND owner, CContact& own) {
    if (!AccountKernel().IsLoggedOn()) {
        AppMessageBox(owner, ProfileText(kTextNotLoggedOn), 0);
        return false;
    }
    ::settings::CSettingsQuennix& settings = ::settings::CSettingsQuennix::GetInstance();
    if (CPhoneInfoList::GetInstance().GetCount() == 0) CPhoneInfoList::GetInstance().Fill(own, settings.GetCallerId());
    CEditProfileDlg dialog(owner);
    FillProfileDialog(dialog, own);
    if (dialog.DoModal() != platform::win::IDOK) return false;
    CContact record = ProfileFromDialog(dialog, own);
    const std::string callerId = dialog.m_callerIdKind == CPhoneInfoList::pikNoCallerId
                                     ? ProfileText(kTextPresentationRestricted)
                                     : dialog.m_callerId;
    CPhoneInfoList::GetInstance().SetCallerId(callerId);
    settings.SetCallerId(callerId);
    Session::Outbound::ConnectionServer::UserServer::SendClientInformation(dialog.m_user, callerId);
    settings.Save();
    if (record == own) return false;
    if (!CKernel::GetInstance().UpdateContact(record)) return false;
    own = record;
    return true;
}

}  // namespace ui::account
