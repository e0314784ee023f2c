// The program's own texts for the translation editor: every item of the
// main window's menus, every text of the options sheet and its pages, and
// the strings they show are among the texts the editor lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/Case.h"
#include "platform/win/dialogs/Menu.h"
#include "ui/mainwindow/MainMenus.h"
#include "ui/mainwindow/ProgramResources.h"
#include "ui/settings/OptionsPages.h"
#include "ui/settings/OptionsSheet.h"
#include "ui/settings/OptionsTexts.h"
#include "ui/settings/TranslationTable.h"
#include "ui/shell/Helpers.h"

namespace {

namespace win = platform::win;

// The editor keeps one row for texts that differ only in the case of A-Z.
bool Lists(const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return platform::text::EqualsNoCase(row, text); });
}

void MenuTexts(win::HMENU menu, std::vector<std::string>& texts) {
    for (int i = 0; i < win::GetMenuItemCount(menu); ++i) {
        std::string text;
        win::GetMenuString(menu, static_cast<win::UINT>(i), &text, win::MF_BYPOSITION);
        if (!text.empty()) texts.push_back(text);
        if (win::HMENU sub = win::GetSubMenu(menu, i)) MenuTexts(sub, texts);
    }
}

TEST(ProgramResources, TheEditorListsTheMainMenusTheOptionsSheetAndItsStrings) {
    ui::mainwindow::RegisterProgramResources();
    const std::vector<std::string> rows = ui::settings::ProgramEditorTexts();

    std::vector<std::string> wanted;
    ui::mainwindow::RegisterMainMenus();
    const win::HMENU bar = win::LoadMenu(ui::mainwindow::kMenuMain);
    ASSERT_NE(bar, nullptr);
    MenuTexts(bar, wanted);
    win::DestroyMenu(bar);
    for (const win::DialogTemplate& t :
         {ui::settings::COptionsSheetV2::Template(), ui::settings::COptionsPageGeneral::Template(),
          ui::settings::COptionsPagePrivacy::Template(), ui::settings::COptionsPageNotfications::Template(),
          ui::settings::COptionsPageSoundDevices::Template(), ui::settings::COptionsPageHotKeys::Template(),
          ui::settings::COptionsPageConnection::Template(), ui::settings::COptionsPageAdvanced::Template(),
          ui::settings::COptionsPageCallSettings::Template()}) {
        wanted.push_back(t.caption);
        for (const win::DialogItem& item : t.items) wanted.push_back(item.text);
    }
    for (uint32_t id :
         {ui::settings::kTextGeneral303, ui::settings::kTextPrivacy239, ui::settings::kTextSoundDevices242,
          ui::settings::kTextCallSettings409, ui::settings::kTextSheetTitle299})
        wanted.push_back(ui::shell::LoadResourceString(id));
    wanted.insert(wanted.end(), {"Select Language", "Load custom language file...", "English"});

    size_t checked = 0;
    for (const std::string& text : wanted) {
        // What the editor leaves out by its rules: blanks, "#..." and "%1".
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || text[first] == '#' || text.find("%1") != std::string::npos) continue;
        EXPECT_TRUE(Lists(rows, text)) << text;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

}  // namespace
