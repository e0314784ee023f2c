#include "ui/mainwindow/pages/MainMessageViewer.h"

#include "framework/core/logtrace/LogTrace.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

void CMainMessageViewer::ShowMessage(const std::string& title, const std::string& text) {
    m_viewer.ShowMessage(title, text);
    LogShown();
}

void CMainMessageViewer::ShowSms(const std::string& title, const std::string& text) {
    m_viewer.ShowSms(title, text);
    LogShown();
}

void CMainMessageViewer::ShowSmsW(const std::string& title, const std::u16string& text) {
    m_viewer.ShowSmsW(title, text);
    LogShown();
}

void CMainMessageViewer::LogShown() const {
    platform::gdi::RECT r{};
    if (m_viewer.m_hWnd == nullptr || !win::GetWindowRect(m_viewer.m_hWnd, &r)) return;
    CLogTraceFacade::GetInstance().LogFormat(
        "MainWindow - the message viewer shows \"%s\" at %d,%d %dx%d%s", m_viewer.GetTitle().c_str(),
        static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
        static_cast<int>(r.bottom - r.top), m_viewer.IsScrolling() ? ", scrolling" : "");
}

}  // namespace ui::mainwindow
