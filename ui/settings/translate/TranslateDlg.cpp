#include "ui/settings/translate/TranslateDlg.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Case.h"
#include "platform/text/Escape.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/Edit.h"
#include "platform/win/dialogs/Dialog.h"
#include "platform/win/dialogs/Menu.h"
#include "platform/win/dialogs/MessageBox.h"
#include "platform/win/dialogs/ResourceLayout.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/WindowHelpers.h"
#include "ui/skin/SkinXml.h"

namespace ui::settings {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

namespace {

constexpr const char* kCaption = "Language editor";
constexpr const char* kPlacement = "TranslateDlg";
constexpr uint32_t kTextNewLanguage = 410;
constexpr uint32_t kTextOriginalColumn = 278;
constexpr uint32_t kTextTranslatedColumn = 279;
constexpr uint32_t kTextApplyChanges = 64401;
constexpr uint32_t kTextChangesCaption = 64402;
constexpr uint32_t kTextNotTaken = 64403;
constexpr uint32_t kTextSaveChanges = 64404;
constexpr uint32_t kTextNotSaved = 64405;
constexpr uint32_t kTextNotRead = 64406;
constexpr uint32_t kTextNotOpened = 64407;
constexpr const char* kLangFilter = "Language files (*.lang)|*.lang|All Files (*.*)|*.*||";
constexpr const char* kCsvFilter = "Comma Seperated File (*.csv)|*.csv||";

void EnsureTexts() {
    const std::pair<uint32_t, const char*> texts[] = {
        {kTextNewLanguage, "<New Language>"},
        {kTextOriginalColumn, "Original text"},
        {kTextTranslatedColumn, "Translated text"},
        {kTextApplyChanges, "You have made changes.\r\nShould these changes be applied?"},
        {kTextChangesCaption, "Changes in the translation"},
        {kTextNotTaken, "These translations were not taken:"},
        {kTextSaveChanges, "You have made changes, should the changes be saved"},
        {kTextNotSaved, "The language file could not be saved:"},
        {kTextNotRead, "The language file could not be read:"},
        {kTextNotOpened, "The file could not be opened."},
    };
    for (const auto& [id, text] : texts)
        if (ui::shell::LoadResourceString(id).empty()) ui::shell::SetResourceString(id, text);
}

std::string Translated(std::string text) {
    theTranslator().TranslateText(text);
    return text;
}

bool EndsWithLang(const std::string& path) {
    return path.size() >= 5 && platform::text::EqualsNoCase(path.substr(path.size() - 5), ".lang");
}

bool ControlDown() { return win::GetKeyState(win::VK_CONTROL) < 0; }

void SetTextIfOther(win::HWND window, const std::string& text) {
    if (window != nullptr && win::GetWindowText(window) != text) win::SetWindowText(window, text);
}

void SetItemText(win::HWND dialog, int id, const std::string& text) {
    if (win::GetDlgItemText(dialog, id) != text) win::SetDlgItemText(dialog, id, text);
}

// The editor's controls (beside its translation box and menu): class, id,
// skin element, text and style.
struct TControl {
    const char* className;
    int id;
    const char* skinId;
    const char* text;
    win::DWORD style;
};

const std::vector<TControl>& EditorControls() {
    using W = CTranslateWindow;
    static const std::vector<TControl> controls = {
        {"Static", 1262, "translate.namelabel", "Language name:", 0},
        {"Edit", W::kNameId, "translate.name", "", win::WS_TABSTOP | win::ES_AUTOHSCROLL},
        {"Static", 1417, "translate.namehint", "(This name will appear in the language menu)", 0},
        {"Static", 1264, "translate.revisionlabel", "Language revision:", 0},
        {"Edit", W::kRevisionId, "translate.revision", "", win::WS_TABSTOP | win::ES_AUTOHSCROLL | win::ES_NUMBER},
        {"Static", 1418, "translate.revisionhint",
         "(This is the version of this translation, raise this value with every release)", 0},
        {"Static", 1265, "translate.languageslabel", "Available languages:", 0},
        {"ComboBox", W::kLanguagesId, "translate.languages", "",
         win::WS_TABSTOP | win::WS_VSCROLL | win::CBS_DROPDOWNLIST},
        {"SysListView32", W::kListId, "translate.list", "",
         win::WS_TABSTOP | win::WS_BORDER | win::LVS_REPORT | win::LVS_SHOWSELALWAYS},
        {"Edit", W::kOriginalId, "translate.original", "",
         win::ES_MULTILINE | win::ES_READONLY | win::WS_VSCROLL | win::WS_DISABLED},
        {"Static", 1263, "translate.help",
         "Use CTRL + ENTER for multiline-strings.\r\nUse CTRL + UP/DOWN to navigate through the items.\r\nUse "
         "CTRL + Z to copy the original text into the translationbox.",
         0},
    };
    return controls;
}

std::vector<win::MenuTemplateItem> EditorMenu() {
    using W = CTranslateWindow;
    auto item = [](const char* text, int id) {
        return win::MenuTemplateItem{text, static_cast<win::UINT>(id), win::MF_STRING, {}};
    };
    return {
        win::MenuTemplateItem{"File",
                              0,
                              win::MF_POPUP,
                              {item("Open...", W::kCmdOpen), item("Save", W::kCmdSave),
                               item("Save As...", W::kCmdSaveAs), win::MenuTemplateItem{"", 0, win::MF_SEPARATOR, {}},
                               item("Export to comma seperated file...", W::kCmdExportCsv),
                               item("Import from comma seperated file...", W::kCmdImportCsv)}},
        win::MenuTemplateItem{"Tools", 0, win::MF_POPUP, {item("Activate Current Translation", W::kCmdActivate)}}};
}

}  // namespace

std::string ListSeparator() {
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && conventions->decimal_point != nullptr &&
                   std::strcmp(conventions->decimal_point, ",") == 0
               ? ";"
               : ",";
}

// The translation box: Enter stores the row and moves on, Ctrl+Enter breaks
// the line, Ctrl+Up/Down store and move, Ctrl+Z copies the original.
class CTranslateWindow::CTranslationEdit final : public win::CEdit {
public:
    explicit CTranslationEdit(CTranslateWindow& editor) : m_editor(editor) {}
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_KEYDOWN && m_editor.OnTranslationKey(static_cast<win::UINT>(wParam))) {
            // Enter and Z bring a character after the key; it is taken too.
            m_takeChar = wParam == win::VK_RETURN || wParam == 'Z';
            return 0;
        }
        if (message == win::WM_CHAR && m_takeChar) {
            m_takeChar = false;
            return 0;
        }
        return win::CEdit::WindowProc(message, wParam, lParam);
    }

