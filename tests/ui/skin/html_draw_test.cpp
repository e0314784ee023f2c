#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "ui/skin/HtmlDraw.h"

namespace {

using namespace platform::gdi;
using ui::controls::CHtmlDraw;

struct Canvas {
    Canvas(int w = 400, int h = 200) {
        bitmap = CreateBitmap(w, h);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    ~Canvas() {
        dc.SelectObject(old);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap, old;
    CDC dc;
};

// Flags of a part as letters: L link, N new line, C colour, S size, I, B, U.
std::string Flags(const CHtmlDraw::TPart& p) {
    std::string f;
    if (p.link) f += 'L';
    if (p.newLine) f += 'N';
    if (p.colorSet) f += 'C';
    if (p.sizeSet) f += 'S';
    if (p.italic) f += 'I';
    if (p.bold) f += 'B';
    if (p.underline) f += 'U';
    return f;
}

std::string Describe(const CHtmlDraw& html) {
    std::string out;
    for (const auto& p : html.GetParts()) {
        out += "[" + p->text + "|" + Flags(*p);
        if (p->link) out += "|href=" + p->href;
        if (!p->colorText.empty() && p->colorSet) out += "|c=" + p->colorText;
        if (!p->sizeText.empty()) out += "|s=" + p->sizeText;
        out += "]";
    }
    return out;
}

TEST(HtmlDraw, ParsesTagsIntoParts) {
    struct Case {
        const char* text;
        const char* parts;
    };
    const Case cases[] = {
        {"Call <B>now</B>", "[Call |][now|B]"},
        {"<A HREF=x>site</A> more", "[site|LCU|href=x|c=0000FF][ more|]"},
        {"see hTTp://x and more", "[see |][hTTp://x|LCU|href=hTTp://x|c=0000FF][ and more|]"},
        {"<FONT COLOR=\"#FF0000\">w</FONT> after", "[w|C|c=FF0000][ after|]"},
        {"<font size=20>big</font>", "[big|S|s=20]"},
        {"<FONT SIZE=9 COLOR=\"#00FF00\">v</FONT>", "[v|CS|c=00FF00|s=9]"},
        {"a<BR>b", "[a|][b|N]"},
        {"a\r\nb\nc", "[a|][b|N][c|N]"},
        {"a<BR>", "[a|]"},
        {"x</B>y", "[x</B>y|]"},
        // The link target is the href's value without its quotes.
        {"<A HREF=\"q\">t</A>", "[t|LCU|href=q|c=0000FF]"},
        {"<a href='https://x/y?a=1'>t</a>", "[t|LCU|href=https://x/y?a=1|c=0000FF]"},
        {"<a href=https://x/y>t</a>", "[t|LCU|href=https://x/y|c=0000FF]"},
        {"<a href=\"mailto:a@b\" target=\"_blank\">t</a>", "[t|LCU|href=mailto:a@b|c=0000FF]"},
        {"<a href= https://x target=_top>t</a>", "[t|LCU|href=https://x|c=0000FF]"},
        {"<a href=\"https://x>t</a>", "[t|LCU|href=https://x|c=0000FF]"},
        {"<I><U>iu</U></I>", "[iu|IU]"},
        {"<FONT FACE=x>t</FONT>", "[FACE=x>t</FONT>|]"},
        // A bare link inside formatted text keeps the text before it.
        {"<B>bold http://x y</B>", "[bold |B][http://x|LCBU|href=http://x|c=0000FF][ y|B]"},
        {"http://end", "[http://end|LCU|href=http://end|c=0000FF]"},
    };
    Canvas c;
    for (const Case& k : cases) {
        CHtmlDraw html;
        CRect rect(0, 0, 400, 200);
        html.Draw(&c.dc, k.text, &rect, 0);
        EXPECT_EQ(Describe(html), k.parts) << k.text;
    }
}

TEST(HtmlDraw, ParsesColoursAsRedGreenBlue) {
    EXPECT_EQ(CHtmlDraw::ParseColor("#FF0000"), 0x0000FFu);
    EXPECT_EQ(CHtmlDraw::ParseColor("00FF00"), 0x00FF00u);
    EXPECT_EQ(CHtmlDraw::ParseColor("0000ff"), 0xFF0000u);
    EXPECT_EQ(CHtmlDraw::ParseColor("#FFF"), 0u);
    EXPECT_EQ(CHtmlDraw::ParseColor("FF00001"), 0u);
    // The colour lands on the screen.
    Canvas c(200, 40);
    CHtmlDraw html;
    CRect rect(0, 0, 200, 40);
    html.Draw(&c.dc, "<FONT COLOR=\"#FF0000\">WWWW</FONT>", &rect, 0);
    bool red = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) red = red || c.dc.GetPixel(x, y) == RGB(255, 0, 0);
    EXPECT_TRUE(red);
}

// Lays out in a monospaced font; widths are given in characters.
struct Mono {
    Mono() {
        std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
        lf.lfHeight = -12;
        CFont f;
        f.CreateFontIndirect(&lf);
        CFont* old = canvas.dc.SelectObject(&f);
        cw = canvas.dc.GetTextExtent("x").cx;
        canvas.dc.SelectObject(old);
    }
    std::string Layout(const std::string& text, int chars, unsigned flags = 0, int extra = 1) {
        html.Clear();
        html.SetLogFont(&lf);
        CRect rect(0, 0, chars * cw + extra, 400);
        html.Draw(&canvas.dc, text, &rect, flags);
        std::string out;
        int line = -1, top = -1;
        for (const auto& p : html.GetParts()) {
            if (!p->visible) {
                out += "(hidden:" + p->text + ")";
                continue;
            }
            if (p->rect.top != top) {
                top = p->rect.top;
                ++line;
                out += "\n" + std::to_string(line) + ":";
            }
            out += "[" + p->text + "]";
        }
        return out;
    }
    Canvas canvas;
    LOGFONT lf;
    int cw = 0;
    CHtmlDraw html;
};

TEST(HtmlDraw, WrapsAtSpacesThenBetweenCharacters) {
    struct Case {
        const char* text;
        int chars;
        const char* lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", 40, "\n0:[aaa bbb ccc]"},          {"aaa bbb ccc", 8, "\n0:[aaa bbb]\n1:[ccc]"},
        {"aaa bbb ccc", 4, "\n0:[aaa]\n1:[bbb]\n2:[ccc]"}, {"abcdefghij", 4, "\n0:[abcd]\n1:[efgh]\n2:[ij]"},
        {"<B>xx</B>yyy zzz", 6, "\n0:[xx][yyy]\n1:[zzz]"}, {"<B>xx</B>yyy zzz", 4, "\n0:[xx]\n1:[yyy]\n2:[ zzz]"},
        {"<B>x</B> aaa", 4, "\n0:[x]\n1:[ aaa]"},          {"<B>x</B> aaaaaa", 5, "\n0:[x][ aaa]\n1:[aaa]"},
        {"one<BR>two", 40, "\n0:[one]\n1:[two]"},
    };
    Mono m;
    for (const Case& k : cases) EXPECT_EQ(m.Layout(k.text, k.chars), k.lines) << k.text << " in " << k.chars;
    // Words moved to a line of their own keep the space before the next one.
    EXPECT_EQ(m.Layout("<B>xx</B>yyy z", 5, 0, 0), "\n0:[xx]\n1:[yyy][ z]");
}

TEST(HtmlDraw, TooNarrowForOneCharacterEndsTheLayout) {
    Mono m;
    // Exactly one character wide does not fit (the right edge must stay left of the border).
    EXPECT_EQ(m.Layout("ab cd", 1, 0, 0), "(hidden:ab cd)");
    // A part that ends exactly at the border fits; the next cannot even start a line.
    EXPECT_EQ(m.Layout("<B>x</B>abc", 1, 0, 0), "\n0:[x](hidden:abc)");
    EXPECT_EQ(m.Layout("abc", 0, 0, 0), "(hidden:abc)");
}

TEST(HtmlDraw, MeasuresOneLineAsTheTextPlusTwo) {
    Mono m;
    m.html.SetLogFont(&m.lf);
    CRect rect(0, 0, 300, 300);
    m.html.Draw(&m.canvas.dc, "word", &rect, CHtmlDraw::kSingleLine | CHtmlDraw::kMeasure);
    RECT w{0, 0, 0, 0};
    CFont f;
    f.CreateFontIndirect(&m.lf);
    m.canvas.dc.SelectObject(&f);
    const int lineHeight = m.canvas.dc.DrawText("W", &w, DT_CALCRECT);
    m.canvas.dc.SelectObject(static_cast<CFont*>(nullptr));
    EXPECT_EQ(rect, CRect(0, 0, 4 * m.cw + 2, lineHeight));
    // Several lines: the height of all of them; "<BR>" at the end adds none.
    CRect two(0, 0, 300, 300);
    m.html.Draw(&m.canvas.dc, "a<BR>b<BR>", &two, CHtmlDraw::kMeasure);
    EXPECT_EQ(two.Height(), 2 * lineHeight);
}

TEST(HtmlDraw, RepaintsFromTheRememberedLayout) {
    Mono m;
    m.html.SetLogFont(&m.lf);
    CRect rect(0, 0, 200, 100);
    m.html.Draw(&m.canvas.dc, "some <B>text</B>", &rect, CHtmlDraw::kVCentre);
    const CHtmlDraw::TPart* first = m.html.GetParts()[0].get();
    const CRect placed = first->rect;
    EXPECT_GT(placed.top, 30);  // centred in 100 pixels
    CRect again(0, 0, 200, 100);
    m.html.Draw(&m.canvas.dc, "some <B>text</B>", &again, CHtmlDraw::kVCentre);
    EXPECT_EQ(m.html.GetParts()[0].get(), first);  // not parsed again
    EXPECT_EQ(first->rect, placed);                // and still where centring put it
}

TEST(HtmlDraw, HitTestsFindLinksOnly) {
    Mono m;
    m.html.SetLogFont(&m.lf);
    CRect rect(10, 10, 10 + 40 * m.cw, 100);
    m.html.Draw(&m.canvas.dc, "<A HREF=x>site</A> more http://y", &rect, 0);
    const CRect site = m.html.GetParts()[0]->rect;
    struct Case {
        CPoint point;
        bool hit;
        const char* href;
    };
    const Case cases[] = {
        {CPoint(site.left, site.top), true, "x"},
        {CPoint(site.right - 1, site.bottom - 1), true, "x"},
        {CPoint(site.right + m.cw * 2, site.top), false, ""},  // on "more"
        {CPoint(site.left + m.cw * 11, site.top + 1), true, "http://y"},
        {CPoint(5, 5), false, ""},  // outside the layout
    };
    for (const Case& k : cases) {
        std::string href;
        EXPECT_EQ(m.html.HitTestLink(k.point, &href), k.hit) << k.point.x << "," << k.point.y;
        EXPECT_EQ(href, k.href);
        EXPECT_EQ(m.html.ClickLink(k.point, false), k.hit);
    }
    std::string href;
    EXPECT_TRUE(m.html.GetLinkHref(1, href));
    EXPECT_EQ(href, "http://y");
    EXPECT_FALSE(m.html.GetLinkHref(2, href));
}

TEST(HtmlDraw, DrawsLikeItsReferenceImage) {
    Canvas c(160, 60);
    CHtmlDraw html;
    LOGFONT lf;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    lf.lfHeight = -11;
    html.SetLogFont(&lf);
    CRect rect(4, 4, 156, 56);
    html.Draw(&c.dc,
              "Call <B>now</B> or <I>later</I>: <FONT COLOR=\"#C00000\">red</FONT> <A HREF=x>link</A> "
              "and a line that wraps",
              &rect, 0);
    EXPECT_TRUE(goldentest::MatchesGolden(c.bitmap, "tests/ui/skin/golden", "html", 64, 60));
}

// A stand-in for xdg-open that writes its arguments, one per line, into a
// FIFO that the test reads.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/talmo-open-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_fifo = m_dir + "/args";
        ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
        const std::string script = m_dir + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << m_fifo << "\n";
        chmod(script.c_str(), 0700);
        m_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (m_dir + ":" + m_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        std::filesystem::remove_all(m_dir);
    }
    std::string ReadArguments() {
        std::ifstream in(m_fifo);  // blocks until the opener writes
        std::string all, line;
        while (std::getline(in, line)) all += line + "\n";
        return all;
    }
    std::string m_dir, m_fifo, m_path;
};

TEST_F(FakeOpener, OpensOnlyWebAndMailLinksAsOneArgument) {
    const char* allowed[] = {"http://example.com/a b;c&d", "HTTPS://x.org/?q=$(id)", "mailto:someone@example.com"};
    for (const char* url : allowed) {
        ASSERT_TRUE(CHtmlDraw::OpenLink(url)) << url;
        EXPECT_EQ(ReadArguments(), std::string(url) + "\n");
    }
    const char* refused[] = {"file:///etc/passwd",
                             "javascript:alert(1)",
                             "-http://x",
                             "\"http://x\"",
                             "http://a\nb",
                             "",
                             "http://",
                             "ftp://x",
                             "/usr/bin/xterm"};
    for (const char* url : refused) EXPECT_FALSE(CHtmlDraw::OpenLink(url)) << url;
}

TEST_F(FakeOpener, AClickOpensTheLinkUnderIt) {
    // Unquoted, quoted and single-quoted, the link opens as its address.
    for (const char* text :
         {"go <A HREF=https://example.org/>there</A>", "go <A HREF=\"https://example.org/\">there</A>",
          "go <a href='https://example.org/'>there</a>"}) {
        SCOPED_TRACE(text);
        Canvas c;
        CHtmlDraw html;
        CRect rect(0, 0, 300, 100);
        html.Draw(&c.dc, text, &rect, 0);
        const CRect there = html.GetParts()[1]->rect;
        EXPECT_FALSE(html.ClickLink(CPoint(1, 1), true));
        ASSERT_TRUE(html.ClickLink(CPoint(there.left + 1, there.top + 1), true));
        EXPECT_EQ(ReadArguments(), "https://example.org/\n");
    }
}

}  // namespace
