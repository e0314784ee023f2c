#pragma once
// The translation editor: a window that lists every English text of the
// program beside its translation. The translator selects a row, types the
// translation below the list and stores it (Enter, or Ctrl+Up/Down to store
// and move); Ctrl+Z copies the original into the box. The File menu opens
// and saves ".lang" files and exchanges the pairs with a spreadsheet; the
// Tools menu puts the edited translation into force. A translation whose
// printf conversions are not its original's is refused with its row or
// line named; a save that fails is reported and the editor stays modified.
// The main window shows and hides it with "Edit Language File...".
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/LanguageCatalogue.h"
#include "ui/settings/TranslationTable.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::settings {

// What the editor needs from the program.
class ITranslateHost {
public:
    virtual ~ITranslateHost() = default;
    // The texts the editor lists (EditorTexts of the program's own).
    virtual std::vector<std::string> EditorTexts() = 0;
    // The language files the user can pick (null: none).
    virtual const CLanguageCatalogue* Catalogue() = 0;
    // A file to open (`open`) or a name to save under, with the file
    // dialog's filter and default extension; false when cancelled.
    virtual bool AskPath(platform::win::HWND owner, bool open, const std::string& filter, const std::string& extension,
                         std::string& path) = 0;
    // A message box; its answer (IDYES, IDNO, IDCANCEL, IDOK).
    virtual int Ask(platform::win::HWND owner, const std::string& text, const std::string& caption,
                    platform::win::UINT type) = 0;
    // The program's translator holds the edited translation now: the open
    // windows are translated again, and `path` (empty for none) becomes the
    // chosen language file.
    virtual void Activated(const std::string& path) = 0;
};

class CTranslateWindow : public ui::skin::CSkinDialog {
public:
    enum : int {
        kListId = 1098,
        kOriginalId = 1260,
        kTranslationId = 1020,
        kNameId = 1261,
        kRevisionId = 1416,
        kLanguagesId = 1240,
    };
    enum : int {
        kCmdOpen = 32835,
        kCmdSave = 32833,
        kCmdSaveAs = 32834,
        kCmdExportCsv = 33188,
        kCmdImportCsv = 33189,
        kCmdActivate = 32836,
    };
    static constexpr platform::win::UINT_PTR kCaptionTimer = 1;
    // The editor's dialog and menu resources.
    static constexpr platform::win::UINT kTemplateId = 747;
    static constexpr platform::win::UINT kMenuId = 749;

    explicit CTranslateWindow(ITranslateHost& host);
    ~CTranslateWindow() override;

    // Makes the window and fills it; false when it can't be made.
    bool Make();
    void Show();
    bool IsShown() const;
    // Closed: hidden for good (its owner makes a new one next time).
    bool IsClosed() const { return m_closed; }
    // Asks to save what changed, then closes; false when the user cancelled.
    bool Close();
    // After the program's language changed: the languages again and the
    // window's texts in the new language.
    void Retranslate();

    // The menu's commands.
    void OnOpen();
    bool OnSave();
    bool OnSaveAs();
    void OnExportCsv();
    void OnImportCsv();
    void OnActivate();
    // Loads a ".lang" file into the rows; false when it can't be read.
    bool LoadFile(const std::string& path);
    // The languages box: 0 is a new language, n the catalogue's entry n-1.
    void OnLanguageChosen(int index);
    // Stores the translation box into the selected row; false when it was
    // refused (the row keeps what it had) or no row is selected.
    bool StoreTranslation();
    // Selects the list's row `index` (-1: none) and shows its texts.
    void SelectListRow(int index);
    // The list's row selected alone (-1: none or several).
    int SelectedListRow() const;
    // The key handling of the translation box; true when it took the key.
    bool OnTranslationKey(platform::win::UINT key);
    // Asks to save what changed; false when the user cancelled (or the
    // save he asked for failed).
    bool QuerySave();
    void UpdateCaption();

    const CTranslationTable* Table() const { return m_table.get(); }
    const std::string& FilePath() const { return m_path; }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

private:
    class CTranslationEdit;

    void MakeMenu();
    void AddColumns();
    void FillLanguages();
    void FillList();
    void ShowRowTranslation(int listIndex);
    void ShowFields();
    void ReadFields();
    void OnSelectionChanged();
    void OnColumnClick(int column);
    void MoveSelection(int step);
    void OnClose();
    void Tell(const std::string& text);
    void TellRefusals();
    int RowOfListItem(int index) const;
    int ListItemOfRow(int row) const;
    platform::win::HWND Item(int id) const;
    std::string CaptionNow() const;

    ITranslateHost& m_host;
    std::unique_ptr<CTranslationTable> m_table;
    std::unique_ptr<CTranslationEdit> m_translationEdit;
    platform::win::HMENU m_menu = nullptr;
    std::string m_path;
    std::string m_baseCaption;
    int m_current = -1;  // the table row shown in the boxes
    int m_language = 0;  // the languages box's item in force
    bool m_filling = false;
    bool m_closed = false;
};

// The editor as the main window holds it: "Edit Language File..." shows it
// (a new window, filled anew, after each close) or closes it when shown.
class CTranslateDlg {
public:
    explicit CTranslateDlg(ITranslateHost& host) : m_host(host) {}
    void Toggle();
    bool IsShown() const { return m_window && m_window->IsShown(); }
    void Retranslate() {
        if (m_window) m_window->Retranslate();
    }
    // The window while there is one.
    CTranslateWindow* Window() const { return m_window.get(); }

private:
    ITranslateHost& m_host;
    std::unique_ptr<CTranslateWindow> m_window;
};

// The separator of spreadsheet files in the user's locale: ";" where the
// decimal point is a comma, else ",".
std::string ListSeparator();

// Registers the editor's dialog (its controls' texts) and its menu as the
// program's resources.
void RegisterTranslateEditorResources();

}  // namespace ui::settings
