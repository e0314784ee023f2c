#pragma once
// The start page of the main window: how many contacts the user has and
// how many are online, the account credit, the free days or the unlimited
// free time with their countdowns, a link to the user's account web page,
// a link that edits the profile, and the rotating tips (one of them offers
// the contact imports). The account values live with the main window,
// which asks the page to show them again when they change.
#include <cstdint>
#include <optional>
#include <string>

#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/SkinHtml.h"
#include "ui/mainwindow/pages/MainPage.h"

namespace ui::skin {
class CSkinXml;
}

namespace ui::mainwindow {

// What the service told of the account: free days, the balance (1/100,000
// of the currency, negated), the unlimited free time and the bonus flags.
struct TAccountRecord {
    bool freeDaysPresent = false;
    bool balancePresent = false;
    bool unlimitedPresent = false;
    bool bonus = false;
    bool bonus1 = false;
    bool bonus2 = false;
    bool bonus3 = false;
    int32_t freeDays = 0;
    int64_t balance = 0;
    std::string currency;
    int64_t unlimitedSeconds = 0;
};

// The three texts the account values give.
struct TStartPageTexts {
    std::string credit;
    std::string expiration;
    std::string freeDays;  // the main window's "Freedays: %d"
};

// "12.34" for a balance of -1234567 (the amount is the negated balance,
// cut to cents), with the currency's symbol.
std::string StartPageAmountText(int64_t balance, const std::string& currency);
TStartPageTexts MakeStartPageTexts(const TAccountRecord& account, bool bonusEnabled);

// A calendar time (local) for the free-day countdown.
struct TStartDate {
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// Milliseconds from `date` to 23:59:59 of its day (whole seconds); a day without a date.
uint32_t FreeDayTimerMs(const TStartDate* date);

// The user data the account-page link records: values under
// "<user>\AutoLogon" (1 "LowBalance" ... 12 "MaxFreeTrialCallsReachedClick2Call").
const char* AccountActionValueName(int32_t action);
bool RecordAccountAction(const std::string& userName, int32_t action);

// What the start page asks of the program.
class IStartPageHost {
public:
    virtual bool IsLoggedOn() = 0;
    virtual std::string LoggedOnUserName() = 0;
    virtual bool BonusEnabled() = 0;
    // The free days line of the window's header and credit texts.
    virtual void SetFreeDaysText(const std::string& text) = 0;
    virtual void EditProfile() = 0;
    // A menu command of the main window (the tips' import links).
    virtual void RunCommand(int command) = 0;

protected:
    ~IStartPageHost() = default;
};

class CChildDlgStart : public CMainPage, public ui::controls::ISkinHtml {
public:
    static constexpr int kAccountHeading = 1250;
    static constexpr int kContactsHeading = 1251;
    static constexpr int kAccountLink = 1252;
    static constexpr int kContactCount = 1254;
    static constexpr int kCredit = 1249;
    static constexpr int kExpiration = 1255;
    static constexpr int kSubscriptions = 1257;
    static constexpr int kNotice = 1256;
    static constexpr int kTip = 1698;
    static constexpr int kEditProfile = 1762;
    // The page's own messages: the key reply, the connection state and the
    // request to prepare the account link ahead of a click.
    static constexpr platform::win::UINT kMsgKeyReply = 0x8100;
    static constexpr platform::win::UINT kMsgConnectionState = 0x8101;
    static constexpr platform::win::UINT kMsgPrepareLink = 0x8102;
    static constexpr platform::win::UINT_PTR kTimerFreeDays = 2;
    static constexpr platform::win::UINT_PTR kTimerUnlimited = 3;
    static constexpr platform::win::UINT_PTR kTimerKey = 4;
    static constexpr platform::win::UINT_PTR kTimerTips = 5;
    static constexpr int32_t kLoggedOn = 7;
    static constexpr uint32_t kImportTipId = 1;
    static constexpr int kCommandImportOutlook = 32959;
    static constexpr int kCommandImportSkype = 32955;
    static constexpr int kCommandImportMsn = 32951;

    CChildDlgStart(IMainPageWindow& main, IStartPageHost& host);

    // Makes the page's controls in its window and registers them with the skin.
    void CreateControls();
    // The view's images and the tip box's look, the box hidden with its placeholder.
    void LoadSkin(ui::skin::CSkinXml& skin);

    void SetContactCount(int total, int online);
    TAccountRecord& Account() { return m_account; }
    void UpdateAccountInfo(bool restart, const TStartDate* date);
    void SetAccountAction(const std::string& text, int32_t action);
    void HideSubscriptions();
    // A call or SMS that failed for an account reason: the notice in place
    // of the tips (a click on it opens the account page, its box closes it)
    // and the reason kept for the account link. An empty text takes the
    // notice away.
    void ShowAccountNotice(const std::string& text, int32_t reason);
    bool IsNoticeShown() const { return m_noticeShown; }
    ui::controls::CSkinHtml& NoticeBox() { return m_notice; }
    int OnAccountLinkClicked();
    // The address a click opens now (the key only once the service confirmed it).
    const std::string& GetLinkAddress() const { return m_linkAddress; }
    bool IsKeyBusy() const { return m_keyBusy; }
    uint16_t GetPendingRequest() const { return m_pendingRequest; }

    std::string ItemText(int id) const;
    platform::win::HWND Item(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }
    ui::controls::CSkinHtml& TipBox() { return m_tip; }

    void OnSkinHtmlClose(ui::controls::CSkinHtml* panel) override;
    void OnSkinHtmlLink(ui::controls::CSkinHtml* panel, const std::string& target) override;
    void OnTimer(platform::win::UINT_PTR id);
    // The kernel's connection state (7 logged on).
    void OnConnectionState(int32_t state);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool LoggedOn() const { return m_host.IsLoggedOn(); }
    std::string UserName() const { return m_host.LoggedOnUserName(); }
    std::string PlainAccountAddress() const;
    bool RequestKey();
    void OnKeyReply(platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    void PrepareAccountAddress(bool confirmed);
    void OpenLink();
    void ShowNextTip();
    void HideNotice();
    // Shows or hides the tip or the notice, and tells the skin to keep it so.
    void ShowPanel(ui::controls::CSkinHtml& panel, const char* skinId, bool shown);
    void MoveLinks(int dy);

    IStartPageHost& m_host;
    TAccountRecord m_account;
    ui::controls::CHyperlinkButton m_accountLink;
    ui::controls::CHyperlinkButton m_editProfile;
    ui::controls::CSkinHtml m_tip;
    ui::controls::CSkinHtml m_notice;
    bool m_noticeShown = false;
    uint32_t m_tipShown = 0;
    bool m_expirationShown = false;
    bool m_movedUp = false;
    int32_t m_action = 0;
    std::string m_key;
    std::string m_linkAddress;
    uint16_t m_pendingRequest = 0;
    bool m_keyBusy = false;
    bool m_openWhenReady = false;
};

}  // namespace ui::mainwindow
