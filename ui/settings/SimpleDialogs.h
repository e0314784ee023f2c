#pragma once
// Two plain modal dialogs of the main window: the one that asks the user
// for his own telephone number for a direct (click-to-call) call, and a
// message with a caption and one "Close" button.
#include <string>

#include "platform/win/dialogs/Dialog.h"

namespace ui::settings {

class CDirectCallNumberDlg : public platform::win::CDialog {
public:
    static constexpr int kNumberId = 1020;

    explicit CDirectCallNumberDlg(platform::win::HWND parent = nullptr);
    ~CDirectCallNumberDlg() override;

    // The number entered (after OK).
    const std::string& GetNumber() const { return m_number; }
    int DoModal() { return CDialog::DoModal(m_parent); }

    // The number is kept for the user as "Cli" in his profile's
    // "Click2Call\<user>" key. False for a user name that names no key of
    // its own (empty, or holding "\" or a NUL) or when it can't be written.
    static bool StoreNumber(const std::string& userName, const std::string& number);
    // The number kept for the user; empty when none is.
    static std::string StoredNumber(const std::string& userName);

    platform::win::BOOL OnInitDialog() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;

    static platform::win::DialogTemplate Template();

private:
    platform::win::HWND m_parent;
    std::string m_number;
};

class CDlgSimpleMessageBox : public platform::win::CDialog {
public:
    static constexpr int kMessageId = 1288;

    CDlgSimpleMessageBox(std::string caption, std::string message);
    ~CDlgSimpleMessageBox() override;
    int DoModal() { return CDialog::DoModal(nullptr); }

    platform::win::BOOL OnInitDialog() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;

    static platform::win::DialogTemplate Template();

private:
    std::string m_message;
    std::string m_caption;
};

}  // namespace ui::settings
