// The rich static, the message viewer, the label controls and the
// themed owner-drawn controls, headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ui/controls/LinkOpenerStub.h"
#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/HyperlinkButton.h"
#include "ui/controls/LabelControls.h"
#include "ui/controls/MessageViewer.h"
#include "ui/controls/StaticAdvanced.h"
#include "ui/controls/ThemedControls.h"
#include "ui/skin/HtmlDraw.h"

namespace {

using namespace skinnedtest;
using namespace ui::controls;
namespace gdi = platform::gdi;

using controltest::NoPaintPending;

// ------------------------------------------------------------- rich static

TEST(RichStatic, CentredRaisedAndRotated) {
    // The four labels share one sheet and are compared with a stored picture in a single render,
    // so a change in how one of them draws fails the whole picture.
    controltest::Sheet sheet(332, 112);
    CStaticAdvanced centred, raised, rotated, gradient;
    ASSERT_TRUE(centred.Create(WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, RECT{12, 12, 152, 44},
                               sheet.host.m_hWnd, 1, "Centred on one line"));
    ASSERT_TRUE(raised.Create(WS_CHILD | WS_VISIBLE, RECT{12, 56, 152, 100}, sheet.host.m_hWnd, 2,
                              "Raised text over a panel, wrapped at words"));
    // The setters return the control, so they can be chained on the window just made. The raised
    // look needs two colours, one for the text and one for its raised copy, and both are set
    // before the picture is taken.
    raised.SetBackground(look::kPanel).SetRaisedText(true, 1).SetRaisedTextColor(look::kField).SetBold(true);
    ASSERT_TRUE(rotated.Create(WS_CHILD | WS_VISIBLE, RECT{164, 12, 228, 100}, sheet.host.m_hWnd, 3, "Rotated"));
    rotated.SetTextAngle(90, true).SetBackground(look::kField);
    ASSERT_TRUE(gradient.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{240, 12, 320, 100}, sheet.host.m_hWnd, 4,
                                "On a gradient"));
    gradient.SetBackground(look::kSelection, look::kPanel, true).SetTextColor(look::kField);
    EXPECT_TRUE(Matches(sheet, "rich_static_centred_raised_rotated"));
    // The windows are ended here, while the sheet whose host is their parent still exists.
    for (CStaticAdvanced* c : {&centred, &raised, &rotated, &gradient}) c->DestroyWindow();
}

// Checks the integer arithmetic of the fill pixel by pixel. The step per band is kept in 1/256 of
// a colour level, and both the step and the product are cut down to whole numbers, so the last
// band stops a little short of the end colour.
TEST(RichStatic, TheGradientRunsInBandsFromTheStartToTheEndColour) {
    HBITMAP bitmap = gdi::CreateBitmap(600, 2);
    gdi::CDC dc;
    dc.AttachToBitmap(bitmap);
    CStaticAdvanced::GradientFill(dc, RECT{0, 0, 600, 2}, gdi::RGB(0, 0, 0), gdi::RGB(255, 100, 0), 300);
    // 300 bands of 2 pixels; band i has i * 256 * 255 / 300 / 256 of red.
    EXPECT_EQ(dc.GetPixel(0, 0), gdi::RGB(0, 0, 0));
    // Both pixels of band 0 carry the start colour, which shows that a band is two pixels wide
    // here and not one.
    EXPECT_EQ(dc.GetPixel(1, 0), gdi::RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(2, 0), gdi::RGB(0, 0, 0));  // 0.85 of a step
    // The last band is number 299. Red steps by 65280 / 300 = 217, and 299 * 217 / 256 gives 253.
    // Green steps by 25600 / 300 = 85, and 299 * 85 / 256 gives 99. The strip therefore ends at
    // (253, 99, 0) and not at (255, 100, 0).
    EXPECT_EQ(dc.GetPixel(598, 0), gdi::RGB(299 * (255 * 256 / 300) / 256, 299 * (100 * 256 / 300) / 256, 0));
    gdi::DeleteObject(bitmap);
    // Narrower than the band limit: one band per pixel; the last reaches the edge.
    HBITMAP narrow = gdi::CreateBitmap(7, 1);
    gdi::CDC small;
    small.AttachToBitmap(narrow);
    CStaticAdvanced::GradientFill(small, RECT{0, 0, 7, 1}, gdi::RGB(0, 0, 0), gdi::RGB(70, 0, 0), 300);
    // With 7 pixels the 300 bands asked for become 7, and the step is 70 * 256 / 7 = 2560, exactly
    // 10 levels. Pixel 6 is 60, since the end colour itself would belong to a band after the last.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(small.GetPixel(x, 0), gdi::RGB(x * 10, 0, 0)) << x;
    gdi::DeleteObject(narrow);
}

