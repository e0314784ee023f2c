/*
 * Checks how CSkinHtml sorts clicks: plain text does nothing, a link goes to the owner and leaves
 * the panel open, and the close box hides the panel and tells the owner if there is one. The tests
 * send only WM_LBUTTONUP, since the panel acts on the release, and draw the sheet first so that
 * the text is laid out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinHtml.h"

namespace {

using namespace skinnedtest;
using ui::controls::CSkinHtml;

class Owner : public ui::controls::ISkinHtml {
public:
    void OnSkinHtmlClose(CSkinHtml* panel) override {
        (void)panel;
        ++closed;
    }
    void OnSkinHtmlLink(CSkinHtml* panel, const std::string& target) override {
        (void)panel;
        links.push_back(target);
    }
    int closed = 0;
    std::vector<std::string> links;
};

constexpr const char* kTip = "<b>Tip:</b> call other users for free. <a href=https://example.org/tips>More tips</a>";

TEST(SkinHtml, TheCloseBoxHidesThePanelAndLinksGoToTheOwner) {
    controltest::Sheet sheet(320, 100);
    CSkinHtml panel;
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 308, 88}, sheet.host.m_hWnd, kTip));
    Owner owner;
    panel.SetOwner(&owner);
    EXPECT_TRUE(Matches(sheet, "skin_html_tip"));  // lays the text out

    // A click on the text beside the links passes by.
    SendMessage(panel.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(4, 60));
    EXPECT_TRUE(owner.links.empty());
    EXPECT_EQ(owner.closed, 0);
    // A click on a link is the owner's to follow.
    bool clicked = false;
    // The link's place depends on the font, so a grid of points is tried until the owner hears of
    // one. Both loops stop at the first hit, which leaves exactly one entry in links. x stays
    // below 280, where the close box begins.
    for (int y = 2; y < 70 && !clicked; y += 2)
        for (int x = 2; x < 280 && !clicked; x += 4) {
            SendMessage(panel.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(x, y));
            clicked = !owner.links.empty();
        }
    ASSERT_TRUE(clicked);
    EXPECT_EQ(owner.links, std::vector<std::string>{"https://example.org/tips"});
    EXPECT_TRUE(IsWindowVisible(panel.m_hWnd));

    const platform::gdi::CRect box = panel.GetCloseBox();
    // The panel is 308 - 12 = 296 px wide, and the box is the 16 px square in its top right
    // corner.
    EXPECT_EQ(box, platform::gdi::CRect(296 - 16, 0, 296, 16));
    SendMessage(panel.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(box.left + 8, 8));
    EXPECT_FALSE(IsWindowVisible(panel.m_hWnd));
    EXPECT_EQ(owner.closed, 1);
    panel.DestroyWindow();
}

TEST(SkinHtml, WithoutAnOwnerClosingStillHidesThePanel) {
    controltest::Sheet sheet(320, 100);
    CSkinHtml panel;
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 308, 88}, sheet.host.m_hWnd, "Hello"));
    platform::gdi::DeleteObject(sheet.Render());
    // (288, 8) is the middle of the close box, 280 + 8 across.
    SendMessage(panel.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(288, 8));
    EXPECT_FALSE(IsWindowVisible(panel.m_hWnd));
    panel.DestroyWindow();
}

}  // namespace
