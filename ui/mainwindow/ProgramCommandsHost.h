#pragma once
// The program's side of the main window's small commands: the session
// kernel, the stored account, the password dialog, the audio wizard, the
// bandwidth test on a socket engine of its own (made on the first test)
// and the service's web pages.
#include <memory>
#include <string>

#include "ui/mainwindow/MainWindowCommands.h"

class CTavAsyncSocket;

namespace ui::mainwindow {

class CProgramCommandsHost final : public IMainWindowCommandsHost {
public:
    CProgramCommandsHost();
    ~CProgramCommandsHost() override;

    bool IsLoggedOn() override;
    bool IsConnecting() override;
    bool IsOffline() override;
    bool SetOwnStatus(int status) override;
    void ChangeAudioDevices(const std::string& microphone, const std::string& speaker) override;
    bool HasStoredPassword() override;
    void StorePassword(std::string& password) override;
    int RunChangePassword(platform::win::HWND owner, std::string& password) override;
    bool RunAudioWizard(platform::win::HWND owner, TAudioDevices& devices) override;
    void RunBandwidthTest(platform::win::HWND owner) override;
    void ShowMessage(platform::win::HWND owner, const std::string& text, uint32_t type) override;
    void OpenWebPage(int page) override;

private:
    std::unique_ptr<CTavAsyncSocket> m_socketEngine;
};

}  // namespace ui::mainwindow
