// The controls a skin names that the dialog's code did not register: the
// dialog makes each of them and the skin configures it, as it does the
// registered ones. The test skin of tests/ui/skin/every_element names every
// element type once.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "tests/ui/skin/SkinTestFiles.h"
#include "ui/combos/SkinCombos.h"
#include "ui/combos/SkinEditW.h"
#include "ui/controls/SkinButton2.h"
#include "ui/controls/SkinCheck.h"
#include "ui/controls/SkinEdit.h"
#include "ui/controls/SkinHtml.h"
#include "ui/controls/SkinHyperlink.h"
#include "ui/controls/SkinListCtrl.h"
#include "ui/controls/SkinProgressCtrl.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace {

using namespace ui::skin;
using platform::gdi::CRect;
using platform::gdi::RECT;
namespace gdi = platform::gdi;
namespace win = platform::win;
namespace controls = ui::controls;
namespace combos = ui::combos;
using Element = CSkinDialog::TSkinElement;
using wintest::Pump;

const std::string kEveryElement = std::string(TALMO_SOURCE_DIR) + "/tests/ui/skin/every_element";

template <typename T>
bool MadeAs(win::CWindow* window) {
    return dynamic_cast<T*>(window) != nullptr;
}

CRect PlacedIn(win::HWND window, win::HWND dialog) {
    RECT r{};
    win::GetWindowRect(window, &r);
    win::MapWindowPoints(nullptr, dialog, &r);
    return CRect(r);
}

class SkinNamedControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CSkinXml::GetInstance().LoadActiveSkin({true, 2, kEveryElement}));
        dialog_.SetViewId("MainView");
        ASSERT_TRUE(win::CreateWindowEx(&dialog_, 0, win::WS_POPUP | win::WS_VISIBLE, RECT{0, 0, 360, 520}, nullptr));
    }
    void TearDown() override {
        dialog_.DestroyWindow();
        CSkinXml::GetInstance().Unload();
    }
    bool Load() {
        if (!dialog_.LoadSkinFromFolder(kEveryElement, 0)) return false;
        dialog_.CreateSkinControls();
        Pump();
        return true;
    }
    CSkinDialog dialog_{false};
};

