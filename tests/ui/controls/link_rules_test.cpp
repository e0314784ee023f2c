// Which words are links, where they are found, how a page address gets the
// user's language, and which links reach the desktop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/HyperEdit.h"
#include "ui/controls/LabelControls.h"

namespace {

using namespace skinnedtest;
using ui::controls::CHyperEdit;
using ui::controls::CMyHyperLink;

TEST(LinkEdit, IsLinkTable) {
    // The edit is never created as a window: the word test needs only the object.
    CHyperEdit edit;
    const struct {
        const char* word;
        bool link;
    } cases[] = {
        {"http://example.net", true},
        {"HTTPS://EXAMPLE.NET/A", true},
        {"ftp://files.example.net", true},
        {"callto:alice", true},
        {"MailTo:bob@example.net", true},
        {"WWW.EXAMPLE", true},
        {"www.abc", true},
        {"www.a", false},
        {"www.", false},
        {"", false},
        {" http://x", false},
        {"\thttp://x", false},
        {"example.net", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"htp://typo", false},
    };
    for (const auto& c : cases) EXPECT_EQ(edit.IsLink(c.word), c.link) << c.word;
}

TEST(LinkEdit, LinksEndAtSeparatorsAndAtTheEndOfTheText) {
    controltest::Sheet sheet(300, 80);
    CHyperEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 24}, sheet.host.m_hWnd, 1,
                            "write mailto:a@b.c\tor see www.example.net http://x.y"));
    // Pairs of start and length. "write " takes 6 characters and the mail link 12, up to the tab
    // at 18; the next word starts at 26 and runs 15, up to the space at 41; the last starts at 42
    // and ends with the text, with no separator after it.
    const std::vector<std::pair<size_t, size_t>> expected = {{6, 12}, {26, 15}, {42, 10}};
    EXPECT_EQ(edit.FindLinks(), expected);
    edit.DestroyWindow();
}

TEST(LinkEdit, InSeveralLinesALinkLiesAtTheEditsOwnPositions) {
    controltest::Sheet sheet(300, 120);
    CHyperEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{0, 0, 300, 120}, sheet.host.m_hWnd, 1,
                            "see\r\nwww.example.net\r\n\r\nand http://x.y"));
    // Each line break is one character of the edit.
    const std::vector<std::pair<size_t, size_t>> expected = {{4, 15}, {25, 10}};
    EXPECT_EQ(edit.FindLinks(), expected);
    // The pointer on the first and on the last letter of each link finds it.
    for (const auto& [start, length] : expected) {
        const std::string link = start == 4 ? "www.example.net" : "http://x.y";
        for (const size_t at : {start, start + length - 1}) {
            // The message gives the upper left corner of the character, packed into one value. The
            // point is moved 1 right and 2 down to lie within the letter and not on its edge.
            const LRESULT p = SendMessage(edit.m_hWnd, EM_POSFROMCHAR, at, 0);
            EXPECT_EQ(edit.LinkAt(POINT{GetXLParam(p) + 1, GetYLParam(p) + 2}), link) << at;
        }
    }
    edit.DestroyWindow();
}

TEST(LinkEdit, LinksAreUnderlinedInTheLinkColourAndASelectionKeepsItsLook) {
    controltest::Sheet sheet(344, 96);
    CHyperEdit edit;
    // ES_NOHIDESEL keeps the selection drawn although the edit does not have the focus.
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_NOHIDESEL, RECT{12, 12, 332, 84},
                            sheet.host.m_hWnd, 1,
                            "alice: see http://www.example.net/rates\nbob: or mail support@example.net via "
                            "mailto:support@example.net"));
    // The first link covers characters 11 to 39, so a selection from 16 to 27 leaves link text on
    // both sides of it, and the picture shows both looks next to each other.
    SendMessage(edit.m_hWnd, EM_SETSEL, 16, 27);  // across the first link's start
    EXPECT_TRUE(Matches(sheet, "link_edit_links_and_selection"));
    edit.DestroyWindow();
}

