#pragma once
// The main window's message viewer: one popup, made with the window as its
// owner when the window is made, that shows the stored messages and SMS
// the call list opens. What it shows, and where, goes to the log.
#include <string>

#include "ui/controls/MessageViewer.h"

namespace ui::mainwindow {

class CMainMessageViewer final : public ui::controls::IMessageView {
public:
    bool Create(platform::win::HWND owner) { return m_viewer.Create(owner); }
    void SetBkColor(platform::gdi::COLORREF colour) override { m_viewer.SetBkColor(colour); }
    void ShowMessage(const std::string& title, const std::string& text) override;
    void ShowSms(const std::string& title, const std::string& text) override;
    void ShowSmsW(const std::string& title, const std::u16string& text) override;
    const ui::controls::CMessageViewer& Viewer() const { return m_viewer; }

private:
    void LogShown() const;
    ui::controls::CMessageViewer m_viewer;
};

}  // namespace ui::mainwindow
