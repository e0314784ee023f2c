// The translation editor on the X11 back end under the tests' own Xvfb,
// driven with xdotool: a row clicked, its translation typed and stored with
// Enter, then File > Save clicked in the window's menu bar; the ".lang"
// file holds the translation and the caption loses its mark of changes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Menu.h"
#include "settings/Translator.h"
#include "tests/platform/win/X11TestSupport.h"
#include "tests/support/Home.h"
#include "ui/settings/translate/TranslateDlg.h"

namespace {

namespace win = platform::win;
using ui::settings::CTranslateDlg;
using ui::settings::CTranslateWindow;

class CSaveHost : public ui::settings::ITranslateHost {
public:
    std::vector<std::string> EditorTexts() override { return ui::settings::EditorTexts({"Call", "Hang up"}); }
    const CLanguageCatalogue* Catalogue() override { return nullptr; }
    bool AskPath(win::HWND, bool, const std::string&, const std::string&, std::string& out) override {
        out = path;
        return true;
    }
    int Ask(win::HWND, const std::string& text, const std::string&, win::UINT) override {
        messages.push_back(text);
        return win::IDNO;
    }
    void Activated(const std::string&) override {}
    std::string path;
    std::vector<std::string> messages;
};

// Clicks into a menu once it shows: its timer runs inside the menu's own loop.
class CMenuClicker : public win::CWindow {
public:
    win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::WM_TIMER && menu != nullptr) {
            const win::HWND shown = win::GetMenuWindow(menu);
            if (shown != nullptr && viewable(shown)) {
                menu = nullptr;
                win::RECT r{};
                win::GetWindowRect(shown, &r);
                xtest::Command("xdotool mousemove " + xtest::At(r.left + 40, r.top + y) + " click 1");
            }
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    win::HMENU menu = nullptr;
    int y = 0;
    std::function<bool(win::HWND)> viewable;
};

class TranslateX11 : public xtest::BackEndSuite {
protected:
    void SetUp() override {
        BackEndSuite::SetUp();
        if (!Ready()) return;
        ASSERT_TRUE(home_.Made());
        host_.path = home_.Path().string() + "/German.lang";
        ASSERT_TRUE(win::CreateWindowEx(&clicker_, 0, win::WS_POPUP, win::RECT{0, 0, 10, 10}, nullptr));
        clicker_.SetTimer(1, 20);
        clicker_.viewable = [](win::HWND hwnd) { return Viewable(hwnd); };
    }
    void TearDown() override {
        if (clicker_.m_hWnd != nullptr) clicker_.DestroyWindow();
    }
    static void ClickAt(win::HWND window, int x, int y) {
        win::POINT p{x, y};
        win::ClientToScreen(window, &p);
        xtest::Command("xdotool mousemove " + xtest::At(p.x, p.y) + " click 1");
    }
    testsupport::ScopedTalmoHome home_{"talmo-translate-x11"};
    CSaveHost host_;
    CMenuClicker clicker_;
};

TEST_F(TranslateX11, ALineEditedWithTheKeyboardIsSavedFromTheFileMenu) {
    CTranslateDlg editor(host_);
    editor.Toggle();
    CTranslateWindow* window = editor.Window();
    ASSERT_NE(window, nullptr);
    win::MoveWindow(window->m_hWnd, 20, 20, 720, 566, 1);
    ASSERT_TRUE(xtest::PumpUntil([&] { return Viewable(window->m_hWnd); }));
    const auto& rows = window->Table()->Rows();
    ASSERT_EQ(rows[1].original, "Call");

    // The second row ("Call"), clicked in the list; the keys to the window.
    const win::HWND list = win::GetDlgItem(window->m_hWnd, CTranslateWindow::kListId);
    win::RECT row{};
    row.left = 2;
    win::SendMessage(list, win::LVM_GETITEMRECT, 1, reinterpret_cast<win::LPARAM>(&row));
    ClickAt(list, (row.left + row.right) / 2, (row.top + row.bottom) / 2);
    ASSERT_TRUE(xtest::PumpUntil([&] { return window->SelectedListRow() == 1; }));
    xtest::Command("xdotool windowfocus --sync " + std::to_string(s_backEnd->GetXWindow(window->m_hWnd)));
    const win::HWND box = win::GetDlgItem(window->m_hWnd, CTranslateWindow::kTranslationId);
    // Clicked again while the focus is elsewhere: on a loaded machine a
    // click can come while the window still takes the focus it was given.
    bool focused = false;
    for (int attempt = 0; attempt < 10 && !focused; ++attempt) {
        ClickAt(box, 20, 10);
        focused = xtest::PumpUntil([&] { return win::GetFocus() == box; }, nullptr, std::chrono::seconds(3));
    }
    ASSERT_TRUE(focused);
    xtest::Command("xdotool type --delay 10 Anrufen");
    ASSERT_TRUE(xtest::PumpUntil(
        [&] { return win::GetDlgItemText(window->m_hWnd, CTranslateWindow::kTranslationId) == "Anrufen"; }));
    xtest::Command("xdotool key Return");
    ASSERT_TRUE(xtest::PumpUntil([&] { return rows[1].translation == "Anrufen"; }));
    EXPECT_EQ(window->SelectedListRow(), 2);  // Enter moved on
    window->UpdateCaption();
    EXPECT_EQ(win::GetWindowText(window->m_hWnd), "Language editor*");

    // File > Save: a new language asks for its name (the host gives it).
    clicker_.menu = win::GetSubMenu(win::GetMenu(window->m_hWnd), 0);
    clicker_.y = 16 + 26;  // the second item
    ClickAt(window->m_hWnd, 23, 12);
    ASSERT_TRUE(xtest::PumpUntil([&] { return !window->Table()->IsModified(); }));
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(window->FilePath(), host_.path);
    CTranslator saved;
    ASSERT_TRUE(saved.ReadLangFile(host_.path));
    std::string text = "Call";
    EXPECT_TRUE(saved.TranslateText(text));
    EXPECT_EQ(text, "Anrufen");
    ASSERT_TRUE(
        xtest::PumpUntil([&] { return win::GetWindowText(window->m_hWnd) == "Language editor - " + host_.path; }));
}

}  // namespace
