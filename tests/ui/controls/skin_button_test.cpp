/*
 * Checks CSkinButton2 from the geometry of its caption up to its drawn states and the clicks it
 * reports. PlaceCaption is tried alone on plain rectangles; the other tests use real button
 * windows on a sheet, mostly through ButtonSheet, which supplies pictures, a caption and control
 * ID 11. States are set through window messages or setters, then compared with stored pictures or
 * read back through getters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/SkinButton2.h"

namespace {

using namespace skinnedtest;
using ui::controls::CGdiImage;
using ui::controls::CSkinButton2;

TEST(SkinButtonTest, CaptionGoesToEachOfTheNinePlaces) {
    const RECT client{0, 0, 100, 40};
    const platform::gdi::SIZE size{30, 10};
    struct Case {
        int location;
        RECT expected;
    };
    // Location 1 centres on both axes: left (100 - 30) / 2 = 35, top (40 - 10) / 2 = 15. A margin
    // counts only towards an edge the caption is placed at: location 9 has left 100 - 5 - 30 = 65
    // and top 40 - 3 - 10 = 27, while location 3 is centred across and uses only the 3 px from the
    // top.
    const std::vector<Case> cases = {
        {1, {35, 15, 65, 25}}, {2, {5, 3, 35, 13}},  {3, {35, 3, 65, 13}},  {4, {65, 3, 95, 13}},  {5, {5, 15, 35, 25}},
        {6, {65, 15, 95, 25}}, {7, {5, 27, 35, 37}}, {8, {35, 27, 65, 37}}, {9, {65, 27, 95, 37}},
    };
    for (const Case& c : cases) {
        const RECT r = ui::controls::PlaceCaption(client, size, c.location, 5, 3);
        EXPECT_EQ(r.left, c.expected.left) << c.location;
        EXPECT_EQ(r.top, c.expected.top) << c.location;
        EXPECT_EQ(r.right, c.expected.right) << c.location;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.location;
    }
}

// sheet is declared before button and so outlives it. The destructor body runs before either
// member goes, so the button's window is destroyed while its host still exists.
struct ButtonSheet {
    explicit ButtonSheet(bool withPressed) : sheet(160, 60) {
        EXPECT_TRUE(button.Create(WS_CHILD | WS_VISIBLE, RECT{20, 14, 120, 46}, sheet.host.m_hWnd, 11, "Call"));
        HBITMAP normal = ButtonPicture(96, 32, look::kOnlineUnderText);
        HBITMAP pressed = ButtonPicture(96, 32, look::Darker(look::kOnlineUnderText, 10));
        CGdiImage normalImage(normal), pressedImage(pressed);
        button.SetImages(&normalImage, withPressed ? &pressedImage : nullptr, nullptr, kMagenta);
        // These handles are deleted as soon as SetImages returns, so the pictures the tests
        // compare are drawn after the bitmaps made here are gone.
        platform::gdi::DeleteObject(normal);
        platform::gdi::DeleteObject(pressed);
        button.SetTextLocation(1);
        button.SetTextColors(look::kSelectionText, std::nullopt, look::kWarning);
    }
    ~ButtonSheet() { button.DestroyWindow(); }
    // GetWindowRect answers in screen coordinates; mapping from nullptr to the host turns them
    // into the host's client coordinates, where a shift of the button shows as a plain difference.
    RECT Place() const {
        RECT r;
        GetWindowRect(button.m_hWnd, &r);
        MapWindowPoints(nullptr, sheet.host.m_hWnd, &r);
        return r;
    }
    controltest::Sheet sheet;
    CSkinButton2 button;
};

TEST(SkinButtonTest, StatesAsPictures) {
    {
        ButtonSheet s(true);
        EXPECT_EQ(s.Place().right - s.Place().left, 96);  // sized to its picture
        EXPECT_TRUE(Matches(s.sheet, "button_normal"));
        SendMessage(s.button.m_hWnd, BM_SETSTATE, 1, 0);
        EXPECT_TRUE(Matches(s.sheet, "button_pressed"));
        // The press is taken back first, so that the pressed look in the next picture comes from
        // the latch alone.
        SendMessage(s.button.m_hWnd, BM_SETSTATE, 0, 0);
        s.button.SetLatched(true);
        controltest::Hover(s.button.m_hWnd);
        EXPECT_TRUE(Matches(s.sheet, "button_latched"));  // pressed picture and colour, also under the mouse
        s.button.SetLatched(false);
        // (30, 20) on the sheet is the button's corner (20, 14) plus the (10, 6) in the message,
        // so the cursor and the message name the same point.
        SetInputCursorPos(POINT{30, 20});
        SendMessage(s.button.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(10, 6));
        EXPECT_TRUE(s.button.IsHovering());
        EXPECT_TRUE(Matches(s.sheet, "button_hover"));
        controltest::Disable(s.button.m_hWnd);
        EXPECT_TRUE(Matches(s.sheet, "button_disabled_grey_copy"));
    }
}

TEST(SkinButtonTest, WithoutAPressedPictureTheButtonShiftsAndTheCaptionStays) {
    for (bool fix : {false, true}) {
        ButtonSheet s(false);
        s.button.SetFixText(fix);
        const RECT before = s.Place();
        controltest::Sheet::Pump();
        SendMessage(s.button.m_hWnd, BM_SETSTATE, 1, 0);
        // The queue is emptied before the place is read, so that work the state change left in it
        // is done by then.
        controltest::Sheet::Pump();
        EXPECT_TRUE(s.button.IsShifted());
        EXPECT_EQ(s.Place().left, before.left + 1);
        EXPECT_EQ(s.Place().top, before.top + 1);
        EXPECT_TRUE(Matches(s.sheet, fix ? "button_shifted_fixtext" : "button_shifted"));
        SendMessage(s.button.m_hWnd, BM_SETSTATE, 0, 0);
        controltest::Sheet::Pump();
        EXPECT_FALSE(s.button.IsShifted());
        EXPECT_EQ(s.Place().left, before.left);
    }
}

TEST(SkinButtonTest, CaptionExtentCarriesTheMargin) {
    ButtonSheet s(true);
    s.button.SetTextLocation(6);
    s.button.SetTextMargins(4, 0);
    controltest::Sheet::Pump();
    platform::gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    platform::gdi::CFont font;
    ui::controls::MakeDefaultFont(font);
    dc.SelectObject(&font);
    // The width is measured apart from the button, with the default font. If "Call" were 25 px
    // wide, the text rectangle would have to be 29: the horizontal margin is added once.
    const int width = dc.GetTextExtent("Call").cx;
    EXPECT_EQ(s.button.GetTextRect().right - s.button.GetTextRect().left, width + 4);
}

TEST(SkinButtonTest, NinePlacesWithMargins) {
    controltest::Sheet sheet(3 * 104 + 8, 3 * 40 + 8);
    std::vector<std::unique_ptr<CSkinButton2>> buttons;
    HBITMAP picture = ButtonPicture(100, 36, look::kPrimary);
    CGdiImage image(picture);
    for (int i = 0; i < 9; ++i) {
        auto b = std::make_unique<CSkinButton2>();
        // Steps of 104 and 40 px leave 4 px between buttons of 100 x 36. For i = 5, x = 4 + 2 *
        // 104 = 212 and y = 4 + 1 * 40 = 44, with caption location 6.
        const int x = 4 + (i % 3) * 104, y = 4 + (i / 3) * 40;
        ASSERT_TRUE(b->Create(WS_CHILD | WS_VISIBLE, RECT{x, y, x + 100, y + 36}, sheet.host.m_hWnd, 20 + i,
                              "Text " + std::to_string(i + 1)));
        b->SetImages(&image, nullptr, nullptr, kMagenta);
        b->SetTextLocation(i + 1);
        b->SetTextMargins(8, 4);
        b->SetTextColors(look::kSelectionText);
        buttons.push_back(std::move(b));
    }
    platform::gdi::DeleteObject(picture);
    EXPECT_TRUE(Matches(sheet, "button_nine_places"));
    for (auto& b : buttons) b->DestroyWindow();
}

TEST(SkinButtonTest, TwoQuickClicksAreTwoClicks) {
    ButtonSheet s(true);
    SetClassLong(s.button.m_hWnd, GCL_STYLE, CS_DBLCLKS);
    const POINT at{30, 20};
    // With CS_DBLCLKS the second of two quick presses arrives as WM_LBUTTONDBLCLK in place of
    // WM_LBUTTONDOWN. A button that ignored it would report one click here.
    for (UINT down : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
        SendMessage(s.button.m_hWnd, down, MK_LBUTTON, MakeLParam(at.x, at.y));
        SendMessage(s.button.m_hWnd, WM_LBUTTONUP, 0, MakeLParam(at.x, at.y));
    }
    const std::vector<controltest::Note> expected = {controltest::Command(11, BN_CLICKED),
                                                     controltest::Command(11, BN_CLICKED)};
    EXPECT_EQ(s.sheet.host.notes, expected);
}

}  // namespace
