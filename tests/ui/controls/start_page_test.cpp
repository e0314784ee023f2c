/*
 * Sends window messages to the start page's check box and edit and checks what each does once
 * SetEditable(false) has been called. In both tests the read-only control is tried first. An
 * editable one then gets similar input and must react, which shows that the messages do reach a
 * control that accepts them.
 */
#include <gtest/gtest.h>

#include "platform/win/controls/Edit.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/StartPageControls.h"

namespace {

using namespace skinnedtest;
using ui::controls::CStartPageCheckbox;
using ui::controls::CStartPageEdit;

TEST(StartPageTest, AReadOnlyCheckBoxShowsAGreyMarkAndIgnoresClicksAndSpace) {
    controltest::Sheet sheet(120, 42);
    CStartPageCheckbox editable, readOnly;
    ASSERT_TRUE(editable.Create(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{12, 12, 30, 30}, sheet.host.m_hWnd, 1,
                                "never drawn"));
    ASSERT_TRUE(readOnly.Create(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{42, 12, 60, 30}, sheet.host.m_hWnd, 2,
                                "never drawn"));
    SendMessage(editable.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(readOnly.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    // Both boxes are checked by now, so the two marks in the picture differ by the read-only state
    // alone.
    readOnly.SetEditable(false);
    EXPECT_TRUE(Matches(sheet, "start_page_checks"));

    controltest::Click(readOnly.m_hWnd, 5, 5);
    SendMessage(readOnly.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(5, 5));
    SendMessage(readOnly.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(5, 5));
    SendMessage(readOnly.m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
    SendMessage(readOnly.m_hWnd, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(SendMessage(readOnly.m_hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    // A check toggled twice would read as checked again, so the empty notes matter too. The host
    // is shared, so this must stand before the click on editable.
    EXPECT_TRUE(sheet.host.notes.empty());
    controltest::Click(editable.m_hWnd, 5, 5);
    EXPECT_EQ(SendMessage(editable.m_hWnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    editable.DestroyWindow();
    readOnly.DestroyWindow();
}

TEST(StartPageTest, AReadOnlyEditTakesNoTypingOrPasteButSelects) {
    controltest::Sheet sheet(240, 48);
    CStartPageEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 228, 36}, sheet.host.m_hWnd, 3, "Automatic"));
    edit.SetEditable(false);
    SetFocus(edit.m_hWnd);
    SendMessage(edit.m_hWnd, WM_CHAR, 'x', 0);
    SetClipboardText("pasted");
    SendMessage(edit.m_hWnd, WM_PASTE, 0, 0);
    // 0x16 is the character Ctrl+V produces, the keyboard's way to paste.
    SendMessage(edit.m_hWnd, WM_CHAR, 0x16, 0);
    EXPECT_EQ(controltest::TextOf(edit.m_hWnd), "Automatic");
    SendMessage(edit.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(4, 12));
    // The drag ends far right of the text, so all nine characters of "Automatic" are selected, 0
    // to 9.
    SendMessage(edit.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(200, 12));
    SendMessage(edit.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(200, 12));
    DWORD start = 0, end = 0;
    SendMessage(edit.m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 9u);
    edit.SetEditable(true);
    // The selection still covers the whole text, so the typed letter replaces it and only "M" is
    // left.
    SendMessage(edit.m_hWnd, WM_CHAR, 'M', 0);
    EXPECT_EQ(controltest::TextOf(edit.m_hWnd), "M");
    edit.DestroyWindow();
}

}  // namespace
