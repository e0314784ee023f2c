// Drawing one entry of a country list: where the flag, name and calling
// code go, and which entries are not drawn at all.
#include <gtest/gtest.h>

#include "tests/platform/win/ControlTestSupport.h"
#include "ui/countries/CountryCtrl.h"

namespace {

using namespace platform::win;
using namespace ui::countries;
namespace gdi = platform::gdi;

constexpr gdi::COLORREF kMagenta = gdi::RGB(255, 0, 255);

class CountryItemDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_list = m_sheet.Add("ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, RECT{0, 0, 220, 100}, 3);
        m_picture = gdi::CreateBitmap(220, 40);
        m_dc.AttachToBitmap(m_picture);
    }
    void TearDown() override {
        m_ctrl.FreeItems(m_list, false);
        m_dc.DeleteDC();
        gdi::DeleteObject(m_picture);
    }
    void Fill(bool flagAtRight, bool showCode) {
        ASSERT_TRUE(m_ctrl.FillCountryList(nullptr, m_list, 16, 11, flagAtRight, showCode, nullptr));
    }
    const CCountryItem* Item(int32_t country) {
        for (int i = 0; i < static_cast<int>(SendMessage(m_list, LB_GETCOUNT, 0, 0)); ++i)
            if (const CCountryItem* item = CountryItemAt(m_list, false, i); item && item->country == country)
                return item;
        return nullptr;
    }
    // Draws `item` as entry `id` into a magenta picture, in a row `height` high.
    void Draw(const CCountryItem* item, UINT id, int height, UINT state = 0) {
        m_dc.FillSolidRect(RECT{0, 0, 220, 40}, kMagenta);
        m_dc.SetBkColor(gdi::RGB(255, 255, 255));
        DRAWITEMSTRUCT draw;
        draw.CtlType = ODT_LISTBOX;
        draw.itemID = id;
        draw.itemAction = ODA_DRAWENTIRE;
        draw.itemState = state;
        draw.hwndItem = m_list;
        draw.hDC = &m_dc;
        draw.rcItem = RECT{0, 0, 220, height};
        draw.itemData = reinterpret_cast<ULONG_PTR>(item);
        m_ctrl.DrawCountryItem(m_list, item, &draw);
    }
    int CountColour(gdi::COLORREF colour, int left, int right) const {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = left; x < right; ++x) n += m_dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    }
    bool Untouched() const { return CountColour(kMagenta, 0, 220) == 220 * 40; }

    controltest::Sheet m_sheet{240, 120};
    HWND m_list = nullptr;
    CCountryCtrl m_ctrl;
    gdi::HBITMAP m_picture = nullptr;
    gdi::CDC m_dc;
};

TEST_F(CountryItemDrawTest, AFlagAtTheRightHasTheCodeEndFiveFromIt) {
    Fill(true, true);
    Draw(Item(528), 0, 20);
    EXPECT_EQ(m_dc.GetPixel(0, 10), gdi::RGB(255, 255, 255));  // the row is filled
    // The flag: the 16 columns that end 3 pixels inside the right edge.
    EXPECT_EQ(CountColour(kCallingCodeColour, 220 - 3 - 16 - 5, 220), 0);
    EXPECT_GT(CountColour(kCallingCodeColour, 120, 220 - 3 - 16 - 5), 0);  // "+31" in light grey
    EXPECT_NE(m_dc.GetPixel(220 - 3 - 8, 5), gdi::RGB(255, 255, 255));     // red over white over blue
}

TEST_F(CountryItemDrawTest, WithoutTheCodeTheNameTakesTheWholeWidth) {
    Fill(false, false);
    Draw(Item(840), 0, 20);
    EXPECT_EQ(CountColour(kCallingCodeColour, 0, 220), 0);
    EXPECT_NE(m_dc.GetPixel(3 + 8, 10), gdi::RGB(255, 255, 255));  // the flag at the left
}

TEST_F(CountryItemDrawTest, EntriesOutsideTheVisibleRangeAreNotDrawnAtAll) {
    Fill(false, true);
    const CCountryItem* item = Item(276);
    Draw(item, static_cast<UINT>(-1), 20);  // the closed combo's field without selection
    EXPECT_TRUE(Untouched());
    // 100 pixels of 20-pixel rows: 0 + 100 / 19 + 1 = 6 is the last drawn.
    Draw(item, 6, 20);
    EXPECT_FALSE(Untouched());
    Draw(item, 7, 20);
    EXPECT_TRUE(Untouched());
}

TEST_F(CountryItemDrawTest, RowsOneOrNoPixelHighAreDrawnInsteadOfDividingByZero) {
    Fill(false, true);
    Draw(Item(276), 0, 1);
    EXPECT_EQ(m_dc.GetPixel(100, 0), gdi::RGB(255, 255, 255));
    Draw(Item(276), 0, 1, ODS_SELECTED);
    EXPECT_NE(m_dc.GetPixel(100, 0), gdi::RGB(255, 255, 255));
}

}  // namespace
