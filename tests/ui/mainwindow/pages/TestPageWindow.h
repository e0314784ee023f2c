#pragma once
// A test double of what the pages ask of the main window: every request
// recorded in the order it came, the contact dialogs those of the test.
#include <string>
#include <vector>

#include "ui/mainwindow/pages/MainPage.h"

namespace mainwindowtest {

class CTestPageWindow final : public ui::mainwindow::IMainPageWindow {
public:
    void PressDialPadKey(char key) override { requests.push_back(std::string("press ") + key); }
    void AppendDialChar(char c) override { requests.push_back(std::string("append ") + c); }
    ui::contacts::CContactDialogs* GetContactDialogs() override { return dialogs; }

    std::vector<std::string> requests;
    ui::contacts::CContactDialogs* dialogs = nullptr;
};

}  // namespace mainwindowtest