TEST(RichStatic, TransparencySwitchedOffTakesItsStyleAway) {
    controltest::Sheet sheet(100, 40);
    CStaticAdvanced label;
    ASSERT_TRUE(label.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 40}, sheet.host.m_hWnd, 1, "x"));
    // The mode is switched on first, so that the checks after switching it off see the style bit
    // removed and not merely absent from the start.
    label.SetTransparentMode(true);
    EXPECT_TRUE(label.GetExStyle() & CStaticAdvanced::WS_EX_TRANSPARENT);
    label.SetTransparentMode(false);
    EXPECT_FALSE(label.GetExStyle() & CStaticAdvanced::WS_EX_TRANSPARENT);
    // The control's own answer is asked as well as the window style, because the two have to agree
    // once the mode is off.
    EXPECT_FALSE(label.IsTransparent());
    label.DestroyWindow();
}

TEST(RichStatic, LinksOpenOnlyWebAndMailAddressesOrTellTheParent) {
    controltest::Sheet sheet(300, 40);
    // One row for each kind of address. An empty target leaves the label's own text as the
    // address; a target that is set takes the place of the text.
    struct Case {
        const char* text;
        const char* target;
        bool mail;
        const char* opened;  // null: nothing reaches the desktop
    };
    const Case cases[] = {
        {"https://www.example.net/rates", "", false, "https://www.example.net/rates\n"},  // the text itself
        {"Rates", "www.example.net/rates", false, "http://www.example.net/rates\n"},
        {"Rates", "file:///etc/passwd", false, nullptr},
        {"Call", "callto:alice", false, nullptr},
        {"ftp://files.example.net/x", "", false, nullptr},
        {"support@example.net", "", true, "mailto:support@example.net\n"},
    };
    for (const Case& c : cases) {
        // A stub for each row keeps an address opened by one row from counting for the next.
        LinkOpenerStub stub;
        CStaticAdvanced link;
        ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 40}, sheet.host.m_hWnd, 7, c.text));
        // A mail link gets no target: the address is taken from the text and given the mailto:
        // prefix. A web link gets its target even when that is empty, which is how the first row
        // falls back on its text.
        if (c.mail)
            link.SetMailLink(true);
        else
            link.SetWebLink(true).SetLinkTarget(c.target);
        controltest::Click(link.m_hWnd, 3, 3);
        // An opening is waited for, so a slow one does not fail the row. For a refused address
        // there is nothing to wait for, and the stub is asked at once.
        if (c.opened != nullptr)
            EXPECT_EQ(stub.WaitForOpened(), c.opened) << c.text;
        else
            EXPECT_FALSE(stub.Opened()) << c.target;
        link.DestroyWindow();
    }
    LinkOpenerStub stub;
    CStaticAdvanced notifying;
    ASSERT_TRUE(notifying.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 40}, sheet.host.m_hWnd, 8, "Rates"));
    // The second argument turns the click into a notice to the parent. The target is one that the
    // first rows show would open, so a silent desktop below is due to this switch and not to the
    // address.
    notifying.SetWebLink(true, true).SetLinkTarget("https://www.example.net/rates");
    // Whatever the host heard from the earlier labels and from making this one is dropped, so the
    // count below belongs to the click.
    sheet.host.notes.clear();
    controltest::Click(notifying.m_hWnd, 3, 3);
    // A click may bring the parent other messages too; the WM_NOTIFY ones are picked out and
    // compared as a whole list, so a second notice would fail as well as a missing one.
    std::vector<controltest::Note> notices;
    for (const controltest::Note& n : sheet.host.notes)
        if (n.message == WM_NOTIFY) notices.push_back(n);
    EXPECT_EQ(notices, std::vector<controltest::Note>{controltest::Notify(8, CStaticAdvanced::kLinkClickedCode)});
    EXPECT_FALSE(stub.Opened());
    notifying.DestroyWindow();
}

// ----------------------------------------------------------- message viewer

