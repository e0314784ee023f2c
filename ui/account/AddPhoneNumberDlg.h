#pragma once
// "Add number": the user picks a country, types a national number and its
// type; the dialog builds the number in international form with the
// country's international access prefix, checks it, and asks the user
// server to add it to his profile. It ends with IDOK only when the user
// server took the number (then GetResultNumber gives it).
//
// The request's callbacks may come on the kernel's threads: they only
// forget the request and send WM_APP+1 (failure) or WM_APP+2 (added).
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "framework/core/sync/Synchronization.h"
#include "kernel/session/UserServerSession.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/LabelControls.h"
#include "ui/controls/ThemedControls.h"
#include "ui/countries/CountryCtrl.h"

namespace ui::account {

class CDialogAddPhonenumber : public ui::controls::CCaptionDialog,
                              public Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::IAddPhoneNumber {
public:
    using CAddRequest = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::_Private::CAddPhoneNumber;
    static constexpr int kTemplateId = 1143;
    enum : int {
        kCountryId = 1798,
        kPrefixId = 1806,
        kNumberId = 1726,
        kTypeId = 1799,
        kCountryErrorId = 1807,
        kCountryErrorIconId = 1700,
        kNumberErrorId = 1804,
        kNumberErrorIconId = 1699,
        kAlreadyErrorId = 1808,
        kTypeErrorId = 1805,
        kTypeErrorIconId = 1698,
        kAddErrorId = 1743,
        kAddErrorIconId = 1701,
    };
    static constexpr platform::win::UINT kFailedMessage = 0x8001;  // WM_APP+1
    static constexpr platform::win::UINT kAddedMessage = 0x8002;   // WM_APP+2
    static constexpr int kMaxNumberLength = 39;
    static constexpr int kIconShift = 50;

    CDialogAddPhonenumber();
    ~CDialogAddPhonenumber() override;

    // The preselected country (0: the user's own); the selected one after OK.
    int32_t m_country = 0;
    // The user's own country (from his contact record).
    int32_t m_ownCountry = 0;

    const std::string& GetResultNumber() const { return m_result; }
    int GetEndResult() const { return m_endResult; }
    bool IsWaiting() const { return m_waiting; }
    int GetIconShift() const { return m_iconShift; }

    // "+" and the country's calling code; empty for a country without a plan.
    static std::string GetPrefixText(int32_t country);
    // The number as it is sent: the international access prefix, the
    // calling code and the national number without its trunk prefix; the
    // typed text for a country without a plan.
    static std::string BuildNumber(int32_t country, const std::string& typed);

    platform::win::BOOL OnInitDialog() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    void OnPhoneNumberAdded(CAddRequest* request, uint32_t context) override;
    void OnAddPhoneNumberFailed(CAddRequest* request, uint32_t context, const std::string& text) override;

    static platform::win::DialogTemplate Template();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void ResetFields();
    void OnCountryChange();
    bool ValidateInput();
    void ShowError(int labelId, int iconId, bool shown);
    void ShiftErrorIcon(int controlId, bool left);
    void ShowAddFailure();
    void CloseAfterAdd();
    void Finish(int result);
    bool OnGuiThread() const;
    void CancelRequest();

    std::string m_prefix, m_number, m_result;
    int m_typeIndex = 0;
    int m_iconShift = 0;
    int m_endResult = 0;
    std::atomic<bool> m_waiting{false};
    platform::win::DWORD m_guiThread = 0;
    CAddRequest* m_request GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;

    ui::countries::CCountryComboBox m_countryBox;
    ui::controls::CMyEditCtrl m_prefixBox;  // the country's prefix, read only
    std::array<ui::controls::CMyStatic, 5> m_errors;
    std::array<ui::controls::CGdiImageCtrl, 4> m_errorIcons;
};

// Runs the dialog modal over `owner`: IDOK with the number in `number`.
int RunAddNumberDialog(platform::win::HWND owner, int32_t country, int32_t ownCountry, std::string& number);

}  // namespace ui::account
