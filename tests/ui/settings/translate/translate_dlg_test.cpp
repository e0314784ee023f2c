// The translation editor's window over a few texts: its picture with a
// file loaded and a row selected; storing with Enter and the keys that
// move; a refused translation named by its row, the row unchanged; a save
// that fails reported with the editor still modified and nothing lost when
// it closes; Save As adding ".lang"; a CSV file exported and imported back;
// the language box; Activate putting the translation into force.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "settings/Translator.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/support/Home.h"
#include "ui/settings/translate/TranslateDlg.h"

namespace {

namespace win = platform::win;
using ui::settings::CTranslateDlg;
using ui::settings::CTranslateWindow;

void Pump() {
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessage(&msg);
}

// Answers the editor's questions as the test says and records them.
class CFakeTranslateHost : public ui::settings::ITranslateHost {
public:
    std::vector<std::string> EditorTexts() override {
        return ui::settings::EditorTexts({"Call", "Hang up", "Call %s now", "%d of %d contacts", "Options..."});
    }
    const CLanguageCatalogue* Catalogue() override { return &catalogue; }
    bool AskPath(win::HWND, bool open, const std::string&, const std::string&, std::string& path) override {
        asked.push_back(open ? "open" : "save");
        if (paths.empty()) return false;
        path = paths.front();
        paths.erase(paths.begin());
        return true;
    }
    int Ask(win::HWND, const std::string& text, const std::string&, win::UINT) override {
        messages.push_back(text);
        return answer;
    }
    void Activated(const std::string& path) override { activated.push_back(path); }

    CLanguageCatalogue catalogue;
    std::vector<std::string> paths, asked, messages, activated;
    int answer = win::IDNO;
};

class TranslateDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.Made());
        dlg_.Toggle();
        ASSERT_NE(dlg_.Window(), nullptr);
        window_ = dlg_.Window();
        ASSERT_TRUE(dlg_.IsShown());
    }
    void TearDown() override { theTranslator().Unload(); }
    std::string Path(const std::string& name) const { return home_.Path().string() + "/" + name; }
    win::HWND Item(int id) const { return win::GetDlgItem(window_->m_hWnd, id); }
    std::string Text(int id) const { return win::GetDlgItemText(window_->m_hWnd, id); }
    // The list's row showing `original`.
    int ListRow(const std::string& original) const {
        const auto& rows = window_->Table()->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].original == original) return static_cast<int>(i);
        return -1;
    }
    std::string Translation(const std::string& original) const {
        return window_->Table()->Rows()[static_cast<size_t>(ListRow(original))].translation;
    }
    void Type(const std::string& text) { win::SetDlgItemText(window_->m_hWnd, CTranslateWindow::kTranslationId, text); }
    // Ctrl held or let go, as the keyboard's messages tell it.
    void Control(bool down) {
        win::PostInputMessage(Item(CTranslateWindow::kTranslationId), down ? win::WM_KEYDOWN : win::WM_KEYUP,
                              win::VK_CONTROL, 0);
        Pump();
    }
    void Key(win::UINT key) { win::SendMessage(Item(CTranslateWindow::kTranslationId), win::WM_KEYDOWN, key, 0); }

    testsupport::ScopedTalmoHome home_{"talmo-translate-dlg"};
    CFakeTranslateHost host_;
    CTranslateDlg dlg_{host_};
    CTranslateWindow* window_ = nullptr;
};

