#pragma once
// The dialog in which the user types the telephone number a contact's card
// is sent to by SMS: the number field, "Send" and "Cancel". Modal.
#include <span>
#include <string>

#include "platform/win/Window.h"
#include "ui/contacts/SkinForm.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::contacts {

class CSmsVcardDlg : public ui::skin::CSkinDialog, private platform::win::IModalLoopFilter {
public:
    // The form's controls (whose texts the translation editor lists too).
    static std::span<const TFormControl> Controls();
    // The window's caption.
    static constexpr const char* kCaption = "Send contact by SMS";
    static constexpr int kNumberId = 1627;
    static constexpr int kSendId = 1;
    static constexpr int kCancelId = 2;

    explicit CSmsVcardDlg(platform::win::HWND parent = nullptr) : CSkinDialog(false), m_parent(parent) {}
    ~CSmsVcardDlg() override;

    // Shows the dialog and waits: IDOK ("Send", the number kept) or IDCANCEL.
    int Run();
    // The window alone, for pictures and tests.
    bool CreateWindowOnly();
    const std::string& GetNumber() const { return m_number; }
    void SetNumber(const std::string& number) { m_number = number; }

    void OnSend();
    void OnCancel();
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    // Escape while it waits is its Cancel.
    bool PreTranslate(platform::win::MSG* msg) override;

    platform::win::HWND m_parent;
    std::string m_number;
    platform::win::ModalLoop m_loop;
};

}  // namespace ui::contacts
