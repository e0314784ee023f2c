#pragma once
// The main window's page of the calls in progress: telephone-number and
// peer-to-peer calls, call groups (a forwarded call as one entry) and
// click-to-calls, one entry per call id in the active-call list, with the
// live speaker and microphone levels of the connected call and the speaker
// volume. The main window adds and removes entries as the calls tell it;
// each entry is re-read from the calls on every update.
#include <cstdint>
#include <string>

#include "platform/win/dialogs/Menu.h"
#include "ui/calls/ActiveCallListCtrl.h"
#include "ui/mainwindow/calls/ActiveCallSource.h"
#include "ui/mainwindow/pages/MainPage.h"

namespace ui::controls {
class CSkinProgressCtrl;
}

namespace ui::mainwindow {

// A status text split into the entry's two status lines and its link
// element (an anchor the service put into the text).
struct TCallStatusSplit {
    std::string line1, line2, link;
    bool linkMarker = false;
};
// `endCause`: the call's end cause when known (5 marks the account link).
TCallStatusSplit SplitCallStatus(const std::string& status, const int32_t* endCause);
// An anchor of the service's status made safe to show: its text escaped,
// its address kept only when it is an http, https or mailto address
// without quotes, blanks or angle brackets; plain escaped text otherwise.
std::string SafeStatusLink(const std::string& anchor);
// The entry's title from the contact's name, the call's number and name.
std::string ComposeCallTitle(const std::string& contactName, const std::string& number, const std::string& callName);

// What the active-calls page asks of the main window.
class IActiveCallsPageOwner {
public:
    virtual ~IActiveCallsPageOwner() = default;
    virtual void AnswerCall(int32_t callId) = 0;
    virtual bool MayTakeFocus() = 0;
    // The main window's context menu at a screen point.
    virtual void MainContextMenu(platform::gdi::POINT point) = 0;
    virtual void VolumeChanged(int position) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void OpenUrl(const std::string& url) = 0;
    // Sees the call menu before it is shown; false: not shown.
    virtual bool MenuShown(platform::win::HMENU menu) = 0;
};

class CChildDlgActiveCalls : public CMainPage {
public:
    static constexpr int kListId = 1477;
    static constexpr int kSpeakerLevelId = 1268;
    static constexpr int kMicLevelId = 1269;
    static constexpr int kVolumeId = 1293;
    static constexpr platform::win::UINT_PTR kLevelTimer = 1;
    static constexpr int kCommandEndCall = 32829;
    static constexpr int kCommandHold = 32873;
    static constexpr int kCommandAnswer = 32895;
    static constexpr int kCommandAddToConference = 33149;
    static constexpr int kCommandRemoveFromConference = 33165;
    static constexpr platform::win::UINT kMsgDisclaimer = 0x8000;
    static constexpr double kLevelFloor = -70.0;

    CChildDlgActiveCalls(IMainPageWindow& main, IActiveCallSource& calls, IActiveCallsPageOwner& owner);
    ~CChildDlgActiveCalls() override;

    // After the page's window exists: the list, the meters and the slider.
    bool OnInitDialog();
    void LoadSkinImages();

    void AddCall(int32_t callId);
    void RemoveCall(int32_t callId);
    void UpdateCall(int32_t callId);
    // The entries of the calls with that user, after his picture arrived.
    void UpdateCallsWith(const std::string& userName);
    int GetCallCount() const;
    int32_t GetCallId(int index) const;
    bool ContainsCall(int32_t callId) const;
    int GetSelectedCount() const;
    int32_t GetSelectedCallId() const;
    bool IsSelectedAt(int index) const;
    int GetActiveCallCount() const;
    bool HasActiveCall() const;
    bool IsSelectedCallActive() const;
    bool IsCallActiveAt(int index) const;
    std::string GetCallDisplayName(int index) const;
    int32_t FindRingingInboundCall() const;
    void AnswerRingingCall();
    void RefreshPhoneCallNames();
    void ResetCounters() { m_counters[0] = m_counters[1] = 0; }

    void ToggleHold(int32_t callId);
    void EndSelectedCalls();
    void AddSelectedToConference();
    // The call menu, or the main window's with none or several selected.
    void OnContextMenu(platform::gdi::POINT point);
    // The meters' tick (timer 1).
    void UpdateLevels();

    ui::calls::CActiveCallListCtrl& List() { return m_list; }
    ui::controls::CSkinProgressCtrl* SpeakerLevel() const { return m_speakerLevel; }
    ui::controls::CSkinProgressCtrl* MicLevel() const { return m_micLevel; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    bool IsRingingInbound(int32_t callId) const;
    void UpdateClick2Call(ui::calls::CActiveCallListCtrl::TCall* row, int32_t id);
    void UpdatePartyCall(ui::calls::CActiveCallListCtrl::TCall* row, int32_t id);
    void ApplyStatus(ui::calls::CActiveCallListCtrl::TCall* row, const std::string& status, const int32_t* cause);
    void OnCommand(int id);
    void ShowCallMenu(int32_t callId, platform::gdi::POINT point);

    ui::calls::CActiveCallListCtrl* m_listPointer = nullptr;
    ui::controls::CSkinProgressCtrl* m_speakerLevel = nullptr;
    ui::controls::CSkinProgressCtrl* m_micLevel = nullptr;
    int32_t m_counters[2] = {0, 0};
    ui::calls::CActiveCallListCtrl m_list;
    IActiveCallSource& m_calls;
    IActiveCallsPageOwner& m_owner;
};

}  // namespace ui::mainwindow
