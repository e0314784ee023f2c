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
#include <functional>
#include <string>
#include <vector>

#include "chat/HistoryItemTexts.h"
#include "chat/HistoryStore.h"
#include "ui/chat/HistoryListCtrl.h"
#include "ui/controls/MessageViewer.h"
#include "ui/mainwindow/QuennixDlg.h"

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

class CChildDlgHistory : public CMainPage {
public:
    static constexpr int kListId = 1479;
    static constexpr platform::win::UINT_PTR kTimerDayCheck = 1;
    static constexpr platform::win::UINT_PTR kTimerNameLookup = 2;
    static constexpr platform::win::UINT kDayCheckMs = 5000;
    static constexpr platform::win::UINT kFirstLookupMs = 20000;
    static constexpr platform::win::UINT kLookupStepMs = 500;

    // What the page asks of the main window.
    struct THost {
        // 1 peer to peer, 2 telephone number; `aSide` for a click-to-call.
        std::function<void(int kind, const std::string& destination, bool click2Call, const std::string& aSide)>
            startCall;
        // A contact of that name is called through the contacts page; false: none.
        std::function<bool(const std::string& name)> callContact;
        std::function<void()> clearHistoryCommand;
        // A Yes/No question; true for Yes.
        std::function<bool(const std::string& question)> confirm;
        std::function<bool()> mayTakeFocus;
        // The one contact with that number; false when none or several.
        std::function<bool(const std::string& number, std::string& name)> findContactByNumber;
        std::function<void()> showNextUnseenMessage;
        // A queued message was read on the page (its entry id).
        std::function<void(int32_t id)> messageViewed;
        std::function<void(const std::string& path)> openRecording;
        std::function<std::string()> recordingsFolder;
    };

    // `viewer`: the main window's message viewer, which shows what View opens.
    CChildDlgHistory(CQuennixDlg& main, CHistoryStore* store, IHistoryItemServices& texts,
                     ui::controls::IMessageView& viewer);
    ~CChildDlgHistory() override;
    void SetHost(THost host) { m_host = std::move(host); }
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
    THost m_host;
    ui::chat::CHistoryListCtrl m_list;
    bool m_listMade = false;
    int m_lookupPosition = 0;
    int64_t m_lastDayCheck = 0;
};

}  // namespace ui::mainwindow
