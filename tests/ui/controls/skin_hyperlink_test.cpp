/*
 * Tests CSkinHyperlink with a stub that records the addresses opened, and adds a picture test for
 * CSkinRadio. A click takes one of two paths: the link opens its address itself, or, with
 * SetNotifyParent, it sends the parent a message and opens nothing. Either way it becomes visited,
 * and CurrentColor shows which of the normal, hover and visited states wins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinHyperlink.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinHyperlink;
using ui::controls::CSkinRadio;

// Keeps the wParam of each link message, which carries the control ID of the clicked link, and
// passes other messages on to CHost.
class CLinkParent : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CSkinHyperlink::kLinkClickedMessage) {
            clicked.push_back(static_cast<int>(wParam));
            return 0;
        }
        return CHost::WindowProc(message, wParam, lParam);
    }
    std::vector<int> clicked;
};

TEST(SkinHyperlinkTest, OnlyWebAndMailAddressesOpen) {
    LinkOpenerStub stub;
    // Besides other schemes, the list has addresses that begin well and must still be refused: one
    // with nothing after the scheme and one with a line break inside.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.net/x", "", "http://",
                                "https://example.net/\nrm -rf"}) {
        EXPECT_FALSE(CSkinHyperlink::OpenURL(refused)) << refused;
    }
    EXPECT_FALSE(stub.Opened());
    EXPECT_TRUE(CSkinHyperlink::OpenURL("mailto:support@example.net"));
    // The whole record is compared, so it also shows that none of the refused addresses arrived
    // late.
    EXPECT_EQ(stub.WaitForOpened(), "mailto:support@example.net\n");
}

TEST(SkinHyperlinkTest, AClickOpensTheAddressAsOneArgumentAndMarksTheLinkVisited) {
    LinkOpenerStub stub;
    controltest::Sheet sheet(200, 40);
    CSkinHyperlink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 180, 30}, sheet.host.m_hWnd, 5, "Buy credit"));
    link.SetURL("https://www.example.net/buy?a=1 b;touch /tmp/x");
    EXPECT_EQ(link.CurrentColor(), look::kPrimary);
    controltest::Click(link.m_hWnd, 4, 4);
    // The space and the semicolon must arrive unchanged within one recorded line; an address split
    // into several arguments would not give this text.
    EXPECT_EQ(stub.WaitForOpened(), "https://www.example.net/buy?a=1 b;touch /tmp/x\n");
    EXPECT_TRUE(link.IsVisited());
    link.DestroyWindow();
}

TEST(SkinHyperlinkTest, WithNotifyParentAClickTellsTheParentOpensNothingAndMarksVisited) {
    LinkOpenerStub stub;
    CLinkParent parent;
    ASSERT_TRUE(CreateWindowEx(&parent, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 40}, nullptr));
    CSkinHyperlink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 180, 30}, parent.m_hWnd, 6, "Rates"));
    link.SetURL("https://www.example.net/rates");
    link.SetNotifyParent(true);
    controltest::Click(link.m_hWnd, 4, 4);
    // 6 is the ID the link was created with.
    EXPECT_EQ(parent.clicked, std::vector<int>{6});
    EXPECT_TRUE(link.IsVisited());
    EXPECT_EQ(link.CurrentColor(), look::kBrand);
    SendMessage(link.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(4, 4));
    EXPECT_EQ(link.CurrentColor(), look::kBrand);  // visited wins over hover
    EXPECT_FALSE(stub.Opened());
    link.DestroyWindow();
    parent.DestroyWindow();
}

TEST(SkinHyperlinkTest, HoverHoldsTheMouseAndLeavingRestoresTheLinkColour) {
    controltest::Sheet sheet(200, 40);
    CSkinHyperlink link;
    ASSERT_TRUE(
        link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 180, 30}, sheet.host.m_hWnd, 5, "Forgot your password?"));
    EXPECT_TRUE(Matches(sheet, "hyperlink_normal"));
    SendMessage(link.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(4, 4));
    EXPECT_TRUE(link.IsHovering());
    // The link holds the capture while hovered, because without it the move to a point outside
    // would go to another window and the hover colour would stay.
    EXPECT_EQ(GetCapture(), link.m_hWnd);
    EXPECT_EQ(link.CurrentColor(), look::kPrimaryHover);
    EXPECT_TRUE(Matches(sheet, "hyperlink_hover"));
    // x = -5 lies left of the link's client area, so this move counts as leaving: the link gives
    // up the capture and goes back to its normal colour.
    SendMessage(link.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(-5, 4));
    EXPECT_FALSE(link.IsHovering());
    EXPECT_NE(GetCapture(), link.m_hWnd);
    EXPECT_EQ(link.CurrentColor(), look::kPrimary);
    link.DestroyWindow();
}

TEST(SkinRadioTest, RadiosStandOnTheSkinColour) {
    controltest::Sheet sheet(200, 70);
    CSkinRadio first, second;
    // WS_GROUP on the first radio alone puts both into one group, where checking one clears the
    // other.
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, RECT{12, 12, 188, 30},
                             sheet.host.m_hWnd, 1, "Call from the computer"));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, RECT{12, 38, 188, 56}, sheet.host.m_hWnd, 2,
                              "Call my phone first"));
    for (CSkinRadio* r : {&first, &second}) r->SetBkColor(look::kPanel);
    controltest::Click(second.m_hWnd, 4, 4);
    EXPECT_EQ(SendMessage(second.m_hWnd, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Tells the clicked radio that it has lost the focus, so that the picture does not depend on a
    // focus mark.
    SendMessage(second.m_hWnd, WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(Matches(sheet, "radio_on_skin_colour"));
    first.DestroyWindow();
    second.DestroyWindow();
}

}  // namespace
