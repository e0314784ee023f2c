#pragma once
// The direct-call page's view of the signed-in user in the program: the own
// record's verified numbers, the caller-id setting, the account currency
// and the service's help page.
#include <string>
#include <vector>

#include "ui/mainwindow/DirectCallPage.h"

namespace ui::mainwindow {

class CQuennixDlg;

class CProgramDirectCallAccount final : public IDirectCallAccount {
public:
    explicit CProgramDirectCallAccount(CQuennixDlg& window) : m_window(window) {}
    std::vector<std::string> VerifiedOwnNumbers() override;
    std::string CallerIdSetting() override;
    std::string Currency() override;
    void OpenHelp() override;

private:
    CQuennixDlg& m_window;
};

}  // namespace ui::mainwindow
