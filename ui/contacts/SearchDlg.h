#pragma once
// The modeless "Search for contacts" dialog: a name, e-mail address or
// login name with country, state, city and language, and gender and age
// only together with one of those; the users found in the results list
// below, in the batches the service sends them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "ui/contacts/ApproveContactDlgs.h"
#include "ui/contacts/SearchResultsDlg.h"
#include "ui/contacts/SkinForm.h"
#include "ui/controls/BusyProgressCtrl.h"
#include "ui/countries/CountryCtrl.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::contacts {

// What the search dialog asks of the program around it.
class ISearchDlgHost {
public:
    virtual ~ISearchDlgHost() = default;
    // A searched e-mail address nobody uses: the invitation.
    virtual void TellAFriend(const std::string& address) = 0;
    // The profile window goes with the search.
    virtual void CloseProfile() = 0;
};

class CSearchDlg : public ui::skin::CSkinDialog {
public:
    // The form's controls (whose texts the translation editor lists too).
    static std::span<const TFormControl> Controls();
    // The window's caption.
    static constexpr const char* kCaption = "Search for contacts";
    static constexpr int kExplanationId = 1350, kNameId = 1238, kSearchId = 1047, kStopId = 1541;
    static constexpr int kCountryId = 1239, kStateId = 1103, kCityId = 1104, kLanguageId = 1240;
    static constexpr int kGenderId = 1242, kAgeId = 1096, kSearchingId = 1564, kBusyBarId = 1563;
    static constexpr platform::win::UINT kMsgSearchReply = 0x8000;  // WM_APP
    // The wait for the service's next reply (after the request and after
    // every batch of users), as the add-contact dialog's search waits: an
    // unanswered search ends with the time-out's message.
    static constexpr platform::win::UINT_PTR kSearchTimer = 1;
    static constexpr platform::win::UINT kSearchTimeoutMs = 20000;

    // `results`: what a found user's row offers.
    CSearchDlg(ISearchDlgHost& host, ISearchResultsHost& results, platform::win::HWND owner = nullptr,
               std::string productName = "Talmo");
    ~CSearchDlg() override;

    void Open(const std::string& text);
    // The user interface's language changed: the window's texts follow
    // (the criteria go back to "any").
    void Retranslate();
    void Reset();
    bool CloseIfVisible();
    void UpdateCriteriaEnable();
    void OnSearch();
    void OnStop();
    bool IsSearching() const { return m_searching; }
    CSearchResultsDlg& Results() { return m_results; }
    const CVoipSignalingTypes::IESearchInfoV2& GetCriteria() const { return m_criteria; }
    // The age range of an age item (0 all, 1 to 6 the ranges, "50+" open above).
    static void AgeRange(int item, int32_t& from, int32_t& to);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool EnsureWindow();
    // The texts the dialog writes itself, in the current language.
    void SetLanguageTexts();
    void SetInputEnabled(bool enable);
    void StopBusy();
    void OnSearchReply(platform::win::WPARAM wParam, std::unique_ptr<CVoipSignalingMessageV2> reply);
    void OnLastReply(const CVoipSignalingMessageV2& reply);
    // A refusal (string 450) or no reply in time (string 657) ends the search.
    void EndSearchFailed(bool timedOut);
    void AddFound(std::unique_ptr<CContact> contact);
    bool NothingSpecified();

    ISearchDlgHost& m_host;
    std::string m_productName;
    platform::win::HWND m_owner;
    uint16_t m_requestId = 0;
    bool m_searching = false;
    CVoipSignalingTypes::IESearchInfoV2 m_criteria;
    CHtmlLabel m_explanation;
    ui::countries::CCountryComboBox m_countryCombo;
    ui::controls::CKCBusyProgressCtrl m_busyBar;
    CSearchResultsDlg m_results;
};

}  // namespace ui::contacts
