// The program's own dialogs, menus and strings in the Windows resource
// layouts: what the translation editor's collector reads back from them is
// every text they hold, in order, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Resources.h"
#include "platform/win/dialogs/ResourceLayout.h"
#include "settings/Resources.h"
#include "ui/settings/TranslationTable.h"
#include "ui/shell/Helpers.h"

namespace {

namespace win = platform::win;

win::MenuTemplateItem Item(const char* text, win::UINT id, win::UINT flags = win::MF_STRING,
                           std::vector<win::MenuTemplateItem> items = {}) {
    return win::MenuTemplateItem{text, id, flags, std::move(items)};
}

bool Lists(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ProgramTexts, ADialogTemplateGivesItsCaptionAndEveryControlText) {
    struct TCase {
        const char* name;
        win::DialogTemplate dialog;
        std::vector<std::string> texts;
    };
    const TCase cases[] = {
        {"controls with and without text",
         win::DialogTemplate{
             "Call Settings",
             0,
             0,
             200,
             100,
             win::WS_POPUP,
             0,
             {win::DialogItem{"Button", "OK", 1, 1, 2, 50, 14}, win::DialogItem{"Edit", "", 2, 3, 4, 5, 6},
              win::DialogItem{"Static", "Grüße\r\nzweite Zeile", 3, 7, 8, 9, 10},
              win::DialogItem{"Button", "Abc", 4, -1, -2, 3, 1}}},
         {"Call Settings", "OK", "Grüße\r\nzweite Zeile", "Abc"}},
        {"an empty caption, no controls", win::DialogTemplate{}, {""}},
        // Odd lengths put each control off a 4-byte border before its padding.
        {"odd lengths",
         win::DialogTemplate{"x", 0, 0, 1, 1, 0, 0, {{"B", "ab", 7}, {"Static", "abc", 8}}},
         {"x", "ab", "abc"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> texts;
        CollectDialogTexts(win::EncodeDialogTemplate(c.dialog), texts);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(ProgramTexts, AMenuTemplateGivesEveryItemInOrderSeparatorsAsEmptyTexts) {
    const std::vector<win::MenuTemplateItem> menu = {
        Item("#Main popup", 0, win::MF_POPUP,
             {Item("Options...", 32790), Item("", 0, win::MF_SEPARATOR),
              Item("Tools", 0, win::MF_POPUP, {Item("Edit Language File...", 32828), Item("Clear History...", 32945)}),
              Item("Exit", 57665)}),
        Item("#Tray popup", 0, win::MF_POPUP, {Item("Show", 1)}),
    };
    std::vector<std::string> texts;
    CollectMenuTexts(win::EncodeMenuTemplate(menu), texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"#Main popup", "Options...", "", "Tools", "Edit Language File...",
                                               "Clear History...", "Exit", "#Tray popup", "Show"}));
}

TEST(ProgramTexts, TheStringTableGoesIntoBlocksOfSixteenByItsIds) {
    win::RegisterStringTableResources({{50001, "first of block 3126"}, {50015, "last"}, {50016, "next block"}});
    std::string_view block;
    ASSERT_TRUE(win::FindResourceBytes(50001 / 16 + 1, win::kStringResourceType, &block));
    std::vector<std::string> texts;
    CollectStringTableTexts(block, texts);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[1], "first of block 3126");
    EXPECT_EQ(texts[15], "last");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string()), 14);
    ASSERT_TRUE(win::FindResourceBytes(50016 / 16 + 1, win::kStringResourceType, &block));
    texts.clear();
    CollectStringTableTexts(block, texts);
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[0], "next block");
}

// What the program registers (its string table, menus and dialogs) is what
// the editor lists.
TEST(ProgramTexts, TheEditorListsWhatTheProgramRegistered) {
    ui::shell::SetResourceString(50100, "A text of the string table");
    ui::shell::RegisterStringResources();
    win::RegisterMenuTemplate(50101, {Item("File", 0, win::MF_POPUP, {Item("Open the phone book...", 1)})});
    win::RegisterDialogResource(
        50102, win::DialogTemplate{"A dialog's caption", 0, 0, 1, 1, 0, 0, {{"Button", "A button's text", 1}}});
    const std::vector<std::string> texts = ui::settings::ProgramEditorTexts();
    for (const char* text : {"A text of the string table", "Open the phone book...", "File", "A dialog's caption",
                             "A button's text", "Today", "Never"})
        EXPECT_TRUE(Lists(texts, text)) << text;
}

}  // namespace
