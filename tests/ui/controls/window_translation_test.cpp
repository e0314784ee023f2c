// A dialog's window tree translated English -> German -> French -> English
// and translated once; its menu bar with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"

namespace {

using namespace platform::win;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Installs a language as the language menu does: loaded into a temporary
// translator, then assigned.
void Install(CTranslator& translator, const Pairs& pairs) {
    // Filling a fresh translator and assigning it whole means no entry of the previous language
    // survives. After kGerman and then kFrench, "Large" has no entry left, which the round-trip
    // test relies on.
    CTranslator loaded;
    for (const auto& [original, translation] : pairs) loaded.SetTranslation(original, translation);
    translator = loaded;
}

// "Other" is left out so that one combo item has nothing to look up. "Typed text" is included
// although it stands in an edit control: if edits were translated by mistake, "Getippter Text"
// would show up in the comparison.
const Pairs kGerman = Pairs({{"Options", "Optionen"},
                             {"Save", "Speichern"},
                             {"Name:", "Name:"},
                             {"Typed text", "Getippter Text"},
                             {"Small", "Klein"},
                             {"Large", "Groß"},
                             {"Number", "Nummer"},
                             {"Ready", "Bereit"},
                             {"%d calls", "%s Anrufe"},
                             {"File", "Datei"}});
// "Large" and "File" are missing on purpose. Both have German texts, so a pass that worked from
// the text on screen would leave "Groß" and "Datei" standing. The "%d calls" entry keeps the same
// conversion as its original and is therefore used.
const Pairs kFrench = Pairs({{"Options", "Options FR"},
                             {"Save", "Enregistrer"},
                             {"Typed text", "Texte tapé"},
                             {"Small", "Petit"},
                             {"Number", "Numéro"},
                             {"Ready", "Prêt"},
                             {"%d calls", "%d appels"}});

// CB_GETLBTEXT is given no buffer size, so an item used here must fit in 64 bytes with its
// terminating zero.
std::string ComboItem(HWND combo, int index) {
    char buffer[64] = {};
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// The list view copies the heading only when the mask asks for text, and into the buffer described
// by pszText and cchTextMax, so these three are set before the message goes out.
std::string ColumnText(HWND list) {
    char buffer[64] = {};
    LVCOLUMN column;
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = sizeof(buffer);
    SendMessage(list, LVM_GETCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    return buffer;
}

// SB_GETTEXT carries no buffer size either; the text of part 0 must stay below 64 bytes.
std::string PartText(HWND bar) {
    char buffer[64] = {};
    SendMessage(bar, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

class WindowTranslation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateWindowEx(&m_dialog, 0, WS_POPUP, RECT{0, 0, 400, 300}, nullptr, "Options"));
        m_button = Add("Button", "Save", 1);
        m_static = Add("Static", "%d calls", 2);
        m_edit = Add("Edit", "Typed text", 3);
        m_combo = Add("ComboBox", "", 4, CBS_DROPDOWNLIST);
        // A combo box has no message that replaces an item's text, so a translated item has to be
        // removed and inserted again, which drops its data. The values 100, 101 and 102 let
        // Texts() notice data that was lost or moved.
        for (const char* item : {"Small", "Large", "Other"}) {
            const LRESULT index = SendMessage(m_combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendMessage(m_combo, CB_SETITEMDATA, static_cast<WPARAM>(index), 100 + index);
        }
        // Removing the selected item clears the selection, so one is set here: Texts() then has to
        // report "1" after each language change.
        SendMessage(m_combo, CB_SETCURSEL, 1, 0);
        m_list = Add("SysListView32", "", 5, LVS_REPORT);
        // pszText points to non-const characters, so the heading is passed as a writable array and
        // not as a literal.
        char number[] = "Number";
        LVCOLUMN column;
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = number;
        column.cx = 80;
        SendMessage(m_list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
        m_bar = Add("msctls_statusbar32", "", 6);
        SendMessage(m_bar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Ready"));
    }
    // The controls are children of the dialog and go with it, so their handles are not destroyed
    // one by one.
    void TearDown() override { m_dialog.DestroyWindow(); }

    HWND Add(const std::string& className, const std::string& text, int id, DWORD style = 0) {
        HWND hwnd =
            CreateControl(className, WS_CHILD | WS_VISIBLE | style, 0, RECT{0, 0, 120, 60}, m_dialog.m_hWnd, id, text);
        // An ASSERT_ macro can be used only in functions returning void. This one returns the
        // handle, so a failed creation is recorded and the set-up runs on.
        EXPECT_NE(hwnd, nullptr) << className;
        return hwnd;
    }

    // The texts in the order: dialog, button, static, edit, combo items
    // 0..2, selection, item data of "Small", column, status part.
    std::vector<std::string> Texts() {
        std::vector<std::string> texts = {GetWindowText(m_dialog.m_hWnd), GetWindowText(m_button),
                                          GetWindowText(m_static), GetWindowText(m_edit)};
        for (int i = 0; i < 3; ++i) texts.push_back(ComboItem(m_combo, i));
        // Selection and item data are turned into text so that one vector comparison covers the
        // whole window. A lost selection would read "-1".
        texts.push_back(std::to_string(SendMessage(m_combo, CB_GETCURSEL, 0, 0)));
        texts.push_back(std::to_string(SendMessage(m_combo, CB_GETITEMDATA, 0, 0)));
        texts.push_back(ColumnText(m_list));
        texts.push_back(PartText(m_bar));
        return texts;
    }

    CWindow m_dialog;
    HWND m_button = nullptr, m_static = nullptr, m_edit = nullptr, m_combo = nullptr, m_list = nullptr, m_bar = nullptr;
};

// CBS_DROPDOWNLIST keeps its items in the order added: "Small" is item 0
// with data 100, "Large" item 1 with data 101.
TEST_F(WindowTranslation, LanguageChangesStartFromTheEnglishTexts) {
    const std::vector<std::string> english = {"Options", "Save", "%d calls", "Typed text", "Small", "Large",
                                              "Other",   "1",    "100",      "Number",     "Ready"};
    // Checks the fixture itself first, so that a later mismatch can be put down to
    // TranslateWindow.
    ASSERT_EQ(Texts(), english);
    CTranslator translator;

    Install(translator, kGerman);
    // With true the English originals are remembered for the next pass. Without them the French
    // pass would look up "Optionen", which kFrench does not contain, and the title would stay
    // German.
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    // "%d calls" -> "%s Anrufe" reads another argument: not used.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Optionen", "Speichern", "%d calls", "Typed text", "Klein", "Groß",
                                                 "Other", "1", "100", "Nummer", "Bereit"}));

    Install(translator, kFrench);
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    // "Large" has no French text: it goes back to English.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Options FR", "Enregistrer", "%d appels", "Typed text", "Petit",
                                                 "Large", "Other", "1", "100", "Numéro", "Prêt"}));

    // With no language loaded every text falls back to its remembered original, so the result must
    // equal the starting vector in all eleven places.
    translator.Unload();
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    EXPECT_EQ(Texts(), english);
}

