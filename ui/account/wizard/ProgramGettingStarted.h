#pragma once
// The program's side of the getting-started wizard: the main window's
// calls, settings and audio devices, the kernel, a socket engine of its own
// for the bandwidth test, and the bandwidth-test server from the settings
// ("Settings", values "BandwidthTestHost" and "BandwidthTestPort").
#include <memory>
#include <string>

#include "framework/connections/TavAsyncSocket.h"
#include "ui/account/wizard/GettingStartedHost.h"

namespace ui::mainwindow {
class CQuennixDlg;
class IMainWindowHost;
}  // namespace ui::mainwindow

namespace ui::account {

class CProgramGettingStartedHost : public IGettingStartedHost {
public:
    static constexpr int32_t kDefaultBandwidthPort = 8001;

    CProgramGettingStartedHost(ui::mainwindow::CQuennixDlg& main, ui::mainwindow::IMainWindowHost& host);
    ~CProgramGettingStartedHost() override;
    CProgramGettingStartedHost(const CProgramGettingStartedHost&) = delete;
    CProgramGettingStartedHost& operator=(const CProgramGettingStartedHost&) = delete;

    ui::mainwindow::ICallHost& Calls() override { return *m_calls; }
    void Connect() override;
    void Disconnect(int32_t reasonCode, const std::string& reasonText) override;
    TWizardDevices GetDevices() override;
    void SaveDevices(const TWizardDevices& devices) override;
    std::string GetBandwidthHost() override;
    int32_t GetBandwidthPort() override;
    int32_t GetConnectionMethod() override;
    CTavAsyncSocket* GetSocketEngine() override;
    std::string GetDataFolder() override;
    bool TakeLogonFailure(TLogonFailure& failure) override;
    std::string GetCallerId() override;

private:
    ui::mainwindow::CQuennixDlg& m_main;
    ui::mainwindow::ICallHost* m_calls;
    std::unique_ptr<ui::mainwindow::ICallHost> m_ownCalls;
    CTavAsyncSocket m_socket;
};

// Runs the wizard over the main window (as an application window); its result.
int RunGettingStarted(ui::mainwindow::CQuennixDlg& main, ui::mainwindow::IMainWindowHost& host);

}  // namespace ui::account
