#pragma once
// The test-call page of the getting-started wizard: a free call to the
// service's echo user, with a one-line call status. While the call is
// connected its button stops it; while the call exists the process runs at
// a raised priority where the system allows it.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/account/wizard/GettingStartedHost.h"
#include "ui/controls/ThemedControls.h"
#include "ui/settings/audiowizard/AudioWizardPage.h"

namespace ui::account {

// The process priority: raised while a test call exists, then restored.
class CProcessPriority {
public:
    // The nice value of the raised priority.
    static constexpr int kHighNice = -10;
    // True when the priority is (now) raised.
    bool Raise();
    void Restore();
    bool IsRaised() const { return m_raised; }

private:
    bool m_raised = false;
    int m_normal = 0;
};

class CTestCallDlg : public ui::settings::CAudioWizardPage {
public:
    static constexpr int kCallButtonId = 1541;
    static constexpr int kStatusId = 1683;
    static constexpr platform::win::UINT kCallNotify = platform::win::WM_APP + 40;
    static constexpr const char* kEchoUser = "ECHO123";

    explicit CTestCallDlg(IGettingStartedHost& host);
    ~CTestCallDlg() override;

    // The button: true when a call was started.
    bool OnMakeTestCall();
    void OnCallNotify(int32_t code, platform::win::LPARAM lParam);

    void OnPageAbort() override;
    bool CanLeavePage(bool backwards) override;
    bool IsBusy() override { return m_busy; }

    bool IsConnected() const { return m_connected; }
    int32_t GetCallId() const { return m_callId; }
    const CProcessPriority& Priority() const { return m_priority; }
    std::string GetStatus() const;

    platform::win::BOOL OnInitDialog() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    static platform::win::DialogTemplate Template();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void EndCall();
    bool RefusedByOtherCall();
    void SetStatus(uint32_t stringId);
    void OnCleanup(int32_t id);
    void OnConnected();
    void EnableButton(bool enable);

    IGettingStartedHost& m_host;
    bool m_connected = false;
    bool m_busy = false;
    int32_t m_callId = -1;
    CProcessPriority m_priority;
    ui::controls::CMyEditCtrl m_statusBox;
};

// The caption of a refused registration, in the program's own id range.
inline constexpr uint32_t kRegistrationErrorCaption = 64541;
// Registers the texts of the wizard and its pages (once).
void RegisterGettingStartedStrings();
// The templates of the wizard and its pages, with its texts registered: the
// translation editor's part of the wizard.
std::vector<platform::win::DialogTemplate> GettingStartedResources();

}  // namespace ui::account