TEST_F(WindowTranslation, TranslatedOnceWithoutOriginals) {
    CTranslator translator;
    Install(translator, kGerman);
    // With false no original is kept. "Save" becomes "Speichern", and the second call below, made
    // with an empty translator, has no way back to "Save".
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, false);
    EXPECT_EQ(GetWindowText(m_button), "Speichern");
    EXPECT_EQ(GetWindowText(m_edit), "Typed text");
    translator.Unload();
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, false);
    EXPECT_EQ(GetWindowText(m_button), "Speichern");
}

// The menu bar: File (a sub-menu) with Save (checked), a separator and
// Options (greyed).
TEST_F(WindowTranslation, TheMenuBarFollowsTheLanguageKeepingCommandsAndStates) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING | MF_CHECKED, 10, "Save");
    AppendMenu(file, MF_SEPARATOR, 0);
    AppendMenu(file, MF_STRING | MF_GRAYED, 11, "Options");
    // With MF_POPUP the id argument carries the sub-menu's handle. From here on the bar owns
    // `file`, so destroying the bar at the end frees both.
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    ASSERT_TRUE(SetMenu(m_dialog.m_hWnd, bar));
    // The top entry opens a sub-menu and has no command id, so it is read by position. The other
    // two are read by command id, which also requires that 10 and 11 survive the translation.
    auto texts = [&] {
        std::string top, save, options;
        GetMenuString(bar, 0, &top, MF_BYPOSITION);
        GetMenuString(file, 10, &save, MF_BYCOMMAND);
        GetMenuString(file, 11, &options, MF_BYCOMMAND);
        return std::vector<std::string>{top, save, options};
    };
    CTranslator translator;
    Install(translator, kGerman);
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Datei", "Speichern", "Optionen"}));
    // Code elsewhere may hold the sub-menu's handle, so the entry has to be renamed with the same
    // sub-menu still attached, not with a rebuilt one.
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemID(file, 0), 10u);
    EXPECT_EQ(GetMenuItemID(file, 1), 0u);
    // Changing an entry through ModifyMenu sets its state flags along with its text, so the check
    // mark and the greying are lost unless they are passed on.
    EXPECT_TRUE(GetMenuState(file, 10, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(file, 11, MF_BYCOMMAND) & MF_GRAYED);

    Install(translator, kFrench);
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    // "File" has no French text: it goes back to English.
    EXPECT_EQ(texts(), (std::vector<std::string>{"File", "Enregistrer", "Options FR"}));
    translator.Unload();
    ui::controls::TranslateWindow(translator, m_dialog.m_hWnd, true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"File", "Save", "Options"}));
    // A menu still attached to a window is destroyed together with it. Detaching the bar first
    // leaves DestroyMenu as the only call that frees it, before TearDown destroys the dialog.
    SetMenu(m_dialog.m_hWnd, nullptr);
    DestroyMenu(bar);
}

}  // namespace