TEST_F(SkinNamedControls, EveryControlTypeTheSkinNamesIsMadeConfiguredAndPlaced) {
    ASSERT_TRUE(Load());
    struct Row {
        const char* id;
        int32_t type;
        bool (*isRightControl)(win::CWindow*);
        CRect place;  // where the skin puts it
    };
    const Row rows[] = {
        {"settings", kSkinButton, MadeAs<controls::CSkinButton2>, CRect(276, 12, 348, 36)},  // the picture's size
        {"every.static", kSkinStatic, MadeAs<controls::CSkinStatic>, CRect(12, 56, 172, 76)},
        {"every.staticv2", kSkinStaticV2, MadeAs<controls::CSkinStaticV2>, CRect(188, 56, 348, 76)},
        {"every.editbox", kSkinEditBox, MadeAs<controls::CSkinEdit>, CRect(12, 84, 172, 108)},
        {"every.textbox", kSkinTextBox, MadeAs<controls::CSkinEdit>, CRect(188, 84, 348, 108)},
        {"every.editboxw", kSkinEditBoxW, MadeAs<combos::CSkinEditW>, CRect(12, 116, 172, 156)},
        {"every.textboxw", kSkinTextBoxW, MadeAs<combos::CSkinEditW>, CRect(188, 116, 348, 156)},
        {"every.combobox", kSkinComboBox, MadeAs<combos::CSkinCombo>, CRect(12, 164, 172, 188)},
        {"every.comboboxv2", kSkinComboBoxV2, MadeAs<combos::CSkinComboV2>, CRect(188, 164, 348, 188)},
        {"every.prefix", kSkinCountryPrefixComboBox, MadeAs<combos::CSkinCountryPrefixCombo>, CRect(12, 196, 172, 220)},
        {"every.datetime", kSkinDateTime, MadeAs<combos::CSkinDateTimePicker>, CRect(188, 196, 348, 220)},
        {"every.check", kSkinCheck, MadeAs<controls::CSkinCheck>, CRect(12, 228, 172, 248)},
        {"every.radio", kSkinRadio, MadeAs<controls::CSkinRadio>, CRect(188, 228, 348, 248)},
        {"every.hyperlink", kSkinHyperlink, MadeAs<controls::CSkinHyperlink>, CRect(12, 256, 172, 276)},
        {"every.html", kSkinHtml, MadeAs<controls::CSkinHtml>, CRect(188, 256, 348, 296)},
        {"every.progress", kSkinProgress, MadeAs<controls::CSkinProgressCtrl>, CRect(12, 284, 172, 296)},
        {"every.text", kSkinText, MadeAs<controls::CSkinText>, CRect(188, 304, 348, 332)},
        {"every.slider", kSkinSlider, MadeAs<controls::CSkinSliderCtrl>, CRect(12, 304, 172, 332)},
        {"every.list", kSkinList, MadeAs<controls::CSkinListCtrl>, CRect(12, 340, 348, 460)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Element* record = nullptr;
        ASSERT_TRUE(dialog_.FindSkinElement(row.id, &record));
        EXPECT_EQ(record->type, row.type);
        EXPECT_TRUE(record->found);
        ASSERT_TRUE(row.isRightControl(record->Window()));
        const win::HWND control = record->Window()->m_hWnd;
        EXPECT_EQ(win::GetParent(control), dialog_.m_hWnd);
        EXPECT_TRUE(win::IsWindowVisible(control));
        EXPECT_EQ(PlacedIn(control, dialog_.m_hWnd), row.place);
        // Each has a control id of its own.
        EXPECT_EQ(win::GetDlgItem(dialog_.m_hWnd, win::GetDlgCtrlID(control)), control);
    }
    // The element's colours, fonts and texts reach the control.
    auto* check = static_cast<controls::CSkinCheck*>(dialog_.GetSkinControl("every.check"));
    EXPECT_EQ(check->GetBkColor(), gdi::RGB(0xDD, 0xE6, 0xEE));
    EXPECT_EQ(win::GetWindowText(check->m_hWnd), "A check box");
    auto* edit = static_cast<controls::CSkinEdit*>(dialog_.GetSkinControl("every.editbox"));
    EXPECT_EQ(edit->GetBkColor(), gdi::RGB(0xFF, 0xF4, 0xD6));
    EXPECT_EQ(edit->GetTextColor(), gdi::RGB(0x8E, 0x2A, 0x20));
    EXPECT_EQ(win::GetWindowText(edit->m_hWnd), "EditBox");
    auto* combo = static_cast<combos::CSkinCombo*>(dialog_.GetSkinControl("every.combobox"));
    EXPECT_EQ(combo->GetBorderColor(), gdi::RGB(0xC0, 0x39, 0x2B));
    auto* link = static_cast<controls::CSkinHyperlink*>(dialog_.GetSkinControl("every.hyperlink"));
    EXPECT_EQ(link->GetURL(), "https://example.org/help");
    EXPECT_EQ(link->GetLinkText(), "A hyperlink");
    auto* text = static_cast<controls::CSkinText*>(dialog_.GetSkinControl("every.text"));
    EXPECT_EQ(win::GetWindowText(text->m_hWnd), "A text");
    // The credit texts are made where the skin puts them, and left hidden
    // for the dialog's owner to show.
    for (const char* id : {"credits", "freedays"}) {
        win::CWindow* credit = dialog_.GetSkinControl(id);
        ASSERT_TRUE(MadeAs<controls::CSkinText>(credit)) << id;
        EXPECT_FALSE(win::IsWindowVisible(credit->m_hWnd)) << id;
        EXPECT_EQ(PlacedIn(credit->m_hWnd, dialog_.m_hWnd).Width(), 150) << id;
    }
    // The skin makes its image and offline image; a plain record, a view,
    // a menu and the pages' own lists are left to the dialog's code, and a
    // browser needs a banner source.
    Element* record = nullptr;
    ASSERT_TRUE(dialog_.FindSkinElement("logo", &record));
    EXPECT_EQ(record->type, kSkinImageElement);
    ASSERT_TRUE(dialog_.FindSkinElement("offline", &record));
    EXPECT_EQ(record->type, kSkinOfflineImage);
    for (const char* id : {"taskbarwnd", "every.menu", "contacts", "contactlist", "banner"})
        EXPECT_FALSE(dialog_.FindSkinElement(id, nullptr)) << id;
    // The skin's pictures, colours and fonts, as drawn (on a fixed day).
    win::SYSTEMTIME day;
    day.wYear = 2024, day.wMonth = 5, day.wDay = 17;
    win::SendMessage(dialog_.GetSkinControl("every.datetime")->m_hWnd, win::DTM_SETSYSTEMTIME, win::GDT_VALID,
                     reinterpret_cast<win::LPARAM>(&day));
    Pump();
    gdi::HBITMAP picture = win::RenderWindow(dialog_.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/skin/dialog/golden", "every_element", 48, 400));
    gdi::DeleteObject(picture);
}

// The credit texts and the buy button a skin names stand side by side, 20
// apart, as wide as their texts, centred in the dialog.
TEST_F(SkinNamedControls, TheCreditTextsAndTheBuyButtonStandSideBySide) {
    const std::string folder = skintest::TempDir();
    ASSERT_FALSE(folder.empty());
    skintest::WriteFile(folder + "/skin.xml", R"(<skin><view id="MainView" bkcolor="#FFFFFF">
        <text id="credits" left="10" top="4" width="100" height="20"/>
        <text id="freedays" left="120" top="4" width="100" height="20"/>
        <Button id="buycredit" left="230" top="4" width="100" height="20" text="Buy credit"/></view></skin>)");
    ASSERT_TRUE(dialog_.LoadSkinFromFolder(folder, 0));
    dialog_.CreateSkinControls();
    win::CWindow* credits = dialog_.GetSkinControl("credits");
    win::CWindow* freeDays = dialog_.GetSkinControl("freedays");
    win::CWindow* buy = dialog_.GetSkinControl("buycredit");
    ASSERT_NE(credits, nullptr);
    ASSERT_NE(freeDays, nullptr);
    ASSERT_NE(buy, nullptr);
    win::SendMessage(credits->m_hWnd, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>("Credits: 12.50"));
    win::SendMessage(freeDays->m_hWnd, win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>("Freedays: 3"));
    for (win::CWindow* w : {credits, freeDays, buy}) win::ShowWindow(w->m_hWnd, win::SW_SHOW);
    Pump();
    dialog_.CenterCreditButtons();
    Pump();
    const CRect a = PlacedIn(credits->m_hWnd, dialog_.m_hWnd), b = PlacedIn(freeDays->m_hWnd, dialog_.m_hWnd),
                c = PlacedIn(buy->m_hWnd, dialog_.m_hWnd);
    for (const CRect& r : {a, b, c}) {
        EXPECT_GT(r.Width(), 20);
        EXPECT_EQ(r.top, 4);
    }
    EXPECT_GT(a.Width(), b.Width());  // the longer text
    EXPECT_EQ(b.left, a.right + 20);
    EXPECT_EQ(c.left, b.right + 20);
    EXPECT_NEAR((a.left + c.right) / 2.0, 180, 1);
    skintest::RemoveTree(folder);
}

// What the skin cannot make: an element whose name gives no type (it
// keeps the type of the element before it, for configuring only), and more
// controls than a dialog takes.
TEST_F(SkinNamedControls, AnUnknownElementMakesNothingAndTheMakingIsBounded) {
    const std::string folder = skintest::TempDir();
    ASSERT_FALSE(folder.empty());
    std::string xml = R"(<skin><view id="MainView"><check id="first" left="0" top="0" width="10" height="10"/>
        <gadget id="second" left="0" top="0" width="10" height="10"/>)";
    for (size_t i = 0; i < kMaxSkinNamedControls + 10; ++i) xml += "<static id=\"s" + std::to_string(i) + "\"/>";
    skintest::WriteFile(folder + "/skin.xml", xml + "</view></skin>");
    ASSERT_TRUE(dialog_.LoadSkinFromFolder(folder, 0));
    EXPECT_NE(dialog_.GetSkinControl("first"), nullptr);
    EXPECT_FALSE(dialog_.FindSkinElement("second", nullptr));
    // "first" and the first statics up to the bound.
    EXPECT_NE(dialog_.GetSkinControl("s" + std::to_string(kMaxSkinNamedControls - 2)), nullptr);
    EXPECT_FALSE(dialog_.FindSkinElement("s" + std::to_string(kMaxSkinNamedControls - 1), nullptr));
    skintest::RemoveTree(folder);
}

// A second skin that leaves an element out hides the control the first one
// made; one that names it again shows it, and no second control is made.
TEST_F(SkinNamedControls, AControlTheNextSkinLeavesOutIsHiddenAndComesBack) {
    ASSERT_TRUE(Load());
    win::CWindow* check = dialog_.GetSkinControl("every.check");
    ASSERT_NE(check, nullptr);
    const std::string other = skintest::TempDir();
    ASSERT_FALSE(other.empty());
    skintest::WriteFile(other + "/skin.xml", R"(<skin><view id="MainView" bkcolor="#FFFFFF">
        <static id="every.static" left="4" top="4" width="80" height="20"/></view></skin>)");
    ASSERT_TRUE(dialog_.LoadSkinFromFolder(other, 0));
    dialog_.CreateSkinControls();
    EXPECT_FALSE(win::IsWindowVisible(check->m_hWnd));
    EXPECT_TRUE(win::IsWindowVisible(dialog_.GetSkinControl("every.static")->m_hWnd));
    const size_t children = win::GetChildWindows(dialog_.m_hWnd).size();
    ASSERT_TRUE(Load());
    EXPECT_EQ(dialog_.GetSkinControl("every.check"), check);
    EXPECT_TRUE(win::IsWindowVisible(check->m_hWnd));
    EXPECT_EQ(win::GetChildWindows(dialog_.m_hWnd).size(), children);
    skintest::RemoveTree(other);
}

}  // namespace
