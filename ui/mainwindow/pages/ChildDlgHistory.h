#pragma once
// The call list page of the main window: the logged-on user's history
// (calls, queued messages from the service, SMS and click-to-calls) newest
// first, one item per entry of the history store. From it the user calls
// back, views a message or an SMS, plays a call's recording, deletes
// entries, clears the history and adds the other party to the contacts.
// The list only holds entry ids; every text comes from the store's record
// when the item is filled. The date texts are renewed when the day
// changes, and missing names are filled from the contacts in the
// background, one item every half second.
#include <cstdint>
#include <string>
#include <vector>

#include "chat/HistoryItemTexts.h"
#include "chat/HistoryStore.h"
#include "ui/chat/HistoryListCtrl.h"
#include "ui/controls/MessageViewer.h"
#include "ui/mainwindow/pages/MainPage.h"

namespace ui::mainwindow {

// The commands of the page's menu.
enum : int {
    kCmdHistoryCall = 32781,
    kCmdHistoryDelete = 32782,
    kCmdHistoryAddToContacts = 32783,
    kCmdHistoryClear = 32948,
    kCmdHistoryView = 33112,
    kCmdHistoryPlayback = 33125,
};

// The menu's items for the selection, in their order (0 a separator), and
// the default item; empty without a menu. `kind`: the one selected entry's
// kind (-1 when it is gone); `recording`: that call has its recording.
struct TCallListMenu {
    std::vector<int> items;
    int defaultItem = 0;
};
TCallListMenu MakeCallListMenu(int selectedCount, int32_t kind, bool recording);

// Whether `path` is a recording the page may open or delete: a ".wav"
// file inside `folder`, both resolved first.
bool IsOwnRecording(const std::string& path, const std::string& folder);

// What the call list page asks of the main window.
class ICallListPageHost {
public:
    virtual ~ICallListPageHost() = default;
    // `kind` 1 peer to peer, 2 telephone number; `aSide` for a click-to-call.
    virtual void StartCall(int kind, const std::string& destination, bool click2Call, const std::string& aSide) = 0;
    // A contact of that name is called through the contacts page; false: none.
    virtual bool CallContact(const std::string& name) = 0;
    // The main window's own "Clear History..." (its question, remembered
    // answer and clearing).
    virtual void ClearHistoryCommand() = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    virtual bool MayTakeFocus() = 0;
    // The one contact with that number; false when none or several.
    virtual bool FindContactByNumber(const std::string& number, std::string& name) = 0;
    virtual void ShowNextUnseenMessage() = 0;
    // A queued message was read on the page (its entry id).
    virtual void MessageViewed(int32_t id) = 0;
    virtual void OpenRecording(const std::string& path) = 0;
    virtual std::string RecordingsFolder() = 0;
};

class CChildDlgHistory : public CMainPage {
public:
    static constexpr int kListId = 1479;
    static constexpr platform::win::UINT_PTR kTimerDayCheck = 1;
    static constexpr platform::win::UINT_PTR kTimerNameLookup = 2;
    static constexpr platform::win::UINT kDayCheckMs = 5000;
    static constexpr platform::win::UINT kFirstLookupMs = 20000;
    static constexpr platform::win::UINT kLookupStepMs = 500;

    // `viewer`: the main window's message viewer, which shows what View opens.
    CChildDlgHistory(IMainPageWindow& main, CHistoryStore* store, IHistoryItemServices& texts,
                     ui::controls::IMessageView& viewer, ICallListPageHost& host);
    ~CChildDlgHistory() override;
    void SetStore(CHistoryStore* store) { m_store = store; }
    CHistoryStore* GetStore() const { return m_store; }

    // After the page's window exists: the list, its skin element and the day check.
    bool CreateList();
    void LoadSkinImages();

    void ReloadHistory();
    void ClearHistory(bool deleteFiles);
    void SaveHistory();
    void AddCallEntry(std::unique_ptr<::calls::CCallHistoryRecord> call);
    int32_t AddMessageEntry(std::unique_ptr<CMessageRecord> message);
    int32_t AddSmsEntry(std::unique_ptr<CSmsRecord> sms);
    void AddClickToCallEntry(std::unique_ptr<CClick2Call> call);
    void RefreshEntry(int32_t id);
    void RefreshSms(const std::string& guid);
    void DeleteSelectedEntries();
    void RestartNameLookup();

    void OnCommand(int id);
    void OnTimer(platform::win::UINT_PTR id);
    // The menu the selection gives (the commands it would offer).
    TCallListMenu CurrentMenu() const;

    ui::chat::CHistoryListCtrl& List() { return m_list; }
    // The entry ids in list order (tests).
    std::vector<int32_t> ListedEntries() const;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void FillItem(ui::chat::CHistoryListCtrl::TItem* item, bool initialLoad);
    void AddItem(int32_t id);
    void SortItems();
    int32_t SelectedEntry() const;
    void OnContextMenu(platform::gdi::POINT point);
    void OnDoubleClick();
    void Call();
    void View();
    void Playback();
    void AddToContacts();
    void DayCheck();
    void NameLookupStep();
    std::string RecordingsFolder() const;

    CHistoryStore* m_store;
    IHistoryItemServices& m_texts;
    ui::controls::IMessageView& m_viewer;
    ICallListPageHost& m_host;
    ui::chat::CHistoryListCtrl m_list;
    bool m_listMade = false;
    int m_lookupPosition = 0;
    int64_t m_lastDayCheck = 0;
};

}  // namespace ui::mainwindow