TEST(LinkEdit, OnlyWebAndMailLinksReachTheDesktopAndAWwwWordOpensAsHttp) {
    {
        LinkOpenerStub stub;
        // Both results are checked: the call reports the refusal, and the stub shows that nothing
        // was passed on all the same.
        for (const char* refused : {"ftp://files.example.net/x", "callto:alice", "file:///etc/passwd"})
            EXPECT_FALSE(CHyperEdit::OpenLink(refused)) << refused;
        EXPECT_FALSE(stub.Opened());
    }
    {
        LinkOpenerStub stub;
        EXPECT_TRUE(CHyperEdit::OpenLink("www.example.net/rates"));
        EXPECT_EQ(stub.WaitForOpened(), "http://www.example.net/rates\n");
    }
}

TEST(LinkLabel, OpenUrlAddsTheLanguageAfterAQuestionMarkOrAnAmpersandPercentEncoded) {
    // A URL without a question mark gets one, and one that has it gets an ampersand, even when
    // nothing follows the question mark, as in "a?&languagecode=en". Characters with a meaning in
    // a query are encoded, so "x&y=z #" stays a single value. An empty language keeps the
    // parameter with no value.
    const struct {
        const char* url;
        const char* language;
        const char* built;
    } cases[] = {
        {"https://www.example.net/account", "de", "https://www.example.net/account?languagecode=de"},
        {"https://www.example.net/a?user=x", "nl", "https://www.example.net/a?user=x&languagecode=nl"},
        {"https://www.example.net/a?", "en", "https://www.example.net/a?&languagecode=en"},
        {"https://www.example.net/a", "x&y=z #", "https://www.example.net/a?languagecode=x%26y%3Dz%20%23"},
        {"https://www.example.net/a", "", "https://www.example.net/a?languagecode="},
    };
    for (const auto& c : cases) EXPECT_EQ(CMyHyperLink::BuildUrl(c.url, c.language), c.built) << c.url;
}

TEST(LinkLabel, AClickOpensTheAddressWithTheLanguageOrOnlyTellsTheParent) {
    LinkOpenerStub stub;
    controltest::Sheet sheet(200, 40);
    CMyHyperLink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 180, 30}, sheet.host.m_hWnd, 9, "My account"));
    link.SetUrl("https://www.example.net/account");
    // With the parent to be told, the click must not open the page even though an address is set.
    link.SetNotifyParent(true);
    controltest::Click(link.m_hWnd, 4, 4);
    EXPECT_FALSE(stub.Opened());
    link.SetNotifyParent(false);
    controltest::Click(link.m_hWnd, 4, 4);
    // The test sets no language, so "en" is the one in force by default. Just one address is
    // expected, which also shows that the first click left nothing behind.
    EXPECT_EQ(stub.WaitForOpened(), "https://www.example.net/account?languagecode=en\n");
    link.DestroyWindow();
}

TEST(LinkLabel, ALinkThatNotifiesItsParentSendsUserPlus101WithItsId) {
    // Keeps the id carried in wParam by each click message, then lets the host handle the message
    // as usual.
    class CParent : public controltest::CHost {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == CMyHyperLink::kClickedMessage) ids.push_back(static_cast<int>(wParam));
            return CHost::WindowProc(message, wParam, lParam);
        }
        std::vector<int> ids;
    } parent;
    ASSERT_TRUE(CreateWindowEx(&parent, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 40}, nullptr));
    CMyHyperLink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 180, 30}, parent.m_hWnd, 9, "Rates"));
    link.SetNotifyParent(true);
    controltest::Click(link.m_hWnd, 4, 4);
    // The whole list is compared, so the parent must hear of the click exactly once and with the
    // id given to Create.
    EXPECT_EQ(parent.ids, std::vector<int>{9});
    link.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
