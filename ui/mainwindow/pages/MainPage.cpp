#include "ui/mainwindow/pages/MainPage.h"

namespace ui::mainwindow {

namespace win = platform::win;

win::LRESULT CMainPage::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_CLOSE) return 0;  // a page never ends itself
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::mainwindow