private:
    CTranslateWindow& m_editor;
    bool m_takeChar = false;
};

CTranslateWindow::CTranslateWindow(ITranslateHost& host) : CSkinDialog(false), m_host(host) { EnsureTexts(); }

CTranslateWindow::~CTranslateWindow() {
    if (m_hWnd != nullptr) DestroyWindow();
    if (m_menu != nullptr) win::DestroyMenu(m_menu);
}

win::HWND CTranslateWindow::Item(int id) const { return m_hWnd != nullptr ? win::GetDlgItem(m_hWnd, id) : nullptr; }

// ---- the window -----------------------------------------------------------------------------------

bool CTranslateWindow::Make() {
    if (m_hWnd != nullptr) return true;
    SetViewId("TranslateDlg");
    if (!win::CreateWindowEx(this, win::WS_EX_CONTROLPARENT | win::WS_EX_DLGMODALFRAME,
                             win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME |
                                 win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                             win::RECT{0, 0, 720, 540}, nullptr, kCaption))
        return false;
    for (const TControl& c : EditorControls()) {
        const win::HWND h = win::CreateControl(c.className, win::WS_CHILD | win::WS_VISIBLE | c.style, 0,
                                               win::RECT{0, 0, 40, 24}, m_hWnd, c.id, c.text);
        if (h == nullptr) return false;
        win::SetDlgCtrlID(h, c.id);
        if (AddSkinElement(ui::skin::kSkinText, c.skinId, win::GetWindowObject(h)) == nullptr) return false;
    }
    m_translationEdit = std::make_unique<CTranslationEdit>(*this);
    if (!m_translationEdit->Create(
            win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP | win::ES_MULTILINE | win::WS_VSCROLL | win::WS_DISABLED,
            win::RECT{0, 0, 40, 24}, m_hWnd, kTranslationId) ||
        AddSkinElement(ui::skin::kSkinText, "translate.translation", m_translationEdit.get()) == nullptr)
        return false;
    win::SetDlgCtrlID(m_translationEdit->m_hWnd, kTranslationId);
    if (!LoadSkinFromResource(ui::skin::kBuiltinSkinResourceId, 0)) return false;
    CreateSkinControls();
    MakeMenu();
    AddColumns();
    FillLanguages();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, true);
    if (!ui::shell::RestoreWindowPosition(m_hWnd, kPlacement, true, nullptr)) {
        win::RECT work{0, 0, 1024, 768}, r{};
        win::GetWorkArea(&work);
        win::GetWindowRect(m_hWnd, &r);
        win::MoveWindow(m_hWnd, work.left + (work.right - work.left - (r.right - r.left)) / 2,
                        work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2, r.right - r.left,
                        r.bottom - r.top, 1);
    }
    SetTimer(kCaptionTimer, 500);
    return GetViewCoordinates().width > 0;
}