TEST_F(TranslateDlgTest, ALoadedFileShowsItsTranslationsAndTheSelectedRow) {
    std::ofstream(Path("German.lang")) << "FILEVERSION=2\r\nLANGUAGE=Deutsch\r\nLANGVERSION=4\r\n"
                                       << "ORIGINAL=Call\r\nTRANSLATION=Anrufen\r\n"
                                       << "ORIGINAL=Hang up\r\nTRANSLATION=Auflegen\r\n";
    host_.paths = {Path("German.lang")};
    window_->OnOpen();
    EXPECT_EQ(Text(CTranslateWindow::kNameId), "Deutsch");
    EXPECT_EQ(Text(CTranslateWindow::kRevisionId), "4");
    window_->SelectListRow(ListRow("Hang up"));
    EXPECT_EQ(Text(CTranslateWindow::kOriginalId), "Hang up");
    EXPECT_EQ(Text(CTranslateWindow::kTranslationId), "Auflegen");
    EXPECT_TRUE(win::IsWindowEnabled(Item(CTranslateWindow::kTranslationId)));
    EXPECT_EQ(win::GetWindowText(window_->m_hWnd), "Language editor - " + Path("German.lang"));
    Pump();
    platform::gdi::HBITMAP picture = win::RenderWindow(window_->m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/settings/translate/golden", "translate_editor", 48, 80));
    platform::gdi::DeleteObject(picture);
}

TEST_F(TranslateDlgTest, EnterStoresTheRowAndMovesOnAndARefusedTranslationIsNamed) {
    window_->SelectListRow(0);
    ASSERT_EQ(window_->Table()->Rows()[0].original, "%d of %d contacts");
    Type("%d von %d Kontakten");
    Key(win::VK_RETURN);
    EXPECT_EQ(Translation("%d of %d contacts"), "%d von %d Kontakten");
    EXPECT_EQ(window_->SelectedListRow(), 1);
    EXPECT_TRUE(window_->Table()->IsModified());
    Pump();
    EXPECT_EQ(win::GetWindowText(window_->m_hWnd).back(), '*');

    // Row 4 is "Call %s now": other conversions, "*" and "n" are refused.
    for (const char* refused : {"Ruf %d jetzt", "Ruf %*s jetzt", "Ruf %s %n"}) {
        host_.messages.clear();
        window_->SelectListRow(ListRow("Call %s now"));
        Type(refused);
        Key(win::VK_RETURN);
        EXPECT_EQ(Translation("Call %s now"), "") << refused;
        EXPECT_EQ(window_->SelectedListRow(), ListRow("Call %s now")) << refused;
        ASSERT_EQ(host_.messages.size(), 1u) << refused;
        EXPECT_EQ(host_.messages[0], "row 4: the translation's conversions differ from the original's");
        Type("");
    }
    // Ctrl+Z copies the original; the list changes only once it is stored.
    window_->SelectListRow(ListRow("Hang up"));
    Control(true);
    Key('Z');
    EXPECT_EQ(Text(CTranslateWindow::kTranslationId), "Hang up");
    EXPECT_EQ(Translation("Hang up"), "");
    Type("Auflegen");
    Key(win::VK_UP);
    Control(false);
    EXPECT_EQ(Translation("Hang up"), "Auflegen");
    EXPECT_EQ(window_->SelectedListRow(), ListRow("Hang up") - 1);

    // Enter on the last row stores it and leaves no row selected.
    const auto last = static_cast<int>(window_->Table()->Rows().size()) - 1;
    window_->SelectListRow(last);
    Type("Nie");
    Key(win::VK_RETURN);
    EXPECT_EQ(window_->Table()->Rows()[static_cast<size_t>(last)].translation, "Nie");
    EXPECT_EQ(window_->SelectedListRow(), -1);
    EXPECT_FALSE(win::IsWindowEnabled(Item(CTranslateWindow::kTranslationId)));

    // Leaving a changed row asks; No keeps the row as it was.
    window_->SelectListRow(ListRow("Options..."));
    Type("Optionen...");
    host_.messages.clear();
    window_->SelectListRow(ListRow("Call"));
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], "You have made changes.\r\nShould these changes be applied?");
    EXPECT_EQ(Translation("Options..."), "");
}

