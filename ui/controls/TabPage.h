#pragma once
// Pages and sheets of pages.
//
// CTabPage: a dialog page that lies on a tab control's page area (a child
// dialog). Enter and Escape do not close it, and it and its statics show
// the colour of the page area it lies on.
//
// CPropertySheet: a dialog holding pages, one shown at a time: either under
// a tab control (a tab per page, OK and Cancel), or as a wizard (no tabs;
// Back, Next or Finish, and Cancel). CMyPropertySheet is the wizard of the
// code-verification flow, with three extra buttons made when first shown.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls/Button.h"
#include "platform/win/controls/TabControl.h"
#include "platform/win/dialogs/Dialog.h"

namespace ui::controls {

class CTabPage : public platform::win::CDialog {
public:
    // The template's page is made a child page whatever its style says.
    CTabPage(platform::win::UINT templateId, platform::win::HWND parent);
    CTabPage(platform::win::DialogTemplate dialogTemplate, platform::win::HWND parent);

    // Makes the page in its parent (hidden unless the template says
    // WS_VISIBLE); false when there is no template.
    bool Create();
    platform::win::HWND GetParentWindow() const { return m_parent; }
    void SetParentWindow(platform::win::HWND parent) { m_parent = parent; }

    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    void OnPaint(platform::gdi::CDC& dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    // The colour of what the page lies on: the page area its parent gives
    // the tab control (WM_CTLCOLORDLG).
    platform::gdi::COLORREF PageAreaColour() const;

    platform::win::HWND m_parent = nullptr;
    bool m_haveTemplate = true;  // false: no template of that id (the page cannot be made)
    platform::gdi::CBrush m_pageArea;
};

// The ids of a sheet's standard buttons.
inline constexpr int ID_TAB_CONTROL = 12320;
inline constexpr int ID_APPLY_NOW = 12321;
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;
// The buttons a wizard shows (SetWizardButtons).
inline constexpr platform::win::DWORD PSWIZB_BACK = 0x1;
inline constexpr platform::win::DWORD PSWIZB_NEXT = 0x2;
inline constexpr platform::win::DWORD PSWIZB_FINISH = 0x4;

class CPropertySheet : public platform::win::CDialog {
public:
    // The sheet's client area: pages of up to kPageWidth x kPageHeight
    // pixels over a row of buttons.
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 300;
    static constexpr int kButtonTop = 265;
    static constexpr int kButtonBottom = 289;

    explicit CPropertySheet(const std::string& caption);
    ~CPropertySheet() override;

    // The sheet does not own its pages; they outlive it.
    void AddPage(CTabPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    void SetWizardMode() { m_wizard = true; }
    bool IsWizard() const { return m_wizard; }
    // Shows page `index` (hiding the one shown); false when there is none.
    bool SetActivePage(int index);
    int GetActiveIndex() const { return m_active; }
    CTabPage* GetActivePage() const;
    void SetWizardButtons(platform::win::DWORD flags);
    platform::gdi::HFONT GetFont() const;

    platform::win::BOOL OnInitDialog() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    platform::gdi::RECT PageArea() const;
    static platform::win::DialogTemplate MakeTemplate(const std::string& caption);

    std::vector<CTabPage*> m_pages;
    platform::win::HWND m_tab = nullptr;
    int m_active = -1;
    bool m_wizard = false;
    platform::win::DWORD m_wizardButtons = PSWIZB_NEXT;
};

// What CMyPropertySheet::SetInfo keeps for the verification flow.
struct CMyPropertySheetInfo {
    int first = 0;
    int second = 0;
    int third = 0;
    std::string text;
    int fourth = 0;
    bool flag = false;
    std::string secondText;
};

class CMyPropertySheet : public CPropertySheet {
public:
    // The extra buttons: ids and string-table texts.
    static constexpr int kResendId = 2000;
    static constexpr int kReceivedId = 3000;
    static constexpr int kHelpId = 4000;
    static constexpr uint32_t kResendText = 926;
    static constexpr uint32_t kReceivedText = 927;
    static constexpr uint32_t kHelpText = 947;

    explicit CMyPropertySheet(const std::string& caption) : CPropertySheet(caption) {}
    ~CMyPropertySheet() override;

    void SetInfo(const CMyPropertySheetInfo& info) { m_info = info; }
    const CMyPropertySheetInfo& GetInfo() const { return m_info; }

    void SetNextText(const std::string& text);
    void SetBackText(const std::string& text);
    void SetFinishText(const std::string& text);
    void SetCancelText(const std::string& text);

    // Show the button, made on its first showing.
    void ShowResendButton();
    void ShowReceivedButton();
    void ShowHelpButton();
    // Applies a show command to the button; 0 when it was never made.
    int ShowResendButtonCmd(int command);
    int ShowReceivedButtonCmd(int command);
    int ShowHelpButtonCmd(int command);

    platform::win::HWND GetResendButton() const { return Handle(m_resendButton); }
    platform::win::HWND GetReceivedButton() const { return Handle(m_receivedButton); }
    platform::win::HWND GetHelpButton() const { return Handle(m_helpButton); }

private:
    struct Extra {
        int id;
        uint32_t textId;
        platform::gdi::RECT rect;
    };
    static platform::win::HWND Handle(const std::unique_ptr<platform::win::CButton>& button) {
        return button ? button->m_hWnd : nullptr;
    }
    void ShowExtra(std::unique_ptr<platform::win::CButton>& button, const Extra& extra);
    int ShowExtraCmd(std::unique_ptr<platform::win::CButton>& button, int command);
    void SetButtonText(int id, const std::string& text);

    std::unique_ptr<platform::win::CButton> m_resendButton;
    std::unique_ptr<platform::win::CButton> m_receivedButton;
    std::unique_ptr<platform::win::CButton> m_helpButton;
    CMyPropertySheetInfo m_info;
};

}  // namespace ui::controls
