#pragma once
// "Customize your profile": the signed-on user edits the public details of
// his account, his private e-mail address, his display picture, and his
// phone numbers with the caller-ID choice. The caller fills the profile
// fields, runs the dialog and, after OK, reads them back and sends the
// profile; the picture and the phone numbers take effect at once (the
// picture is announced to the service, numbers are added and deleted by
// requests to the user server).
//
// Request callbacks may come on the kernel's threads: they change the phone
// list and the dialog's members under the framework lock and reach the
// windows only through WM_APP+1 and WM_APP+2, sent to the dialog.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/verification/VerificationTasks.h"
#include "kernel/session/UserServerSession.h"
#include "platform/win/controls/Static.h"
#include "ui/account/PhoneTable.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/InfoWnd.h"
#include "ui/controls/LabelControls.h"
#include "ui/controls/Separator.h"
#include "ui/countries/CountryCtrl.h"

namespace ui::account {

namespace UserServer = Session::Outbound::ConnectionServer::UserServer;

class CEditProfileDlg : public ui::controls::CCaptionDialog,
                        public Task::Verification::IGetVerifiedNumbers,
                        public UserServer::DeletePhoneNumber::IDeletePhoneNumber {
public:
    static constexpr int kTemplateId = 219;
    enum : int {
        kUserId = 1019,
        kFirstNameId = 1100,
        kMiddleNameId = 1566,
        kLastNameId = 1567,
        kCompanyId = 1569,
        kGenderId = 1242,
        kDayId = 1587,
        kMonthId = 1590,
        kYearId = 1589,
        kAddressId = 1105,
        kZipId = 1568,
        kCityId = 1104,
        kStateId = 1103,
        kCountryId = 1239,
        kLanguageId = 1240,
        kHomepageId = 1102,
        kEmailId = 1101,
        kPictureId = 1287,
        kChangePictureId = 32876,
        kPictureHeadingId = 32884,
        kProfileHeadingId = 1544,
        kPhoneHeadingId = 1545,
        kEmailHeadingId = 1546,
        kVerticalLineId = 1547,
        kBottomLineId = 1548,
        kExplanationId = 1549,
        kHelpIconId = 1594,
        kEmailIconId = 1570,
        kPrivacyTextId = 1616,
        kTypeHeadingId = 1815,
        kNumberHeadingId = 1816,
        kCallerIdHeadingId = 1817,
        kStatusHeadingId = 1818,
        kDayLabelId = 1595,
        kMonthLabelId = 1596,
        kYearLabelId = 1597,
    };
    static constexpr platform::win::UINT kPictureClickMessage = 0x8000;  // WM_APP
    static constexpr platform::win::UINT kRefreshMessage = 0x8001;       // WM_APP+1
    static constexpr platform::win::UINT kDeleteErrorMessage = 0x8002;   // WM_APP+2
    static constexpr int kFirstBirthYear = 1900;

    explicit CEditProfileDlg(platform::win::HWND parent = nullptr);
    ~CEditProfileDlg() override;
    int DoModal() { return CDialog::DoModal(m_parent); }

    // The profile (set before the dialog runs, read after IDOK).
    std::string m_user, m_firstName, m_middleName, m_lastName, m_company;
    int32_t m_gender = 0;
    int32_t m_birthYear = kFirstBirthYear, m_birthMonth = 1, m_birthDay = 1;
    std::string m_address, m_zip, m_city, m_state, m_homepage, m_email;
    int32_t m_country = 0, m_language = 0;
    std::string m_pictureName;
    std::string m_voipIn;
    std::string m_callerId;
    int32_t m_callerIdKind = 0;
    // The country of the user's own contact record (the add-number dialog's default).
    int32_t m_ownCountry = 0;

    // What the dialog ended with (0 while it runs).
    int GetEndResult() const { return m_endResult; }
    int GetSelectedRow() const { return m_radioIndex; }
    bool IsDeleting() const { return m_deleting; }
    bool HasVerifiedNumbersTask() const;
    const TPhoneTable& GetPhoneTable() const { return m_table; }
    // The tool tip the dialog gives for the table's control `controlId`.
    std::string ToolTipFor(int controlId) const;

    // The path of the picture `name` in the user's picture folder (made
    // when missing); empty when there is no folder or the name is no plain
    // file name.
    std::string GetDisplayPicturePath(const std::string& name) const;

    bool UpdateProfileData(bool save, bool refresh);
    void RefreshPhoneRows();
    void ShowDeleteError();
    void ChangeDisplayPicture();

    platform::win::BOOL OnInitDialog() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    bool PreTranslateMessage(platform::win::MSG* msg) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    // IGetVerifiedNumbers
    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override;
    void OnNoVerifiedNumbers() override;
    void OnVerifiedNumbersFailed(const std::string& text) override;
    // IDeletePhoneNumber
    void OnPhoneNumberDeleted(UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* request, uint32_t context,
                              const std::string& phoneNumber) override;
    void OnDeletePhoneNumberFailed(UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* request,
                                   uint32_t context, const std::string& text) override;

    static platform::win::DialogTemplate Template();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void Finish(int result);
    void FillDateCombos();
    void FillGenderAndLanguage();
    void SetUpToolTips();
    void StyleLabels();
    void ShowPhoneTableParts(bool shown);
    void StartVerifiedNumbers();
    void CancelVerifiedNumbers();
    void CancelDelete();
    void ReadChoices();
    void WriteChoices();
    void FillPhoneRows();
    void ApplyPhoneTable();
    void OnVerifyNumber(int id);
    void OnDeleteOrAddNumber(int id);
    void DeleteNumber(int row);
    void AddNumber();
    void MakeCallerId(const TPhoneInfo& entry, int row);
    bool OnTableMouse(platform::win::MSG* msg);
    void OnToolTipNeedText(platform::win::LPARAM lParam);
    bool OnGuiThread() const;
    void LoadPicture();

    platform::win::HWND m_parent;
    int m_endResult = 0;
    platform::win::DWORD m_guiThread = 0;
    platform::win::HWND m_toolTip = nullptr;
    std::string m_toolTipText;
    std::unique_ptr<ui::controls::CInfoWnd> m_info;
    TPhoneTable m_table;
    int m_radioIndex = -1;
    std::vector<std::string> m_verifiedNumbers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    ICancelable* m_verifiedTask GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    UserServer::DeletePhoneNumber::_Private::CDeletePhoneNumber* m_deleteRequest GUARDED_BY(TAV_FRAMEWORK_MUTEX) =
        nullptr;
    std::atomic<bool> m_deleting{false};
    bool m_labelsRepainted = false;

    // The controls the dialog makes itself.
    ui::controls::CGdiImageCtrl m_picture, m_helpIcon, m_emailIcon;
    std::array<ui::controls::CGdiImageCtrl, kPhoneRows> m_statusPictures;
    std::array<ui::controls::CGradientTitle, 4> m_headings;
    std::array<ui::controls::CSeparator, 2> m_lines;
    std::vector<std::unique_ptr<ui::controls::CMyStatic>> m_labels;
    ui::countries::CCountryComboBox m_countryBox;
    std::array<platform::gdi::HBITMAP, kPhoneRows> m_buttonIcons{};
};

}  // namespace ui::account
