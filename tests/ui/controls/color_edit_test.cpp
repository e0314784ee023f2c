// The colour edit, the drop-down list and colour cursors, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/SkinnedTestSupport.h"
#include "ui/controls/ColorCursor.h"
#include "ui/controls/ColorEdit.h"
#include "ui/controls/ComboList.h"

namespace {

using namespace skinnedtest;
using ui::controls::CColorCursor;
using ui::controls::CColorEdit;
using ui::controls::CComboList;

COLORREF ColourAt(HBITMAP picture, int x, int y) {
    const uint32_t argb = platform::gdi::GetBitmapPixel(picture, x, y);
    return platform::gdi::RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// ------------------------------------------------------------- colour edit

TEST(ColorEditTest, AnEnabledEditShowsItsColoursAndADisabledOneTheLooksDisabledColours) {
    controltest::Sheet sheet(240, 84);
    CColorEdit enabled, disabled;
    ASSERT_TRUE(enabled.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 228, 36}, sheet.host.m_hWnd, 1, "alice.berg"));
    ASSERT_TRUE(disabled.Create(WS_CHILD | WS_VISIBLE, RECT{12, 48, 228, 72}, sheet.host.m_hWnd, 2, "alice.berg"));
    for (CColorEdit* edit : {&enabled, &disabled}) {
        edit->SetBackgroundColor(look::kWarning);
        edit->SetTextColor(look::kText);
    }
    controltest::Disable(disabled.m_hWnd);
    EXPECT_TRUE(Matches(sheet, "color_edit_enabled_and_disabled"));
    HBITMAP picture = sheet.Render();
    EXPECT_EQ(ColourAt(picture, 220, 24), look::kWarning);
    EXPECT_EQ(ColourAt(picture, 220, 60), look::kDisabledFace);
    DeleteObject(picture);
    // The colour query: an enabled edit's colours, nothing from a disabled one.
    platform::gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const platform::gdi::HBRUSH brush = enabled.CtlColor(&dc);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->colour, look::kWarning);
    EXPECT_EQ(dc.GetTextColor(), look::kText);
    EXPECT_EQ(dc.GetBkColor(), look::kWarning);
    EXPECT_EQ(disabled.CtlColor(&dc), nullptr);
}

TEST(ColorEditTest, AChangedBackgroundRepaintsTheEditAndItsPlace) {
    controltest::Sheet sheet(240, 48);
    CColorEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{12, 12, 228, 36}, sheet.host.m_hWnd, 1));
    DeleteObject(sheet.Render());
    edit.SetBackgroundColor(look::kPanel);
    HBITMAP picture = sheet.Render();
    EXPECT_EQ(ColourAt(picture, 200, 24), look::kPanel);
    DeleteObject(picture);
    EXPECT_EQ(edit.GetBackgroundColor(), look::kPanel);
}

// ------------------------------------------------------------ dropped list

class COwner : public controltest::CHost {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CComboList::kChosenMessage) ++chosen;
        return CHost::WindowProc(message, wParam, lParam);
    }
    int chosen = 0;
};

// A list of five countries dropped under an owner, rows of 22 px.
struct DroppedList {
    DroppedList() {
        EXPECT_TRUE(CreateWindowEx(&owner, 0, WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 40}, nullptr));
        EXPECT_TRUE(list.Create(WS_POPUP | WS_VISIBLE, RECT{0, 40, 200, 150}, owner.m_hWnd, 1));
        for (const char* country : {"Canada", "Germany", "Netherlands", "United Kingdom", "United States"})
            controltest::SendText(list.m_hWnd, LB_ADDSTRING, 0, country);
        list.m_owner = owner.m_hWnd;
        SetFocus(list.m_hWnd);
    }
    ~DroppedList() { owner.DestroyWindow(); }
    int Selected() { return static_cast<int>(SendMessage(list.m_hWnd, LB_GETCURSEL, 0, 0)); }
    void Key(int key) { SendMessage(list.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(key), 0); }

    COwner owner;
    CComboList list;
};

TEST(ComboListTest, MovingOverTheItemsSelectsEachInTurnAndLeavingKeepsTheLast) {
    DroppedList d;
    for (int item = 0; item < 5; ++item) {
        SendMessage(d.list.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(50, item * 22 + 10));
        EXPECT_EQ(d.Selected(), item);
        EXPECT_EQ(d.list.GetHotItem(), item);
        EXPECT_TRUE(d.list.IsMouseInside());
    }
    SendMessage(d.list.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(50, 200));
    EXPECT_FALSE(d.list.IsMouseInside());
    EXPECT_EQ(d.Selected(), 4);
    EXPECT_EQ(d.owner.chosen, 0);
}

