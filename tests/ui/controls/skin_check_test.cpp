/*
 * Draws an unchecked and a checked CSkinCheck on a skin background colour and compares them with a
 * stored picture, then clicks the unchecked one to see that it still works as an automatic check
 * box and sends BN_CLICKED to its parent.
 */
#include <gtest/gtest.h>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinCheck.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinCheck;

TEST(SkinCheckTest, BoxAndCaptionStandOnTheSkinColour) {
    controltest::Sheet sheet(200, 70);
    CSkinCheck unchecked, checked;
    ASSERT_TRUE(unchecked.Create(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{12, 12, 188, 30}, sheet.host.m_hWnd, 1,
                                 "Remember me"));
    ASSERT_TRUE(checked.Create(WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{12, 38, 188, 56}, sheet.host.m_hWnd, 2,
                               "Start with the desktop"));
    for (CSkinCheck* c : {&unchecked, &checked}) c->SetBkColor(look::kPanel);
    SendMessage(checked.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    // The comparison comes before the click, which checks the first box and so would change the
    // picture.
    EXPECT_TRUE(Matches(sheet, "check_on_skin_colour"));

    // Clicking still checks and tells the parent.
    controltest::Click(unchecked.m_hWnd, 4, 4);
    EXPECT_EQ(SendMessage(unchecked.m_hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(sheet.host.notes.back(), controltest::Command(1, BN_CLICKED));
    unchecked.DestroyWindow();
    checked.DestroyWindow();
}

}  // namespace