void CTranslateWindow::MakeMenu() {
    RegisterTranslateEditorResources();
    // Translated with the window.
    m_menu = win::LoadMenu(kMenuId);
    win::SetMenu(m_hWnd, m_menu);
}

void CTranslateWindow::AddColumns() {
    const win::HWND list = Item(kListId);
    win::SendMessage(list, win::LVM_SETEXTENDEDLISTVIEWSTYLE, win::LVS_EX_FULLROWSELECT, win::LVS_EX_FULLROWSELECT);
    const uint32_t titles[] = {kTextOriginalColumn, kTextTranslatedColumn};
    for (int i = 0; i < 2; ++i) {
        std::string text = ui::shell::LoadResourceString(titles[i]);
        win::LVCOLUMN column;
        column.mask = win::LVCF_TEXT | win::LVCF_WIDTH | win::LVCF_FMT;
        column.cx = 300;
        column.pszText = text.data();
        win::SendMessage(list, win::LVM_INSERTCOLUMN, static_cast<win::WPARAM>(i),
                         reinterpret_cast<win::LPARAM>(&column));
    }
}

void CTranslateWindow::FillLanguages() {
    const win::HWND combo = Item(kLanguagesId);
    win::SendMessage(combo, win::CB_RESETCONTENT, 0, 0);
    std::string first = ui::shell::LoadTranslatedString(kTextNewLanguage);
    win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(first.c_str()));
    if (const CLanguageCatalogue* catalogue = m_host.Catalogue())
        for (size_t i = 0; i < catalogue->GetCount(); ++i) {
            std::string name;
            if (catalogue->GetName(i, name))
                win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name.c_str()));
        }
    m_language = 0;
    win::SendMessage(combo, win::CB_SETCURSEL, 0, 0);
}

void CTranslateWindow::FillList() {
    const win::HWND list = Item(kListId);
    m_filling = true;
    win::SendMessage(list, win::LVM_DELETEALLITEMS, 0, 0);
    const auto& rows = m_table->Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        win::LVITEM item;
        item.mask = win::LVIF_TEXT | win::LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        std::string original = rows[i].original;
        item.pszText = original.data();
        item.lParam = static_cast<win::LPARAM>(i);
        const auto at =
            static_cast<int>(win::SendMessage(list, win::LVM_INSERTITEM, 0, reinterpret_cast<win::LPARAM>(&item)));
        std::string translation = rows[i].translation;
        win::LVITEM sub;
        sub.iSubItem = 1;
        sub.pszText = translation.data();
        win::SendMessage(list, win::LVM_SETITEMTEXT, static_cast<win::WPARAM>(at), reinterpret_cast<win::LPARAM>(&sub));
    }
    m_filling = false;
    ShowRowTranslation(-1);
}