TEST(MessageViewer, ALongMessageIsShownWholeAndNeverWider) {
    // The popup takes its top left corner from the pointer, so the position is fixed before the
    // message is shown and read back below as 40, 30.
    SetInputCursorPos(POINT{40, 30});
    CMessageViewer viewer;
    std::string text;
    // Fourteen sentences wrap to more lines than the initial height holds, which makes the popup
    // grow in height while its width stays fixed.
    for (int i = 1; i <= 14; ++i)
        text += "Line " + std::to_string(i) + " of a long message that the history keeps, wrapped at words. ";
    viewer.ShowMessage("Message to +31 20 555 0100, 18 December 2026", text);
    // The pending messages are worked off before the window is measured and drawn.
    controltest::Sheet::Pump();
    RECT r;
    GetWindowRect(viewer.m_hWnd, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, CMessageViewer::kWidth);
    EXPECT_GT(r.bottom - r.top, CMessageViewer::kInitialHeight);
    // The height has to be exactly what the text needs: a greater one would leave an empty strip,
    // a smaller one would cut off the last lines.
    EXPECT_EQ(r.bottom - r.top, viewer.NeededHeight());
    HBITMAP picture = RenderWindow(viewer.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "message_viewer_long", 48, 150));
    gdi::DeleteObject(picture);
    // The same colour again repaints nothing.
    viewer.SetBkColor(viewer.GetBkColor());
    EXPECT_TRUE(NoPaintPending(viewer.m_hWnd));
    // The close box hides and ends the window; the next message makes it anew.
    const POINT close = viewer.GetCloseBox().CenterPoint();
    SendMessage(viewer.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(close.x, close.y));
    // The press alone ends the window, without waiting for the release, and the handle is cleared
    // so that the next message knows to create a window.
    EXPECT_EQ(viewer.m_hWnd, nullptr);
    viewer.ShowSmsW("Chat", u"\u041F\u0440\u0438\u0432\u0435\u0442");
    EXPECT_TRUE(IsWindowVisible(viewer.m_hWnd));
    // The UTF-16 text is held as UTF-8. Each of the six letters takes two bytes: U+041F becomes D0
    // 9F, so twelve bytes are expected.
    EXPECT_EQ(viewer.GetShownText(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    viewer.DestroyWindow();
}

// A text taller than the work area: the popup stops at the work area's
// height, stays on it, and the body scrolls under a scroll bar.
TEST(MessageViewer, ATextTallerThanTheScreenScrolls) {
    RECT work;
    ASSERT_TRUE(GetWorkArea(&work));
    // The pointer is 50 pixels above the lower edge. A popup hung from that point would run off
    // the work area, so it has to be moved up.
    SetInputCursorPos(POINT{40, work.bottom - 50});
    CMessageViewer viewer;
    std::string text;
    // Here the line breaks set the height, and 120 lines are more than the work area is expected
    // to hold.
    for (int i = 1; i <= 120; ++i) text += "Line " + std::to_string(i) + " of a very long text.\n";
    viewer.ShowMessage("A long SMS", text);
    controltest::Sheet::Pump();
    RECT r;
    GetWindowRect(viewer.m_hWnd, &r);
    EXPECT_EQ(r.bottom - r.top, CMessageViewer::MaxHeight());
    EXPECT_EQ(r.right - r.left, CMessageViewer::kWidth);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.bottom, work.bottom);
    // The scroll checks below mean nothing without a scroll bar, so the test stops here if there
    // is none.
    ASSERT_TRUE(viewer.IsScrolling());
    EXPECT_EQ(viewer.GetScrollPos(), 0);
    SendMessage(viewer.m_hWnd, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(viewer.GetScrollPos(), CMessageViewer::kLineStep);
    SendMessage(viewer.m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    // The end position depends on the height of the work area and on the font, so it is read from
    // the viewer and not written as a number.
    const int last = viewer.GetScrollPos();
    EXPECT_GT(last, CMessageViewer::kLineStep);
    SendMessage(viewer.m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(viewer.GetScrollPos(), last);  // never past the end
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(viewer.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "message_viewer_scrolled", 48, 150));
    gdi::DeleteObject(picture);
    // A short text after it keeps the size and scrolls no more.
    viewer.ShowMessage("Short", "Two words");
    // The window is used again without being closed, so the scroll bar and the position left by
    // the long text have to be reset by the new one. A position kept from before would show the
    // short text scrolled out of view.
    EXPECT_FALSE(viewer.IsScrolling());
    EXPECT_EQ(viewer.GetScrollPos(), 0);
    viewer.DestroyWindow();
}

// A message from the service as the service writes it: its bold words are
// drawn bold, its line breaks start lines, no tag shows as typed, and its
// link shows the hand and opens on a click (a click beside it drags).
TEST(MessageViewer, TheServicesMarkupIsDrawnNotShownAsTyped) {
    SetInputCursorPos(POINT{60, 40});
    CMessageViewer viewer;
    viewer.ShowMessage("Talmo Service",
                       "Welcome back!\r\nYour voicemail box is <b>ready</b>.<br>"
                       "<a href=\"https://talmo.example/voicemail\">Listen now</a>");
    controltest::Sheet::Pump();
    // The parts are sorted into bold words, first words of lines and link addresses. A part that
    // starts a line may have no text of its own, so the mark is carried on to the next part that
    // has some.
    std::vector<std::string> bold, lines, links;
    bool lineStarts = false;
    for (const auto& part : viewer.GetBodyRenderer().GetParts()) {
        EXPECT_EQ(part->text.find('<'), std::string::npos) << part->text;
        lineStarts = lineStarts || part->newLine;
        // The opening words follow no line break and are not collected. The break after them marks
        // the text about the voicemail box, and the <br> marks the link text, which gives the two
        // entries expected below.
        if (lineStarts && !part->text.empty()) {
            lines.push_back(part->text);
            lineStarts = false;
        }
        if (part->bold) bold.push_back(part->text);
        if (part->link) links.push_back(part->href);
    }
    EXPECT_EQ(bold, std::vector<std::string>{"ready"});
    EXPECT_EQ(lines, (std::vector<std::string>{"Your voicemail box is ", "Listen now"}));
    // The code below takes the last part to be the link, so the test stops here if the links are
    // not as expected.
    ASSERT_EQ(links, std::vector<std::string>{"https://talmo.example/voicemail"});
    HBITMAP picture = RenderWindow(viewer.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, kGolden, "message_viewer_markup", 48, 150));
    gdi::DeleteObject(picture);
    // This refers to a part owned by the viewer's renderer. The next message empties that list, so
    // the reference must not be used after it; the centre is copied out for that reason.
    const auto& link = *viewer.GetBodyRenderer().GetParts().back();
    RECT at;
    GetWindowRect(viewer.m_hWnd, &at);
    const POINT centre = gdi::CRect(link.rect).CenterPoint();
    // The link's rectangle counts from the popup's corner, while the pointer is set in screen
    // coordinates, so the window's position is added.
    SetInputCursorPos(POINT{at.left + centre.x, at.top + centre.y});
    // An answer of 1 says that the viewer has set the cursor itself, as it does over a link; 0
    // leaves it to the default.
    EXPECT_EQ(SendMessage(viewer.m_hWnd, WM_SETCURSOR, 0, 0), 1);
    LinkOpenerStub opener;
    SendMessage(viewer.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(centre.x, centre.y));
    EXPECT_EQ(opener.WaitForOpened(), "https://talmo.example/voicemail\n");
    // The press on the link must not also begin a drag: a popup that kept the mouse would follow
    // the pointer after the page was opened.
    EXPECT_NE(GetCapture(), viewer.m_hWnd);
    // An SMS is the sender's text as typed: its tags are shown, not drawn,
    // and the link of the message before it is gone with it.
    viewer.ShowSms("+4912345", "I typed <b>this</b> <a href=\"https://talmo.example/x\">here</a>");
    controltest::Sheet::Pump();
    EXPECT_FALSE(viewer.ShowsMarkup());
    EXPECT_TRUE(viewer.GetBodyRenderer().GetParts().empty());
    // The pointer has not moved since the link was under it, so an answer of 0 shows that no old
    // link area is left behind.
    EXPECT_EQ(SendMessage(viewer.m_hWnd, WM_SETCURSOR, 0, 0), 0);
    viewer.DestroyWindow();
}

TEST(MessageViewer, APressOutsideTheCloseBoxDragsThePopup) {
    SetInputCursorPos(POINT{100, 100});
    CMessageViewer viewer;
    viewer.ShowMessage("Title", "Text");
    controltest::Sheet::Pump();
    // The point 50, 60 lies on neither the close box nor a link, so the press takes the mouse for
    // a drag.
    SendMessage(viewer.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(50, 60));
    EXPECT_EQ(GetCapture(), viewer.m_hWnd);
    SendMessage(viewer.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(80, 50));
    // The release carries the same point as the move. The popup goes from 100, 100 by 30 and -10
    // to 130, 90; if the release applied that shift again, it would end at 160, 80.
    SendMessage(viewer.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(80, 50));
    RECT r;
    GetWindowRect(viewer.m_hWnd, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(GetCapture(), nullptr);
    viewer.DestroyWindow();
}

// ------------------------------------------------------------ label controls

TEST(LabelControls, ALinkLabelAColouredLabelAndAGradientTitle) {
    controltest::Sheet sheet(300, 120);
    // The second title has no text and another height, so the picture also covers a bare gradient.
    CGradientTitle title, empty;
    ASSERT_TRUE(title.Create(WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, RECT{0, 0, 300, 32}, sheet.host.m_hWnd, 1,
                             "Sound devices"));
    ASSERT_TRUE(empty.Create(WS_CHILD | WS_VISIBLE, RECT{0, 100, 300, 120}, sheet.host.m_hWnd, 2, ""));
    CMyHyperLink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{12, 44, 200, 62}, sheet.host.m_hWnd, 3, "Edit your profile"));
    CMyStatic label;
    ASSERT_TRUE(label.Create(WS_CHILD | WS_VISIBLE, RECT{12, 70, 288, 88}, sheet.host.m_hWnd, 4, "Balance too low"));
    // The setter tells whether the colour changed. The first call does change it, and the same
    // call after the picture does not.
    EXPECT_TRUE(label.SetTextColor(look::kError));
    label.SetBold(true);
    EXPECT_TRUE(Matches(sheet, "labels_link_coloured_gradient_title"));
    EXPECT_FALSE(label.SetTextColor(look::kError));
    // This holds only if the painting asked for by the new colour and the bold font was done while
    // the picture was made. What is left to see is whether the repeated colour asked for more.
    EXPECT_TRUE(NoPaintPending(label.m_hWnd));
    for (CStatic* c : std::vector<CStatic*>{&title, &empty, &link, &label}) c->DestroyWindow();
}

