/*
 * Builds dialog pages and the sheets that show them one at a time. Pages added before the sheet
 * has a window wait in m_pages, and OnInitDialog makes the buttons and the tab control first and
 * then adds the pages again to create them. Tab clicks and the Back and Next buttons lead to
 * SetActivePage, which hides the old page, shows the new one and, in a wizard, picks the buttons.
 * A page asks its parent for the background colour and hands it on to its own statics.
 */
#include "ui/controls/TabPage.h"

#include <algorithm>

#include "platform/win/controls/PlainLook.h"
#include "ui/shell/Helpers.h"

namespace ui::controls {

using namespace platform::win;
namespace look = platform::win::look;

namespace {

// The styles of a free-standing window. WS_POPUP cannot be combined with WS_CHILD, and a page has
// no caption or frame of its own.
constexpr DWORD kPageStyleOff = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

DialogTemplate AsChildPage(DialogTemplate page) {
    // DS_CONTROL lets the keyboard move between the controls of the page and those of the sheet
    // around it.
    page.style = (page.style & ~kPageStyleOff) | WS_CHILD | DS_CONTROL;
    return page;
}

// An unknown id gives an empty template so that the base class can still be constructed;
// m_haveTemplate then keeps Create from using it.
DialogTemplate PageTemplate(UINT templateId) {
    const DialogTemplate* found = FindDialogTemplate(templateId);
    return found != nullptr ? AsChildPage(*found) : DialogTemplate{};
}

}  // namespace

// --------------------------------------------------------------- tab page

CTabPage::CTabPage(UINT templateId, HWND parent)
    : CDialog(PageTemplate(templateId)), m_parent(parent), m_haveTemplate(FindDialogTemplate(templateId) != nullptr) {}

// The caller supplies the template, so m_haveTemplate keeps its default of true.
CTabPage::CTabPage(DialogTemplate dialogTemplate, HWND parent)
    : CDialog(AsChildPage(std::move(dialogTemplate))), m_parent(parent) {}

bool CTabPage::Create() { return m_haveTemplate && CreateModeless(m_parent); }

// A page stays open: Enter and Escape belong to the sheet around it.
void CTabPage::OnOK() {}

void CTabPage::OnCancel() {}

void CTabPage::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

COLORREF CTabPage::PageAreaColour() const {
    const HWND parent = GetParent(m_hWnd);
    if (parent == nullptr) return look::kWindowBackground;
    // The answer to WM_CTLCOLORDLG is a brush handle, passed as an LRESULT. No brush or a hollow
    // one has no colour to fill with, so the standard window background is used.
    const auto brush = reinterpret_cast<platform::gdi::HBRUSH>(
        SendMessage(parent, WM_CTLCOLORDLG, 0, reinterpret_cast<LPARAM>(m_hWnd)));
    return brush != nullptr && !brush->hollow ? brush->colour : look::kWindowBackground;
}

void CTabPage::OnPaint(CDC& dc) {
    RECT r;
    GetClientRect(m_hWnd, &r);
    dc.FillSolidRect(r, PageAreaColour());
}

LRESULT CTabPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            // The statics show what the page lies on (the window layer's
            // controls fill with the colour they are given).
            m_pageArea.CreateSolidBrush(PageAreaColour());
            // The brush is a member because the receiver uses the handle after this call has
            // returned.
            return reinterpret_cast<LRESULT>(m_pageArea.GetSafeHandle());
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ----------------------------------------------------------- property sheet

DialogTemplate CPropertySheet::MakeTemplate(const std::string& caption) {
    DialogTemplate sheet;
    sheet.caption = caption;
    // The size in dialog units that gives kWidth x kHeight pixels.
    sheet.cx = (kWidth * 4 + 3) / 6;
    // 300 * 56 + 95 = 16895, divided by 96 gives 175 units, and 175 * 96 / 56 is 300 pixels again.
    // The width comes out as 2083 / 6 = 347 units.
    sheet.cy = (kHeight * 56 + 95) / 96;
    sheet.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
    return sheet;
}

CPropertySheet::CPropertySheet(const std::string& caption) : CDialog(MakeTemplate(caption)) {}

CPropertySheet::~CPropertySheet() = default;

// Works before and after the sheet has a window. Before, the page is only stored; after, it is
// also created, placed and given a tab. A null page is ignored.
void CPropertySheet::AddPage(CTabPage* page) {
    if (page == nullptr) return;
    m_pages.push_back(page);
    if (m_hWnd == nullptr) return;
    // The sheet's window becomes the parent whatever parent the page was constructed with, and it
    // must be set before Create uses it.
    page->SetParentWindow(m_hWnd);
    if (page->Create())
        MoveWindow(page->m_hWnd, PageArea().left, PageArea().top, PageArea().right - PageArea().left,
                   PageArea().bottom - PageArea().top, 1);
    if (m_tab != nullptr) {
        // A local copy, since pszText needs a writable buffer that lasts through the SendMessage
        // call.
        std::string text = page->Template().caption;
        TCITEM item;
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        // The page was appended above, so its tab gets the same index as its place in m_pages.
        // SetActivePage relies on this match.
        SendMessage(m_tab, TCM_INSERTITEM, m_pages.size() - 1, reinterpret_cast<LPARAM>(&item));
    }
}

RECT CPropertySheet::PageArea() const {
    RECT area{look::kMargin, look::kMargin, kWidth - look::kMargin, kButtonTop - look::kMargin};
    if (m_tab != nullptr) {
        // With 0 as wParam the message turns the tab control's outer rectangle into the area
        // inside it, below the tabs. A wizard has no tab control and uses the whole rectangle.
        SendMessage(m_tab, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
        area.top += look::kRelatedGap;  // the page's text apart from the tabs
    }
    return area;
}

CTabPage* CPropertySheet::GetActivePage() const {
    // m_active is -1 until a page has been shown, which gives null here.
    return m_active >= 0 && m_active < GetPageCount() ? m_pages[static_cast<size_t>(m_active)] : nullptr;
}

bool CPropertySheet::SetActivePage(int index) {
    // Callers rely on this check: Back on the first page passes -1, Next on the last page passes
    // the page count, and a tab control without a selection reports -1.
    if (index < 0 || index >= GetPageCount()) return false;
    if (CTabPage* shown = GetActivePage(); shown != nullptr && shown->m_hWnd != nullptr)
        ShowWindow(shown->m_hWnd, SW_HIDE);
    m_active = index;
    CTabPage* page = m_pages[static_cast<size_t>(index)];
    if (page->m_hWnd != nullptr) ShowWindow(page->m_hWnd, SW_SHOW);
    if (m_tab != nullptr) SendMessage(m_tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (m_wizard) {
        // The last page offers Finish in place of Next, and the first has no Back. With three
        // pages the sets are Next, then Next and Back, then Finish and Back. This overwrites
        // earlier flags, so call SetWizardButtons after changing the page.
        DWORD buttons = index + 1 < GetPageCount() ? PSWIZB_NEXT : PSWIZB_FINISH;
        if (index > 0) buttons |= PSWIZB_BACK;
        SetWizardButtons(buttons);
    }
    return true;
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
    m_wizardButtons = flags;
    if (m_hWnd == nullptr || !m_wizard) return;
    EnableWindow(GetDlgItem(ID_WIZBACK), (flags & PSWIZB_BACK) ? 1 : 0);
    // Next and Finish share their place.
    const bool finish = (flags & PSWIZB_FINISH) != 0;
    // Finish wins when both flags are given. With neither, Next stays visible but greyed.
    ShowWindow(GetDlgItem(ID_WIZNEXT), finish ? SW_HIDE : SW_SHOW);
    EnableWindow(GetDlgItem(ID_WIZNEXT), (flags & PSWIZB_NEXT) ? 1 : 0);
    ShowWindow(GetDlgItem(ID_WIZFINISH), finish ? SW_SHOW : SW_HIDE);
    SetDefID(finish ? ID_WIZFINISH : ID_WIZNEXT);
}

platform::gdi::HFONT CPropertySheet::GetFont() const {
    return reinterpret_cast<platform::gdi::HFONT>(SendMessage(m_hWnd, WM_GETFONT, 0, 0));
}

BOOL CPropertySheet::OnInitDialog() {
    constexpr int kButton = 88;
    const int top = kButtonTop;
    const int right = kWidth - look::kMargin;
    struct Standard {
        int id;
        const char* text;
        int slot;  // from the right
    };
    // The mode is read here, so SetWizardMode must be called before the sheet is opened. Next and
    // Finish have the same slot because only one of them is shown at a time.
    const std::vector<Standard> buttons = m_wizard ? std::vector<Standard>{{IDCANCEL, "Cancel", 0},
                                                                           {ID_WIZFINISH, "Finish", 1},
                                                                           {ID_WIZNEXT, "Next >", 1},
                                                                           {ID_WIZBACK, "< Back", 2}}
                                                   : std::vector<Standard>{{IDCANCEL, "Cancel", 0}, {IDOK, "OK", 1}};
    for (const Standard& b : buttons) {
        // Slots count from the right edge: slot 0 ends at the margin, and slot 1 starts two button
        // widths and one gap to the left of it.
        const int x = right - (b.slot + 1) * kButton - b.slot * look::kRelatedGap;
        const HWND button = CreateControl("Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0,
                                          RECT{x, top, x + kButton, kButtonBottom}, m_hWnd, b.id, b.text);
        SetDlgCtrlID(button, b.id);
    }
    // The tab control must exist before the pages are added, since AddPage inserts the tabs into
    // it and PageArea takes its measure from it.
    if (!m_wizard) {
        m_tab = CreateControl("SysTabControl32", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0,
                              RECT{look::kMargin, look::kMargin, kWidth - look::kMargin, kButtonTop - look::kMargin},
                              m_hWnd, ID_TAB_CONTROL);
        SetDlgCtrlID(m_tab, ID_TAB_CONTROL);
    }
    std::vector<CTabPage*> pages;
    // AddPage appends to m_pages, so the stored list is moved aside first. The pages come back in
    // the same order with indexes from 0, and the loop does not walk a vector that is growing.
    pages.swap(m_pages);
    for (CTabPage* page : pages) AddPage(page);
    SetActivePage(0);
    // In a wizard SetWizardButtons has already chosen the default button.
    if (!m_wizard) SetDefID(IDOK);
    return 1;
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Code 0 is a button click; other notifications are left to the base class.
    if (CommandCode(wParam) != 0) return CDialog::OnCommand(wParam, lParam);
    switch (CommandId(wParam)) {
        case ID_WIZBACK:
            SetActivePage(m_active - 1);
            return true;
        case ID_WIZNEXT:
            SetActivePage(m_active + 1);
            return true;
        case ID_WIZFINISH:
            // The dialog ends with this id and not with IDOK, so a caller must compare the result
            // with ID_WIZFINISH.
            EndDialog(ID_WIZFINISH);
            return true;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && m_tab != nullptr) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && header->hwndFrom == m_tab && header->code == TCN_SELCHANGE)
            SetActivePage(static_cast<int>(SendMessage(m_tab, TCM_GETCURSEL, 0, 0)));
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------- verification wizard

CMyPropertySheet::~CMyPropertySheet() = default;

// The buttons exist only once the sheet is open; a text set earlier is dropped.
void CMyPropertySheet::SetButtonText(int id, const std::string& text) {
    if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, id, text);
}

void CMyPropertySheet::SetNextText(const std::string& text) { SetButtonText(ID_WIZNEXT, text); }
void CMyPropertySheet::SetBackText(const std::string& text) { SetButtonText(ID_WIZBACK, text); }
void CMyPropertySheet::SetFinishText(const std::string& text) { SetButtonText(ID_WIZFINISH, text); }
void CMyPropertySheet::SetCancelText(const std::string& text) { SetButtonText(IDCANCEL, text); }

// Makes the button on the first call and shows the same one afterwards. If there is no window or
// the creation fails, the pointer stays empty and the next call tries again.
void CMyPropertySheet::ShowExtra(std::unique_ptr<CButton>& button, const Extra& extra) {
    if (button) {
        // Clears the pressed look the button may have kept from its last use.
        SendMessage(button->m_hWnd, BM_SETSTATE, 0, 0);
        ShowWindow(button->m_hWnd, SW_SHOW);
        return;
    }
    if (m_hWnd == nullptr) return;
    auto made = std::make_unique<CButton>();
    if (!made->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, extra.rect, m_hWnd, extra.id,
                      ui::shell::LoadTranslatedString(extra.textId)))
        return;
    SetDlgCtrlID(made->m_hWnd, extra.id);
    // A new control does not take over the dialog's font by itself, so it is given the one the
    // sheet uses.
    SendMessage(made->m_hWnd, WM_SETFONT, SendMessage(m_hWnd, WM_GETFONT, 0, 0), 1);
    ShowWindow(made->m_hWnd, SW_SHOW);
    SendMessage(made->m_hWnd, BM_SETSTATE, 0, 0);
    button = std::move(made);
}

// The result is that of ShowWindow, nonzero if the button was visible before. So 0 means either
// that it was hidden or that it was never made.
int CMyPropertySheet::ShowExtraCmd(std::unique_ptr<CButton>& button, int command) {
    if (!button) return 0;
    SendMessage(button->m_hWnd, BM_SETSTATE, 0, 0);
    return ShowWindow(button->m_hWnd, command);
}

// This button and the received button both start at x = 10 and so cover the same place. Showing
// one does not hide the other; the caller does that with the Cmd methods.
void CMyPropertySheet::ShowResendButton() { ShowExtra(m_resendButton, {kResendId, kResendText, {10, 265, 105, 288}}); }
void CMyPropertySheet::ShowReceivedButton() {
    ShowExtra(m_receivedButton, {kReceivedId, kReceivedText, {10, 265, 196, 288}});
}
// Starts at 105, where the resend button ends. The received button reaches to 196 and would
// overlap it.
void CMyPropertySheet::ShowHelpButton() { ShowExtra(m_helpButton, {kHelpId, kHelpText, {105, 265, 180, 288}}); }

int CMyPropertySheet::ShowResendButtonCmd(int command) { return ShowExtraCmd(m_resendButton, command); }
int CMyPropertySheet::ShowReceivedButtonCmd(int command) { return ShowExtraCmd(m_receivedButton, command); }
int CMyPropertySheet::ShowHelpButtonCmd(int command) { return ShowExtraCmd(m_helpButton, command); }

}  // namespace ui::controls