void RegisterTranslateEditorResources() {
    win::DialogTemplate t;
    t.caption = kCaption;
    for (const TControl& c : EditorControls())
        t.items.push_back(
            win::DialogItem{c.className, c.text, c.id, 0, 0, 0, 0, win::WS_CHILD | win::WS_VISIBLE | c.style, 0});
    win::RegisterDialogResource(CTranslateWindow::kTemplateId, t);
    win::RegisterMenuTemplate(CTranslateWindow::kMenuId, EditorMenu());
}

bool CTranslateWindow::IsShown() const { return m_hWnd != nullptr && win::IsWindowVisible(m_hWnd) != 0; }

void CTranslateWindow::Show() {
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    if (!m_table) {
        m_table = std::make_unique<CTranslationTable>(m_host.EditorTexts());
        FillList();
        ShowFields();
    }
    UpdateCaption();
    CLogTraceFacade::GetInstance().LogFormat("CTranslateDlg - shown with %zu texts", m_table->Rows().size());
}

bool CTranslateWindow::Close() {
    if (!QuerySave()) return false;
    OnClose();
    return true;
}

void CTranslateDlg::Toggle() {
    if (IsShown()) {
        m_window->Close();
        return;
    }
    if (m_window && m_window->IsClosed()) m_window.reset();
    if (!m_window) {
        m_window = std::make_unique<CTranslateWindow>(m_host);
        if (!m_window->Make()) {
            CLogTraceFacade::GetInstance().Log("CTranslateDlg - the window could not be made");
            m_window.reset();
            return;
        }
    }
    m_window->Show();
}

void CTranslateWindow::Retranslate() {
    if (m_hWnd == nullptr) return;
    FillLanguages();
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, true);
}

// ---- rows and boxes ---------------------------------------------------------------------------------

int CTranslateWindow::RowOfListItem(int index) const {
    if (index < 0) return -1;
    win::LVITEM item;
    item.mask = win::LVIF_PARAM;
    item.iItem = index;
    if (win::SendMessage(Item(kListId), win::LVM_GETITEM, 0, reinterpret_cast<win::LPARAM>(&item)) == 0) return -1;
    return static_cast<int>(item.lParam);
}