// A window made hidden with its labels in it paints after them once it
// shows: the labels must show the window's background, not what its
// picture held before it was painted.
TEST(LabelControls, LabelsInAWindowShownLaterShowItsBackgroundFromTheFirstShowing) {
    // A parent with a background of its own that is painted in WM_PAINT and nowhere else, so until
    // that first message its picture does not hold the colour the labels need.
    class CPanel : public CWindow {
    public:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message != WM_PAINT) return CWindow::WindowProc(message, wParam, lParam);
            PAINTSTRUCT ps;
            gdi::CDC* dc = BeginPaint(m_hWnd, &ps);
            RECT r;
            GetClientRect(m_hWnd, &r);
            dc->FillSolidRect(r, gdi::RGB(30, 120, 200));
            EndPaint(m_hWnd, &ps);
            return 0;
        }
    } panel;
    // WS_VISIBLE is left out on purpose: the labels are made while the panel is hidden and has not
    // painted yet.
    ASSERT_TRUE(CreateWindowEx(&panel, 0, WS_POPUP, RECT{0, 0, 200, 60}, nullptr));
    CMyStatic label;
    // The texts are empty, so every pixel inside the labels has to be background and can be
    // compared with one colour.
    ASSERT_TRUE(label.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 190, 30}, panel.m_hWnd, 1, ""));
    CMyHyperLink link;
    ASSERT_TRUE(link.Create(WS_CHILD | WS_VISIBLE, RECT{10, 34, 190, 54}, panel.m_hWnd, 2, ""));
    ShowWindow(panel.m_hWnd, SW_SHOW);
    controltest::Sheet::Pump();
    HBITMAP picture = RenderWindow(panel.m_hWnd);
    // Two points near opposite corners of each label: the first pair lies in 10..190 by 10..30,
    // the second in 10..190 by 34..54. The mask drops the top byte, and 30, 120, 200 is 1E, 78, C8
    // in hexadecimal.
    for (const POINT p : {POINT{12, 12}, POINT{100, 28}, POINT{12, 36}, POINT{188, 52}})
        EXPECT_EQ(gdi::GetBitmapPixel(picture, p.x, p.y) & 0xFFFFFF, 0x1E78C8u) << p.x << "," << p.y;
    gdi::DeleteObject(picture);
    link.DestroyWindow();
    label.DestroyWindow();
    panel.DestroyWindow();
}