TEST_F(TranslateDlgTest, AFailedSaveIsReportedAndTheEditorStaysModifiedAndOpen) {
    window_->SelectListRow(ListRow("Call"));
    Type("Anrufen");
    Key(win::VK_RETURN);
    host_.paths = {Path("no/such/folder/German")};
    EXPECT_FALSE(window_->OnSave());
    EXPECT_EQ(host_.asked, (std::vector<std::string>{"save"}));
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], "The language file could not be saved:\r\n" + Path("no/such/folder/German.lang"));
    EXPECT_TRUE(window_->Table()->IsModified());
    EXPECT_EQ(window_->FilePath(), "");
    // Closing asks; "Yes" with the save failing again keeps it open.
    host_.answer = win::IDYES;
    host_.paths = {Path("no/such/folder/German.lang")};
    win::SendMessage(window_->m_hWnd, win::WM_CLOSE, 0, 0);
    EXPECT_TRUE(dlg_.IsShown());
    EXPECT_EQ(Translation("Call"), "Anrufen");

    // Saved under a name without the extension: ".lang" added; ".LANG" kept.
    host_.paths = {Path("German")};
    ASSERT_TRUE(window_->OnSave());
    EXPECT_FALSE(window_->Table()->IsModified());
    EXPECT_EQ(window_->FilePath(), Path("German.lang"));
    CTranslator saved;
    ASSERT_TRUE(saved.ReadLangFile(Path("German.lang")));
    std::string text = "Call";
    EXPECT_TRUE(saved.TranslateText(text));
    EXPECT_EQ(text, "Anrufen");
    host_.paths = {Path("Other.LANG")};
    ASSERT_TRUE(window_->OnSaveAs());
    EXPECT_EQ(window_->FilePath(), Path("Other.LANG"));
    // Unmodified, it closes without asking; the next showing is a new window.
    host_.messages.clear();
    dlg_.Toggle();
    EXPECT_FALSE(dlg_.IsShown());
    EXPECT_TRUE(host_.messages.empty());
    dlg_.Toggle();
    ASSERT_TRUE(dlg_.IsShown());
    EXPECT_EQ(dlg_.Window()->FilePath(), "");
}

TEST_F(TranslateDlgTest, ASpreadsheetGoesOutAndComesBackAndActivateTranslates) {
    window_->SelectListRow(ListRow("Call"));
    Type("Say \"call\"");
    Key(win::VK_RETURN);
    host_.paths = {Path("texts.csv")};
    window_->OnExportCsv();
    std::ifstream in(Path("texts.csv"), std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string sep = ui::settings::ListSeparator();
    EXPECT_NE(csv.find("\"Call\"" + sep + "\"Say \"\"call\"\"\"\r\n"), std::string::npos) << csv;

    // A new language clears the rows; the import brings the text back.
    window_->OnLanguageChosen(0);  // already the new language: nothing
    EXPECT_EQ(Translation("Call"), "Say \"call\"");
    host_.answer = win::IDNO;
    host_.paths = {Path("texts.csv")};
    window_->OnImportCsv();
    EXPECT_EQ(Translation("Call"), "Say \"call\"");
    EXPECT_TRUE(window_->Table()->IsModified());
    // A file that can't be read changes nothing.
    host_.messages.clear();
    host_.paths = {Path("missing.csv")};
    window_->OnImportCsv();
    ASSERT_EQ(host_.messages.size(), 2u);  // the question to save, then the error
    EXPECT_EQ(host_.messages[1].rfind(Path("missing.csv"), 0), 0u);
    EXPECT_EQ(Translation("Call"), "Say \"call\"");

    win::SetDlgItemText(window_->m_hWnd, CTranslateWindow::kNameId, "Deutsch");
    window_->OnActivate();
    std::string text = "Call";
    EXPECT_TRUE(theTranslator().TranslateText(text));
    EXPECT_EQ(text, "Say \"call\"");
    EXPECT_EQ(theTranslator().GetLanguage(), "Deutsch");
    EXPECT_EQ(host_.activated, (std::vector<std::string>{""}));
}

}  // namespace

namespace {

TEST_F(TranslateDlgTest, AfterALanguageChangeTheWindowIsInTheNewLanguageAndTheTextsStay) {
    window_->SelectListRow(ListRow("Call"));
    theTranslator().SetTranslation("Language name:", "Sprachname:");
    theTranslator().SetTranslation("<New Language>", "<Neue Sprache>");
    theTranslator().SetTranslation("Call", "Anrufen");
    dlg_.Retranslate();
    EXPECT_EQ(Text(1262), "Sprachname:");
    EXPECT_EQ(win::GetDlgItemText(window_->m_hWnd, CTranslateWindow::kLanguagesId), "<Neue Sprache>");
    // The texts being translated are the program's English ones.
    EXPECT_EQ(Text(CTranslateWindow::kOriginalId), "Call");
    theTranslator().Unload();
    dlg_.Retranslate();
    EXPECT_EQ(Text(1262), "Language name:");
}

}  // namespace
