#pragma once
// The dial-pad page of the main window: twelve telephone keys (1 2 3, 4 5 6,
// 7 8 9, * 0 #) and a hint on the international number format. A key press
// goes to the main window as a dial-pad key (DTMF and its tone during a
// connected call) and then into the number entry; each key has a tooltip
// naming it.
#include <string>

#include "ui/mainwindow/pages/MainPage.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::mainwindow {

class CChildDlgNumpad : public ui::skin::CSkinDialog {
public:
    // The keys' control ids: 1003 "0", 1004 to 1012 "1" to "9", 1013 "*", 1014 "#".
    static constexpr int kKeyZero = 1003;
    static constexpr int kKeyStar = 1013;
    static constexpr int kKeyHash = 1014;
    static constexpr int kInfo = 1382;

    explicit CChildDlgNumpad(IMainPageWindow& main) : CSkinDialog(false), m_main(main) {}

    // Makes the keys, the hint and the tooltips in the page's window and
    // registers them with the skin; once, after the page's window exists.
    void CreateKeys();
    // The character of key `id` ('0' ... '9', '*', '#'); 0 for another id.
    static char KeyOf(int id);
    // The tooltip of control `id`; empty for a control that is no key.
    static std::string TooltipOf(int id);

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    void OnKey(int id);
    void OnToolTipText(platform::win::LPARAM lParam);

    IMainPageWindow& m_main;
    platform::win::HWND m_toolTip = nullptr;
    std::string m_toolTipText;
};

}  // namespace ui::mainwindow