// ------------------------------------------------------------ themed controls

TEST(ThemedControls, CheckRadioSliderProgressAndField) {
    controltest::Sheet sheet(320, 170);
    CMyCheckBox check, checked;
    CMyRadioButton radio;
    CMySliderCtrl slider;
    CMyProgressCtrl below, above, disabled;
    CMyEditCtrl field;
    ASSERT_TRUE(check.Create(RECT{12, 12, 200, 30}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE));
    SetWindowText(check.m_hWnd, "Start with the computer");
    ASSERT_TRUE(checked.Create(RECT{12, 34, 200, 52}, sheet.host.m_hWnd, 2, WS_CHILD | WS_VISIBLE));
    SetWindowText(checked.m_hWnd, "Sign in automatically");
    checked.SetCheck(true);
    ASSERT_TRUE(radio.Create(RECT{212, 12, 308, 30}, sheet.host.m_hWnd, 3, WS_CHILD | WS_VISIBLE));
    SetWindowText(radio.m_hWnd, "Headset");
    radio.SetCheck(true);
    ASSERT_TRUE(slider.Create(RECT{12, 60, 308, 84}, sheet.host.m_hWnd, 4, WS_CHILD | WS_VISIBLE));
    // The thumb is placed through the mouse, and the release ends the drag so that the slider is
    // drawn at rest.
    SendMessage(slider.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(90, 12));
    SendMessage(slider.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(90, 12));
    ASSERT_TRUE(below.Create(WS_CHILD | WS_VISIBLE, RECT{12, 92, 308, 104}, sheet.host.m_hWnd, 5));
    // The third number is a level inside the range. This bar stands at 40, under its level of 70;
    // the next stands at 100, over its level of 50, so the picture shows both sides.
    below.SetRange(0, 100, 70);
    below.SetPos(40);
    ASSERT_TRUE(above.Create(WS_CHILD | WS_VISIBLE, RECT{12, 110, 308, 122}, sheet.host.m_hWnd, 6));
    above.SetRange(0, 100, 50);
    above.SetPos(100);
    ASSERT_TRUE(disabled.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED, RECT{12, 128, 150, 140}, sheet.host.m_hWnd, 7));
    // No range is set here, so the position is drawn against the range the control starts with.
    disabled.SetPos(60);
    ASSERT_TRUE(field.Create(RECT{160, 126, 308, 150}, sheet.host.m_hWnd, 8, WS_CHILD | WS_VISIBLE));
    field.SetText("Speakers (built-in)");
    EXPECT_TRUE(Matches(sheet, "themed_check_radio_slider_progress"));
    // Setting the text it already has reports no change and asks for no repaint.
    EXPECT_FALSE(field.SetText("Speakers (built-in)"));
    EXPECT_TRUE(NoPaintPending(field.m_hWnd));
    for (CWindow* c : std::vector<CWindow*>{&check, &checked, &radio, &slider, &below, &above, &disabled, &field})
        c->DestroyWindow();
}

