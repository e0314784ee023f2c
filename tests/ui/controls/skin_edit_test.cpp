/*
 * Tests three skinned controls through the messages a user or program would send them. CSkinEdit
 * gets typed characters, pastes and mouse drags, both editable and read-only; CSkinStaticV2 gets
 * new texts while a counting parent watches for repaints; CSkinText reads its colours and picture
 * from a skin written to a temporary folder. The skin is a single shared instance, so the test
 * that loads it also unloads it at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls/Edit.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "tests/ui/skin/SkinTestFiles.h"
#include "ui/controls/SkinEdit.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinEdit;
using ui::controls::CSkinStaticV2;
using ui::controls::CSkinText;

// Sends one WM_CHAR for each decoded character, not for each UTF-8 byte: "Grüße" is five messages
// although it takes seven bytes.
void Type(HWND hwnd, const std::string& text) {
    for (char32_t c : DecodeText(text)) SendMessage(hwnd, WM_CHAR, static_cast<WPARAM>(c), 0);
}

// Reads both ends through the pointers, because the return value of EM_GETSEL has only 16 bits for
// each.
std::pair<LRESULT, LRESULT> Selection(HWND hwnd) {
    DWORD start = 0, end = 0;
    SendMessage(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST(SkinEditTest, TakesAnyTextTheUserTypes) {
    controltest::Sheet sheet(240, 48);
    CSkinEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_BORDER, RECT{12, 12, 228, 36}, sheet.host.m_hWnd, 3));
    // Create was asked for WS_BORDER and not for WS_TABSTOP; the control must drop the one and add
    // the other by itself.
    EXPECT_FALSE(GetWindowStyle(edit.m_hWnd) & WS_BORDER);
    EXPECT_TRUE(GetWindowStyle(edit.m_hWnd) & WS_TABSTOP);
    SetFocus(edit.m_hWnd);
    Type(edit.m_hWnd, "Grüße Ωμέγα");
    EXPECT_EQ(controltest::TextOf(edit.m_hWnd), "Grüße Ωμέγα");
    SetClipboardText(" 日本");
    // The caret stands behind the typed text, so the paste is appended to it.
    SendMessage(edit.m_hWnd, WM_PASTE, 0, 0);
    EXPECT_EQ(controltest::TextOf(edit.m_hWnd), "Grüße Ωμέγα 日本");
    edit.DestroyWindow();
}

TEST(SkinEditTest, ReadOnlyRefusesKeysPasteAndRightClickButSelects) {
    controltest::Sheet sheet(240, 80);
    CSkinEdit editable, readOnly;
    ASSERT_TRUE(editable.Create(WS_CHILD, RECT{12, 12, 228, 36}, sheet.host.m_hWnd, 3, "alice@example.net"));
    ASSERT_TRUE(readOnly.Create(WS_CHILD, RECT{12, 44, 228, 68}, sheet.host.m_hWnd, 4, "+31 20 555 0100"));
    readOnly.SetEditable(false);
    // Read-only is not the same as disabled: the window stays enabled and can still take the focus
    // and the mouse.
    EXPECT_TRUE(IsWindowEnabled(readOnly.m_hWnd));
    EXPECT_TRUE(Matches(sheet, "edit_normal_and_read_only"));

    SetFocus(readOnly.m_hWnd);
    EXPECT_EQ(GetFocus(), readOnly.m_hWnd);
    // With the caret at 0, a key that got through would show: End would move the caret, and Delete
    // would remove the leading "+".
    SendMessage(readOnly.m_hWnd, EM_SETSEL, 0, 0);
    Type(readOnly.m_hWnd, "x");
    SendMessage(readOnly.m_hWnd, WM_KEYDOWN, VK_END, 0);
    SendMessage(readOnly.m_hWnd, WM_KEYDOWN, VK_DELETE, 0);
    SendMessage(readOnly.m_hWnd, WM_CHAR, 0x16, 0);  // Ctrl+V
    SetClipboardText("pasted");
    SendMessage(readOnly.m_hWnd, WM_PASTE, 0, 0);
    EXPECT_EQ(SendMessage(readOnly.m_hWnd, WM_RBUTTONDOWN, 0, MakeLParam(10, 10)), 0);
    EXPECT_EQ(controltest::TextOf(readOnly.m_hWnd), "+31 20 555 0100");
    EXPECT_EQ(Selection(readOnly.m_hWnd), std::make_pair(LRESULT{0}, LRESULT{0}));  // End did not move the caret

    // The mouse still selects.
    SendMessage(readOnly.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(6, 12));
    SendMessage(readOnly.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(200, 12));
    SendMessage(readOnly.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(200, 12));
    // How many characters the drag covers depends on the font, so the test asks only for a
    // selection that is not empty.
    const auto [start, end] = Selection(readOnly.m_hWnd);
    EXPECT_LT(start, end);

    // Editable again: typing works.
    readOnly.SetEditable(true);
    // 0 to -1 selects the whole text, so the first typed character replaces the old number.
    SendMessage(readOnly.m_hWnd, EM_SETSEL, 0, -1);
    Type(readOnly.m_hWnd, "0800");
    EXPECT_EQ(controltest::TextOf(readOnly.m_hWnd), "0800");
    editable.DestroyWindow();
    readOnly.DestroyWindow();
}

// Counts WM_PAINT and still hands the message to CHost, so the parent paints as a plain host does.
class CPaintCounter : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT) ++paints;
        return CHost::WindowProc(message, wParam, lParam);
    }
    int paints = 0;
};

TEST(SkinStaticTest, ANewTextRepaintsTheParentBehindItTheSameTextDoesNot) {
    CPaintCounter parent;
    ASSERT_TRUE(CreateWindowEx(&parent, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 40}, nullptr));
    CSkinStaticV2 label;
    ASSERT_TRUE(label.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 188, 28}, parent.m_hWnd, 9, "Ringing"));
    controltest::Sheet::Pump();
    // The first paints are pumped through before this count is taken; otherwise they would be
    // mistaken for a repaint caused by WM_SETTEXT.
    const int before = parent.paints;
    EXPECT_EQ(SendMessage(label.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Ringing")), 0);
    controltest::Sheet::Pump();
    EXPECT_EQ(parent.paints, before);
    // No Pump follows this call, so the parent's extra paint must have happened inside the
    // WM_SETTEXT handling.
    EXPECT_NE(SendMessage(label.m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Connected")), 0);
    EXPECT_EQ(parent.paints, before + 1);  // at once, before the label paints
    EXPECT_EQ(GetWindowText(label.m_hWnd), "Connected");
    label.DestroyWindow();
    parent.DestroyWindow();
}

TEST(SkinTextTest, ColoursAndPictureComeFromTheSkin) {
    const std::string folder = skintest::TempDir();
    ASSERT_FALSE(folder.empty());
    // The skin's picture for the credit field: a soft vertical gradient.
    HBITMAP picture = platform::gdi::CreateBitmap(8, 28);
    {
        platform::gdi::CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HBITMAP old = dc.SelectObject(picture);
        dc.GradientFill(RECT{0, 0, 8, 28}, look::kPrimaryHover, look::kBrand, platform::gdi::GRADIENT_FILL_RECT_V);
        // Selecting the old bitmap back releases the picture from the DC before it is saved and
        // deleted.
        dc.SelectObject(old);
    }
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(picture, folder + "/credit.png"));
    platform::gdi::DeleteObject(picture);
    ui::skin::CSkinXml& skin = ui::skin::CSkinXml::GetInstance();
    ASSERT_TRUE(skin.LoadActiveSkin({}));  // the built-in skin first, as the program starts
    // The bkimage name is relative to the folder given here, so credit.png has to be saved there
    // first. The view covers three cases: colours with a picture, colours alone, and an element
    // with no attributes but its id.
    ASSERT_TRUE(skin.LoadFromFolder(folder, R"(<skin><view id="mainview">
        <text id="credits" bkcolor="#163A58" textcolor="#FFFFFF" bkimage="credit.png"/>
        <text id="freedays" bkcolor="#DDE6EE" textcolor="#1D2A35"/>
        <text id="plain"/></view></skin>)"));

    controltest::Sheet sheet(224, 100);
    CSkinText credits, freeDays, plain;
    ASSERT_TRUE(credits.Create("Credit: € 12.50", WS_CHILD | WS_VISIBLE, RECT{12, 12, 212, 40}, sheet.host.m_hWnd));
    ASSERT_TRUE(freeDays.Create("3 free days left\nuntil 21 December", WS_CHILD | WS_VISIBLE, RECT{12, 48, 212, 80},
                                sheet.host.m_hWnd));
    ASSERT_TRUE(plain.Create("", WS_CHILD, RECT{0, 0, 1, 1}, sheet.host.m_hWnd));
    credits.LoadFromSkin("skin/view/text", "credits");
    freeDays.LoadFromSkin("skin/view/text", "freedays");
    plain.LoadFromSkin("skin/view/text", "plain");
    EXPECT_EQ(credits.GetBkImage(), "credit.png");
    EXPECT_EQ(freeDays.GetBkImage(), "");
    EXPECT_EQ(freeDays.GetBkColor(), look::kPanel);
    // An element without colours leaves the control with the window background and the normal text
    // colour.
    EXPECT_EQ(plain.GetBkColor(), look::kWindowBackground);
    EXPECT_EQ(plain.GetTextColor(), look::kText);
    EXPECT_TRUE(Matches(sheet, "skin_text_with_and_without_picture"));

    SendMessage(credits.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(3, 3));
    EXPECT_TRUE(credits.IsPressed());
    // The capture sends the release to the control even if the mouse has left it by then, so the
    // pressed state can end.
    EXPECT_EQ(GetCapture(), credits.m_hWnd);
    SendMessage(credits.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(3, 3));
    EXPECT_FALSE(credits.IsPressed());
    for (CSkinText* t : {&credits, &freeDays, &plain}) t->DestroyWindow();
    skin.Unload();
    skintest::RemoveTree(folder);
}

}  // namespace