TEST(ComboListTest, EnterChoosesOnceEscapeAndLosingTheFocusHideSilently) {
    struct Case {
        const char* what;
        std::function<void(DroppedList&)> act;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"Enter", [](DroppedList& d) { d.Key(VK_RETURN); }, 1},
        {"Escape", [](DroppedList& d) { d.Key(VK_ESCAPE); }, 0},
        {"focus lost", [](DroppedList& d) { SetFocus(d.owner.m_hWnd); }, 0},
        {"click", [](DroppedList& d) { controltest::Click(d.list.m_hWnd, 50, 2 * 22 + 10); }, 1},
    };
    for (const Case& c : cases) {
        DroppedList d;
        SendMessage(d.list.m_hWnd, WM_MOUSEMOVE, 0, MakeLParam(50, 22 + 10));
        c.act(d);
        EXPECT_EQ(d.owner.chosen, c.chosen) << c.what;
        EXPECT_FALSE(IsWindowVisible(d.list.m_hWnd)) << c.what;
    }
    // The click chose the item it was on.
    DroppedList d;
    controltest::Click(d.list.m_hWnd, 50, 3 * 22 + 10);
    EXPECT_EQ(d.Selected(), 3);
    // A list without an owner tells nobody.
    DroppedList lonely;
    lonely.list.m_owner = nullptr;
    lonely.Key(VK_RETURN);
    EXPECT_EQ(lonely.owner.chosen, 0);
    EXPECT_FALSE(IsWindowVisible(lonely.list.m_hWnd));
}

TEST(ComboListTest, EnterAndEscapeAreTheListsInADialog) {
    DroppedList d;
    MSG msg;
    msg.hwnd = d.list.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    EXPECT_TRUE(SendMessage(d.list.m_hWnd, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&msg)) &
                DLGC_WANTALLKEYS);
    EXPECT_TRUE(d.list.PreTranslateMessage(&msg));
    EXPECT_EQ(d.owner.chosen, 1);
}

// ------------------------------------------------------------ colour cursor

TEST(ColorCursorTest, TheTransparentColourBecomesTheMaskAndTheRestTheColourImage) {
    HBITMAP bitmap = platform::gdi::CreateBitmap(3, 2);
    const uint32_t magenta = 0xFFFF00FF;
    const uint32_t blue = 0xFF23527A;
    platform::gdi::SetBitmapPixel(bitmap, 0, 0, magenta);
    platform::gdi::SetBitmapPixel(bitmap, 1, 0, blue);
    platform::gdi::SetBitmapPixel(bitmap, 2, 0, magenta);
    platform::gdi::SetBitmapPixel(bitmap, 0, 1, blue);
    platform::gdi::SetBitmapPixel(bitmap, 1, 1, magenta);
    platform::gdi::SetBitmapPixel(bitmap, 2, 1, 0xFFFFFFFF);
    const auto cursor = CColorCursor::CreateCursorFromBitmap(bitmap, kMagenta, 1, 0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_FALSE(cursor->fIcon);
    EXPECT_EQ(cursor->xHotspot, 1);
    EXPECT_EQ(cursor->yHotspot, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const bool see = platform::gdi::GetBitmapPixel(bitmap, x, y) == magenta;
            EXPECT_EQ(platform::gdi::GetBitmapPixel(cursor->hbmMask, x, y) & 0xFFFFFF, see ? 0xFFFFFFu : 0u);
            EXPECT_EQ(platform::gdi::GetBitmapPixel(cursor->hbmColor, x, y),
                      see ? 0xFF000000u : platform::gdi::GetBitmapPixel(bitmap, x, y));
        }
    DeleteObject(bitmap);
}

TEST(ColorCursorTest, AllTransparentGivesAWhollyTransparentCursorAndNoBitmapNone) {
    HBITMAP bitmap = platform::gdi::CreateBitmap(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) platform::gdi::SetBitmapPixel(bitmap, x, y, 0xFFFF00FF);
    const auto cursor = CColorCursor::CreateCursorFromBitmap(bitmap, kMagenta, 0, 0);
    ASSERT_NE(cursor, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(platform::gdi::GetBitmapPixel(cursor->hbmMask, x, y) & 0xFFFFFF, 0xFFFFFFu);
            EXPECT_EQ(platform::gdi::GetBitmapPixel(cursor->hbmColor, x, y) & 0xFFFFFF, 0u);
        }
    DeleteObject(bitmap);
    EXPECT_EQ(CColorCursor::CreateCursorFromBitmap(nullptr, kMagenta, 0, 0), nullptr);
}

}  // namespace