TEST(ThemedControls, TheRampRunsFromGreenThroughYellowAndEndsRed) {
    EXPECT_EQ(CMyProgressCtrl::RampColour(0, 100), gdi::RGB(0, 210, 0));
    // Red climbs to 255 over the first half while green stays at 210. At 49 it is 49 * 255 / 50 =
    // 249.9, and the same MulDiv is used here so that the rounding agrees.
    EXPECT_EQ(CMyProgressCtrl::RampColour(49, 100), gdi::RGB(gdi::MulDiv(49, 255, 50), 210, 0));
    EXPECT_EQ(CMyProgressCtrl::RampColour(50, 100), gdi::RGB(255, 210, 0));
    EXPECT_EQ(CMyProgressCtrl::RampColour(99, 100), gdi::RGB(255, 0, 0));  // 210 - 250, not below 0
}

TEST(ThemedControls, ACheckBoxPressedLeftAndReleasedOutsideDoesNotToggle) {
    controltest::Sheet sheet(200, 60);
    CMyCheckBox check;
    ASSERT_TRUE(check.Create(RECT{12, 12, 160, 30}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE));
    // The pointer is declared to be over the check box, since no real pointer moves in this test.
    // Without it the control would have no ground for its hover state.
    SetInputPointerWindow(check.m_hWnd);
    SendMessage(check.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    EXPECT_TRUE(check.IsHover());
    SendMessage(check.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    SendMessage(check.m_hWnd, WM_MOUSELEAVE, 0, 0);
    // The mouse stays captured although the pointer has left; otherwise the release outside would
    // go to another window and the box would stay pressed.
    EXPECT_EQ(GetCapture(), check.m_hWnd);
    // The box is 148 pixels wide, so x = 300 is well outside when the button comes up.
    SendMessage(check.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(300, 5));
    SendMessage(check.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(300, 5));
    EXPECT_FALSE(check.GetCheck());
    EXPECT_TRUE(sheet.host.notes.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // A click on it toggles and tells the parent.
    SendMessage(check.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    controltest::Click(check.m_hWnd, 5, 5);
    EXPECT_TRUE(check.GetCheck());
    // The size is checked with a stop, because the next line reads the first note.
    ASSERT_EQ(sheet.host.notes.size(), 1u);
    EXPECT_EQ(sheet.host.notes[0], controltest::Command(1, BN_CLICKED));
    // The pointer window is kept outside the control, so it is cleared before the window it names
    // is destroyed.
    ClearInputPointerWindow(check.m_hWnd);
    check.DestroyWindow();
}

TEST(ThemedControls, AClickOnACheckedRadioChangesNothing) {
    controltest::Sheet sheet(200, 60);
    CMyRadioButton radio;
    ASSERT_TRUE(radio.Create(RECT{12, 12, 160, 30}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE));
    SetInputPointerWindow(radio.m_hWnd);
    SendMessage(radio.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    controltest::Click(radio.m_hWnd, 5, 5);
    EXPECT_TRUE(radio.GetCheck());
    controltest::Click(radio.m_hWnd, 5, 5);
    EXPECT_TRUE(radio.GetCheck());
    // Two clicks, one note: the first checks the radio and tells the parent, the second finds it
    // checked and says nothing.
    EXPECT_EQ(sheet.host.notes.size(), 1u);
    ClearInputPointerWindow(radio.m_hWnd);
    radio.DestroyWindow();
}

// A click takes the keyboard, as on any button: after a click on the second
// radio of a group, Space works that one, never the first (which had the
// focus before); the ring is drawn on the clicked one only.
TEST(ThemedControls, AClickTakesTheFocusSoSpaceWorksTheControlClicked) {
    controltest::Sheet sheet(200, 110);
    CMyRadioButton newUser, existingUser;
    CMyCheckBox remember, disabled;
    ASSERT_TRUE(newUser.Create(RECT{12, 12, 160, 30}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    // The second radio has no WS_TABSTOP, as is usual within a group, and must still take the
    // focus from a click.
    ASSERT_TRUE(existingUser.Create(RECT{12, 34, 160, 52}, sheet.host.m_hWnd, 2, WS_CHILD | WS_VISIBLE));
    ASSERT_TRUE(remember.Create(RECT{12, 56, 160, 74}, sheet.host.m_hWnd, 3, WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    ASSERT_TRUE(disabled.Create(RECT{12, 78, 160, 96}, sheet.host.m_hWnd, 4, WS_CHILD | WS_VISIBLE | WS_DISABLED));
    newUser.SetCheck(true);
    SetFocus(newUser.m_hWnd);
    // The move comes before the click so that the control counts as hovered, as it would under a
    // real pointer.
    const auto click = [](CMyButtonBase& control) {
        SetInputPointerWindow(control.m_hWnd);
        SendMessage(control.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
        controltest::Click(control.m_hWnd, 5, 5);
        ClearInputPointerWindow(control.m_hWnd);
    };
    // The key goes to whichever window has the focus, not to a named control. If a click left the
    // focus behind, Space would work the wrong one and the checks below would show it.
    const auto space = [] {
        const HWND focus = GetFocus();
        SendMessage(focus, WM_KEYDOWN, VK_SPACE, 0);
        SendMessage(focus, WM_KEYUP, VK_SPACE, 0);
    };
    // The ring's blue in the left columns of the control's middle row (the
    // mark's own fill is a darker blue).
    const auto ringOn = [&](CMyButtonBase& control) {
        // The screen rectangle is used as a place in the picture, which relies on the sheet's host
        // lying at the screen's origin.
        gdi::HBITMAP picture = sheet.Render();
        RECT place;
        GetWindowRect(control.m_hWnd, &place);
        const int middle = (place.top + place.bottom) / 2;
        bool found = false;
        for (int x = place.left; x < place.left + 4; ++x) {
            const uint32_t argb = gdi::GetBitmapPixel(picture, x, middle);
            const int red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
            // Each channel may differ by up to 23 to allow for smoothed edges: red, for example,
            // passes from 51 to 97 around 0x4A, which is 74.
            found = found || (std::abs(red - 0x4A) < 24 && std::abs(green - 0x90) < 24 && std::abs(blue - 0xC8) < 24);
        }
        gdi::DeleteObject(picture);
        return found;
    };

    click(existingUser);
    EXPECT_TRUE(existingUser.GetCheck());
    EXPECT_EQ(GetFocus(), existingUser.m_hWnd);
    EXPECT_TRUE(ringOn(existingUser));
    EXPECT_FALSE(ringOn(newUser));
    sheet.host.notes.clear();
    space();  // on the checked radio: nothing changes, nothing is told
    EXPECT_TRUE(existingUser.GetCheck());
    EXPECT_TRUE(newUser.GetCheck()) << "the group's other radio is the page's to clear";
    EXPECT_TRUE(sheet.host.notes.empty());

    // A check box clicked and then Space: ticked by the click, cleared by Space.
    click(remember);
    EXPECT_EQ(GetFocus(), remember.m_hWnd);
    EXPECT_TRUE(remember.GetCheck());
    space();
    EXPECT_FALSE(remember.GetCheck());
    // One command comes from the click and one from Space; the parent is told of clearing just as
    // of ticking.
    EXPECT_EQ(sheet.host.notes, (std::vector<controltest::Note>{controltest::Command(3, BN_CLICKED),
                                                                controltest::Command(3, BN_CLICKED)}));

    // A disabled one takes neither the focus nor the click.
    click(disabled);
    // The focus stays where the last successful click put it.
    EXPECT_EQ(GetFocus(), remember.m_hWnd);
    EXPECT_FALSE(disabled.GetCheck());
    for (CWindow* c : std::vector<CWindow*>{&newUser, &existingUser, &remember, &disabled}) c->DestroyWindow();
}

TEST(ThemedControls, ThemeStatesTable) {
    struct Case {
        bool checked, pressed, hover;
        int state;
    };
    // The numbers follow one sum: 1, plus 1 if pressed, plus 1 if hovered, plus 4 if checked.
    // Checked and pressed with the pointer away gives 1 + 1 + 4 = 6, the same as checked and
    // hovered.
    const Case cases[] = {{false, true, false, 2},  {false, true, true, 3}, {false, false, true, 2},
                          {false, false, false, 1}, {true, true, false, 6}, {true, true, true, 7},
                          {true, false, true, 6},   {true, false, false, 5}};
    controltest::Sheet sheet(200, 60);
    for (const Case& c : cases) {
        // A new box for each row, since a row may end with the button still down.
        CMyCheckBox check;
        ASSERT_TRUE(check.Create(RECT{12, 12, 160, 30}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE));
        check.SetCheck(c.checked);
        SetInputPointerWindow(check.m_hWnd);
        // The move comes before the press, as hover is set by the move. Rows without hover skip it
        // and press directly.
        if (c.hover) SendMessage(check.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(5, 5));
        if (c.pressed) SendMessage(check.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
        EXPECT_EQ(check.ThemeState(), c.state) << c.checked << c.pressed << c.hover;
        ClearInputPointerWindow(check.m_hWnd);
        check.DestroyWindow();
    }
}

TEST(ThemedControls, ASliderPressNearTheLeftEdgeDragsWithoutMovingTheThumb) {
    controltest::Sheet sheet(320, 40);
    CMySliderCtrl slider;
    ASSERT_TRUE(slider.Create(RECT{0, 0, 300, 24}, sheet.host.m_hWnd, 1, WS_CHILD | WS_VISIBLE));
    SendMessage(slider.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 12));
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(slider.GetThumbX(), 5);
    // The thumb follows the pointer to the same x while the button is held.
    SendMessage(slider.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(60, 12));
    EXPECT_EQ(slider.GetThumbX(), 60);
    SendMessage(slider.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(60, 12));
    EXPECT_FALSE(slider.IsDragging());
    // The thumb rests at 60. A press 20 pixels further on brings it to 80 at once, with no move in
    // between.
    SendMessage(slider.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(80, 12));
    EXPECT_EQ(slider.GetThumbX(), 80);
    slider.DestroyWindow();
}

}  // namespace