int CTranslateWindow::ListItemOfRow(int row) const {
    const auto count = static_cast<int>(win::SendMessage(Item(kListId), win::LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (RowOfListItem(i) == row) return i;
    return -1;
}

int CTranslateWindow::SelectedListRow() const {
    const win::HWND list = Item(kListId);
    if (win::SendMessage(list, win::LVM_GETSELECTEDCOUNT, 0, 0) != 1) return -1;
    return static_cast<int>(
        win::SendMessage(list, win::LVM_GETNEXTITEM, static_cast<win::WPARAM>(-1), win::LVNI_SELECTED));
}

void CTranslateWindow::ShowRowTranslation(int listIndex) {
    const int row = RowOfListItem(listIndex);
    const bool one = row >= 0 && static_cast<size_t>(row) < m_table->Rows().size();
    m_current = one ? row : -1;
    win::EnableWindow(Item(kOriginalId), one ? 1 : 0);
    win::EnableWindow(Item(kTranslationId), one ? 1 : 0);
    const auto& rows = m_table->Rows();
    SetItemText(m_hWnd, kOriginalId, one ? rows[static_cast<size_t>(row)].original : std::string());
    SetItemText(m_hWnd, kTranslationId, one ? rows[static_cast<size_t>(row)].translation : std::string());
}

void CTranslateWindow::ReadFields() {
    if (!m_table) return;
    m_table->m_languageName = win::GetDlgItemText(m_hWnd, kNameId);
    m_table->m_revision = std::atoi(win::GetDlgItemText(m_hWnd, kRevisionId).c_str());
}

void CTranslateWindow::ShowFields() {
    m_filling = true;
    SetItemText(m_hWnd, kNameId, m_table->m_languageName);
    SetItemText(m_hWnd, kRevisionId, std::to_string(m_table->m_revision));
    m_filling = false;
}

bool CTranslateWindow::StoreTranslation() {
    if (!m_table || m_current < 0) return false;
    const std::string text = win::GetDlgItemText(m_hWnd, kTranslationId);
    const size_t row = static_cast<size_t>(m_current);
    if (text == m_table->Rows()[row].translation) return true;
    if (!m_table->SetTranslation(row, text)) {
        Tell(m_table->Refusals().back());
        return false;
    }
    std::string shown = text;
    win::LVITEM sub;
    sub.iSubItem = 1;
    sub.pszText = shown.data();
    win::SendMessage(Item(kListId), win::LVM_SETITEMTEXT, static_cast<win::WPARAM>(ListItemOfRow(m_current)),
                     reinterpret_cast<win::LPARAM>(&sub));
    UpdateCaption();
    return true;
}

void CTranslateWindow::SelectListRow(int index) {
    const win::HWND list = Item(kListId);
    win::LVITEM none;
    none.stateMask = win::LVIS_SELECTED | win::LVIS_FOCUSED;
    win::SendMessage(list, win::LVM_SETITEMSTATE, static_cast<win::WPARAM>(-1), reinterpret_cast<win::LPARAM>(&none));
    if (index >= 0) {
        win::LVITEM one;
        one.state = one.stateMask = win::LVIS_SELECTED | win::LVIS_FOCUSED;
        win::SendMessage(list, win::LVM_SETITEMSTATE, static_cast<win::WPARAM>(index),
                         reinterpret_cast<win::LPARAM>(&one));
        win::SendMessage(list, win::LVM_ENSUREVISIBLE, static_cast<win::WPARAM>(index), 0);
    }
    OnSelectionChanged();
    win::SetFocus(Item(kTranslationId));
}

void CTranslateWindow::MoveSelection(int step) {
    const auto count = static_cast<int>(win::SendMessage(Item(kListId), win::LVM_GETITEMCOUNT, 0, 0));
    const int at = ListItemOfRow(m_current);
    if (at < 0) return;
    const int next = at + step;
    if (next < 0) return;  // not above the first row
    SelectListRow(next < count ? next : -1);
}

void CTranslateWindow::OnSelectionChanged() {
    if (m_filling || !m_table) return;
    const int selected = SelectedListRow();
    const int row = RowOfListItem(selected);
    if (m_current >= 0 && m_current != row) {
        const std::string box = win::GetDlgItemText(m_hWnd, kTranslationId);
        if (box != m_table->Rows()[static_cast<size_t>(m_current)].translation &&
            m_host.Ask(m_hWnd, ui::shell::LoadTranslatedString(kTextApplyChanges),
                       ui::shell::LoadTranslatedString(kTextChangesCaption),
                       win::MB_ICONQUESTION | win::MB_YESNO) == win::IDYES)
            StoreTranslation();
    }
    if (m_current != row || selected < 0) ShowRowTranslation(selected);
}

bool CTranslateWindow::OnTranslationKey(win::UINT key) {
    const bool control = ControlDown();
    if (key == win::VK_RETURN && !control) {
        if (StoreTranslation()) MoveSelection(1);
        return true;
    }
    if (key == win::VK_RETURN) {
        win::SendMessage(Item(kTranslationId), win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>("\r\n"));
        return true;
    }
    if (control && (key == win::VK_DOWN || key == win::VK_UP)) {
        if (StoreTranslation()) MoveSelection(key == win::VK_DOWN ? 1 : -1);
        return true;
    }
    if (control && key == 'Z') {
        win::SetDlgItemText(m_hWnd, kTranslationId, win::GetDlgItemText(m_hWnd, kOriginalId));
        return true;
    }
    return false;
}

void CTranslateWindow::OnColumnClick(int column) {
    static CTranslateWindow* sorting = nullptr;
    sorting = this;
    const auto compare = [](win::LPARAM a, win::LPARAM b, win::LPARAM by) -> int {
        const auto& rows = sorting->m_table->Rows();
        const auto& ra = rows[static_cast<size_t>(a)];
        const auto& rb = rows[static_cast<size_t>(b)];
        return std::strcoll(by == 0 ? ra.original.c_str() : ra.translation.c_str(),
                            by == 0 ? rb.original.c_str() : rb.translation.c_str());
    };
    win::SendMessage(Item(kListId), win::LVM_SORTITEMS, static_cast<win::WPARAM>(column),
                     reinterpret_cast<win::LPARAM>(static_cast<win::PFNLVCOMPARE>(compare)));
    sorting = nullptr;
}

// ---- files --------------------------------------------------------------------------------------------

void CTranslateWindow::Tell(const std::string& text) {
    CLogTraceFacade::GetInstance().LogFormat("CTranslateDlg - %s", platform::text::EscapeForDisplay(text).c_str());
    m_host.Ask(m_hWnd, text, Translated(kCaption), win::MB_OK | win::MB_ICONEXCLAMATION);
}

void CTranslateWindow::TellRefusals() {
    const auto& refusals = m_table->Refusals();
    if (refusals.empty()) return;
    std::string text = ui::shell::LoadTranslatedString(kTextNotTaken);
    for (const std::string& refusal : refusals) text += "\r\n" + refusal;
    Tell(text);
}

bool CTranslateWindow::QuerySave() {
    if (!m_table || !m_table->IsModified()) return true;
    const int answer = m_host.Ask(m_hWnd, ui::shell::LoadTranslatedString(kTextSaveChanges), Translated(kCaption),
                                  win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
    if (answer == win::IDCANCEL) return false;
    // A save that failed keeps the editor as it is: nothing is lost.
    return answer != win::IDYES || OnSave();
}

bool CTranslateWindow::OnSave() {
    if (!m_table) return false;
    if (m_path.empty()) return OnSaveAs();
    ReadFields();
    const bool saved = m_table->SaveLangFile(m_path);
    if (!saved) Tell(ui::shell::LoadTranslatedString(kTextNotSaved) + "\r\n" + m_path);
    UpdateCaption();
    return saved;
}

bool CTranslateWindow::OnSaveAs() {
    std::string path = m_path;
    if (!m_table || !m_host.AskPath(m_hWnd, false, std::string(), std::string(), path)) return false;
    if (!EndsWithLang(path)) path += ".lang";
    const std::string before = m_path;
    m_path = path;
    if (OnSave()) return true;
    m_path = before;
    UpdateCaption();
    return false;
}

bool CTranslateWindow::LoadFile(const std::string& path) {
    if (!m_table->LoadLangFile(path)) {
        Tell(ui::shell::LoadTranslatedString(kTextNotRead) + "\r\n" + path);
        return false;
    }
    m_path = path;
    FillList();
    ShowFields();
    TellRefusals();
    UpdateCaption();
    return true;
}

void CTranslateWindow::OnOpen() {
    if (!m_table || !QuerySave()) return;
    std::string path;
    if (!m_host.AskPath(m_hWnd, true, kLangFilter, "lang", path)) return;
    if (LoadFile(path)) win::SendMessage(Item(kLanguagesId), win::CB_SETCURSEL, 0, 0);
}

void CTranslateWindow::OnLanguageChosen(int index) {
    if (!m_table || index == m_language) return;
    if (!QuerySave()) {
        win::SendMessage(Item(kLanguagesId), win::CB_SETCURSEL, static_cast<win::WPARAM>(m_language), 0);
        ShowFields();
        return;
    }
    std::string path;
    if (index >= 1) {
        const CLanguageCatalogue* catalogue = m_host.Catalogue();
        if (catalogue == nullptr || !catalogue->GetPath(static_cast<size_t>(index - 1), path) || !LoadFile(path)) {
            win::SendMessage(Item(kLanguagesId), win::CB_SETCURSEL, static_cast<win::WPARAM>(m_language), 0);
            return;
        }
    } else {
        m_table->ClearTranslations();
        m_table->m_languageName.clear();
        m_table->m_revision = 1;
        m_table->SetModified(false);
        m_path.clear();
        FillList();
        ShowFields();
        UpdateCaption();
    }
    m_language = index;
}

void CTranslateWindow::OnImportCsv() {
    if (!m_table || !QuerySave()) return;
    std::string path;
    if (!m_host.AskPath(m_hWnd, true, kCsvFilter, "csv", path)) return;
    if (!std::ifstream(path, std::ios::binary)) {
        Tell(path + "\r\n" + std::strerror(errno));
        return;
    }
    m_table->ClearTranslations();
    m_table->ImportCsv(path, ListSeparator()[0]);
    FillList();
    TellRefusals();
    m_language = 0;
    win::SendMessage(Item(kLanguagesId), win::CB_SETCURSEL, 0, 0);
    UpdateCaption();
}

void CTranslateWindow::OnExportCsv() {
    std::string path;
    if (!m_table || !m_host.AskPath(m_hWnd, false, kCsvFilter, "csv", path)) return;
    if (!m_table->ExportCsv(path, ListSeparator())) Tell(ui::shell::LoadTranslatedString(kTextNotOpened));
}

void CTranslateWindow::OnActivate() {
    if (!m_table) return;
    ReadFields();
    m_table->ToTranslator(theTranslator());
    m_host.Activated(m_path);
    Retranslate();
}

// ---- caption, closing, messages -------------------------------------------------------------------------

std::string CTranslateWindow::CaptionNow() const {
    std::string caption = m_baseCaption;
    if (!m_path.empty()) caption += " - " + m_path;
    if (m_table && m_table->IsModified()) caption += "*";
    return caption;
}

void CTranslateWindow::UpdateCaption() {
    if (m_hWnd == nullptr) return;
    if (m_baseCaption.empty()) m_baseCaption = win::GetWindowText(m_hWnd);
    SetTextIfOther(m_hWnd, CaptionNow());
}

void CTranslateWindow::OnClose() {
    ui::shell::SaveWindowPosition(m_hWnd, kPlacement, true);
    KillTimer(kCaptionTimer);
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    m_closed = true;
    CLogTraceFacade::GetInstance().Log("CTranslateDlg - closed");
}

win::LRESULT CTranslateWindow::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_TIMER:
            if (wParam == kCaptionTimer) UpdateCaption();
            return 0;
        case win::WM_CLOSE:
            Close();
            return 0;
        case win::WM_COMMAND: {
            const int id = win::CommandId(wParam);
            const auto code = win::CommandCode(wParam);
            if (id == kLanguagesId && code == win::CBN_SELCHANGE) {
                OnLanguageChosen(static_cast<int>(win::SendMessage(Item(kLanguagesId), win::CB_GETCURSEL, 0, 0)));
                return 0;
            }
            if (id == kNameId && code == win::EN_CHANGE) {
                if (!m_filling && m_table) m_table->SetModified(true);
                return 0;
            }
            switch (id) {
                case kCmdOpen:
                    OnOpen();
                    return 0;
                case kCmdSave:
                    OnSave();
                    return 0;
                case kCmdSaveAs:
                    OnSaveAs();
                    return 0;
                case kCmdExportCsv:
                    OnExportCsv();
                    return 0;
                case kCmdImportCsv:
                    OnImportCsv();
                    return 0;
                case kCmdActivate:
                    OnActivate();
                    return 0;
                default:
                    break;
            }
            break;
        }
        case win::WM_NOTIFY: {
            const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
            if (header == nullptr || header->idFrom != static_cast<win::UINT_PTR>(kListId)) break;
            if (header->code == win::LVN_ITEMCHANGED) {
                const auto* change = reinterpret_cast<const win::NMLISTVIEW*>(lParam);
                if ((change->uChanged & win::LVIF_STATE) != 0) OnSelectionChanged();
                return 0;
            }
            if (header->code == win::LVN_COLUMNCLICK) {
                OnColumnClick(reinterpret_cast<const win::NMLISTVIEW*>(lParam)->iSubItem);
                return 0;
            }
            if (header->code == win::NM_DBLCLK) {
                win::SetFocus(Item(kTranslationId));
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::settings
