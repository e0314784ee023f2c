// The country choosers and the number entry, headless.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "countries/PhoneNumbers.h"
#include "tests/platform/win/ControlTestSupport.h"
#include "tests/support/Home.h"
#include "ui/countries/CountryCombo.h"
#include "ui/countries/CountryCtrl.h"

namespace {

using namespace platform::win;
using namespace ui::countries;
namespace gdi = platform::gdi;

constexpr const char* kGolden = "tests/ui/countries/golden";

::testing::AssertionResult Matches(HWND hwnd, const std::string& name) {
    controltest::Sheet::Pump();
    gdi::HBITMAP picture = RenderWindow(hwnd);
    ::testing::AssertionResult result = goldentest::MatchesGolden(picture, kGolden, name, 48, 60);
    // The picture belongs to the caller. The result is kept in a local so that the bitmap is freed
    // after a mismatch too.
    gdi::DeleteObject(picture);
    return result;
}

// Combo and list boxes use different message numbers for the same question, so `combo` must fit
// the class of `hwnd`; the same goes for Lists().
int Count(HWND hwnd, bool combo) {
    return static_cast<int>(SendMessage(hwnd, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
}

// Searches from the top and stops at the first entry for `country`. `callingCode` is written only
// on a hit and keeps its old content when the result is false.
bool Lists(HWND hwnd, bool combo, int32_t country, std::string* callingCode = nullptr) {
    for (int i = 0; i < Count(hwnd, combo); ++i) {
        const CCountryItem* item = CountryItemAt(hwnd, combo, i);
        if (item != nullptr && item->country == country) {
            if (callingCode != nullptr) *callingCode = item->callingCode;
            return true;
        }
    }
    return false;
}

// CBS_HASSTRINGS makes the owner-drawn combo keep the texts itself. Without it, the pointer passed
// when adding an entry would be stored as the item's data instead of being read as text.
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

TEST(CountryComboBoxTest, FillsOnceWithTheCountriesThatHaveACallingCode) {
    controltest::Sheet sheet(260, 60);
    CCountryComboBox combo, plain;
    ASSERT_TRUE(combo.Create(kComboStyle, RECT{10, 10, 250, 300}, sheet.host.m_hWnd, 4));
    ASSERT_TRUE(plain.Create(kComboStyle, RECT{10, 40, 250, 300}, sheet.host.m_hWnd, 5));
    const std::string first = "<All countries>";
    ASSERT_TRUE(combo.FillCountries(16, 11, true, false, &first));
    ASSERT_TRUE(plain.FillCountries(16, 11, true, false, nullptr));
    // The text passed as `first` becomes an entry of its own above the countries, 1 + 247 = 248;
    // with nullptr there are only the 247 countries.
    EXPECT_EQ(Count(combo.m_hWnd, true), 248);
    EXPECT_EQ(Count(plain.m_hWnd, true), 247);
    const CCountryItem* head = CountryItemAt(combo.m_hWnd, true, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->country, 0);
    EXPECT_EQ(head->flag, nullptr);
    EXPECT_EQ(head->callingCode, "");
    EXPECT_EQ(head->name, first);

    std::string code;
    // Countries are ISO 3166-1 numeric codes. 530 is listed with 599, while 531, 534 and 535 have
    // no entry.
    EXPECT_TRUE(Lists(plain.m_hWnd, true, 530, &code));
    EXPECT_EQ(code, "599");
    for (int32_t absent : {736, 531, 534, 535}) EXPECT_FALSE(Lists(plain.m_hWnd, true, absent)) << absent;
    // Being valid and being listed are different things: 736 passes IsValidCountry and yet is
    // absent from the list, so the one cannot stand in for the other.
    EXPECT_TRUE(IsValidCountry(736));
    EXPECT_FALSE(IsValidCountry(1));

    // A second fill adds nothing.
    EXPECT_TRUE(plain.FillCountries(16, 11, true, false, nullptr));
    EXPECT_EQ(Count(plain.m_hWnd, true), 247);

    // Selecting by country; an unknown one keeps the selection.
    EXPECT_EQ(combo.GetSelectedCountry(), 0);
    const int index = combo.SelectCountry(528);
    // Index 0 is taken by the text-only entry, so a real country has to come out above it.
    EXPECT_GT(index, 0);
    EXPECT_EQ(combo.GetSelectedCountry(), 528);
    // 736 has no entry, so the search returns -1 and the selection stays on 528. Callers have to
    // look at the return value to learn that nothing was selected.
    EXPECT_EQ(combo.SelectCountry(736), -1);
    EXPECT_EQ(combo.GetSelectedCountry(), 528);
    combo.SelectCountry(0);
    EXPECT_EQ(combo.GetSelectedCountry(), 0);  // the first, text-only entry
    combo.DestroyWindow();
    plain.DestroyWindow();
}

TEST(CountryComboBoxTest, FramedAndDroppedComboShowsFlagsNamesAndCodes) {
    controltest::Sheet sheet(260, 44);
    CCountryComboBox combo;
    ASSERT_TRUE(combo.Create(kComboStyle, RECT{10, 10, 250, 200}, sheet.host.m_hWnd, 4));
    const std::string first;
    ASSERT_TRUE(combo.FillCountries(16, 11, true, false, &first));
    combo.SelectCountry(276);
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "country_combo_closed"));
    // Nothing selected: the field is empty, only the frame is drawn.
    SendMessage(combo.m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "country_combo_no_selection"));
    combo.SelectCountry(528);
    SendMessage(combo.m_hWnd, CB_SHOWDROPDOWN, 1, 0);
    // The dropped list is a window of its own and not part of the host's picture, so it is
    // rendered through its own handle.
    EXPECT_TRUE(Matches(combo.GetListHwnd(), "country_combo_dropped"));
    SendMessage(combo.m_hWnd, CB_SHOWDROPDOWN, 0, 0);
    combo.DestroyWindow();
}

TEST(CountryListBoxTest, ThePopupIsSortedByNameAndShowsCallingCodesInLightGrey) {
    controltest::Sheet sheet(240, 60);
    CCountryBtn button;
    ASSERT_TRUE(button.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 41, 26}, sheet.host.m_hWnd, 1002));
    CCountryListBox* list = button.GetListBox();
    ASSERT_NE(list, nullptr);
    // Nobody fills this list in the test: creating the button also creates its popup with all 247
    // countries.
    EXPECT_EQ(Count(list->m_hWnd, false), 247);
    EXPECT_EQ(GetListBoxText(list->m_hWnd, 0), "Afghanistan");
    EXPECT_EQ(list->SelectCountry(999), -1);
    // 0 stands for no selection here. The entry at index 0 is Afghanistan, country 4, so it cannot
    // be mistaken for a selected first row.
    EXPECT_EQ(list->GetSelectedCountry(), 0);
    const int us = list->SelectCountry(840);
    ASSERT_GE(us, 0);
    EXPECT_EQ(list->GetSelectedCountry(), 840);
    EXPECT_EQ(list->SelectCountry(999), -1);  // the selection stays
    EXPECT_EQ(list->GetSelectedCountry(), 840);
    // The United States scrolled into view, the row below it selected: "+1"
    // in light grey at the right.
    MoveWindow(list->m_hWnd, 0, 0, 231, 216, 1);
    SendMessage(list->m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(us + 1), 0);
    ShowWindow(list->m_hWnd, SW_SHOW);
    EXPECT_TRUE(Matches(list->m_hWnd, "country_popup"));
    gdi::HBITMAP picture = RenderWindow(list->m_hWnd);
    gdi::CDC dc;
    dc.AttachToBitmap(picture);
    // Counts exact matches of the calling code colour from column 150 on, where the codes stand.
    // The bound of 10 is loose on purpose: the golden picture checks the exact look, this only
    // that the colour is used at all.
    int grey = 0;
    for (int y = 0; y < 216; ++y)
        for (int x = 150; x < 231; ++x) grey += dc.GetPixel(x, y) == kCallingCodeColour ? 1 : 0;
    EXPECT_GT(grey, 10);
    // A bitmap must not be deleted while a device context still has it selected, so the context
    // goes first.
    dc.DeleteDC();
    gdi::DeleteObject(picture);
    ShowWindow(list->m_hWnd, SW_HIDE);
    button.DestroyWindow();
}

class NumberEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_entry.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 230, 34}, m_sheet.host.m_hWnd, 7));
    }
    void TearDown() override {
        m_entry.DestroyWindow();
        // The query is set through a free function and outlives the fixture. Resetting it keeps
        // one test's signed-on user from deciding the access prefix in the next.
        SetSignedOnCountryQuery({});
    }
    // Replaces the whole text at once, so what an earlier call typed does not remain in the edit.
    void Type(const std::string& text) { controltest::SendText(m_entry.GetEdit()->m_hWnd, WM_SETTEXT, 0, text); }
    // The country whose flag the button shows, which can differ from m_entry.GetCountry(), the
    // control's own. GetButton() is not const, hence the cast.
    int32_t Shown() const { return const_cast<CCountryCombo&>(m_entry).GetButton()->GetCountry(); }
    // Picks `country` in the flag button's popup as a click would.
    void Pick(int32_t country) {
        CCountryListBox* list = m_entry.GetCountryList();
        // SelectCountry only moves the selection; the WM_APP message after it is what makes the
        // button act on it. A failed assertion here leaves Pick but not the calling test.
        ASSERT_GE(list->SelectCountry(country), 0);
        SendMessage(m_entry.GetButton()->m_hWnd, WM_APP, 0, 0);
    }

    controltest::Sheet m_sheet{240, 44};
    CCountryCombo m_entry;
};

TEST_F(NumberEntryTest, TheFlagFollowsTheLeadingDigitsOfAnInternationalNumber) {
    m_entry.SetCountry(276);
    EXPECT_EQ(controltest::TextOf(m_entry.GetEdit()->m_hWnd), "+49");
    EXPECT_EQ(Shown(), 276);
    struct Case {
        const char* typed;
        int32_t shown;
    };
    // The cases run in this order on one control, so "+1" after "+1416555" also shows the flag
    // going back. Two kinds of miss are kept apart: "+1" falls back to the control's 276, whereas
    // "+355" gives -1.
    const Case cases[] = {
        {"+1", 276},                           // the digits 1 match nothing: the control's own country
        {"+1416", 124},                        // Toronto
        {"+1416555", 124}, {"+1", 276},        // and back
        {"  +3120", 528},                      // spaces before "+" do not matter
        {"0049 30", 276},                      // no one signed on: "00" is the access prefix
        {"0031 20", 528},  {"030 1234", 276},  // national: the control's country
        {"+93 20", -1},                        // a calling code of no country here: the unknown flag
        {"+355", -1},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        EXPECT_EQ(Shown(), c.shown) << c.typed;
    }
    EXPECT_EQ(m_entry.GetCountry(), 276);  // typing never changes the control's country
}

TEST_F(NumberEntryTest, TheSignedOnUsersAccessPrefixMarksAnInternationalNumber) {
    // The user's country decides the prefix, not the control's. The control is set to 840, but the
    // user in 276 dials "00", so "0049 30" is looked up as 4930 and shows 276. "030" lacks that
    // prefix and shows the control's 840.
    SetSignedOnCountryQuery([] { return int32_t{276}; });  // dials "00"
    m_entry.SetCountry(840);
    Type("0049 30");
    EXPECT_EQ(Shown(), 276);
    Type("030");
    EXPECT_EQ(Shown(), 840);

    SetSignedOnCountryQuery([] { return int32_t{840}; });  // dials "011"
    m_entry.SetCountry(528);
    Type("01149");  // international; only leading zeros go, so 1149 is looked up and matches nothing
    EXPECT_EQ(Shown(), 528);
    Type("0049 30");  // not this user's prefix
    // The same 528 as above for another reason: "01149" was international but matched nothing,
    // while "0049 30" does not start with this user's "011" and counts as national.
    EXPECT_EQ(Shown(), 528);
}

TEST_F(NumberEntryTest, PickingACountryWritesItsCodeAndGetNumberNormalisesForTheFlagShown) {
    m_entry.SetCountry(276);
    Pick(831);  // Guernsey shares +44
    EXPECT_EQ(controltest::TextOf(m_entry.GetEdit()->m_hWnd), "+44");
    EXPECT_EQ(m_entry.GetCountry(), 831);
    // The control keeps the country picked, 831, but the flag is worked out from the text "+44",
    // which resolves to 826.
    EXPECT_EQ(Shown(), 826);
    DWORD start = 0, end = 0;
    SendMessage(m_entry.GetEdit()->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // "+44" is three characters long. Start and end are both 3, so nothing is selected and the
    // next digit typed is appended instead of replacing the code.
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(GetFocus(), m_entry.GetEdit()->m_hWnd);

    controltest::SendText(m_entry.GetEdit()->m_hWnd, WM_SETTEXT, 0, "+44 20 7946 0000");
    std::string expected = "+44 20 7946 0000";
    // NormalizePhoneNumber rewrites its argument and leaves out the "+", which GetNumber puts in
    // front. The expected value uses 826, the flag shown, and not 831, the country picked.
    ASSERT_TRUE(NormalizePhoneNumber(expected, 826, true));
    EXPECT_EQ(m_entry.GetNumber(), "+" + expected);

    controltest::SendText(m_entry.GetEdit()->m_hWnd, WM_SETTEXT, 0, "not a number");
    // Text that cannot be normalised comes back as it was typed, without a "+" added.
    EXPECT_EQ(m_entry.GetNumber(), "not a number");

    Pick(4);  // +93 names no country: the unknown flag
    EXPECT_EQ(controltest::TextOf(m_entry.GetEdit()->m_hWnd), "+93");
    EXPECT_EQ(Shown(), -1);
}

TEST_F(NumberEntryTest, APopupWithoutSelectionTellsNobody) {
    m_entry.SetCountry(528);
    // Removes the list's selection, so the message that follows has no country to report. The
    // "+31" written by SetCountry must still be there afterwards.
    SendMessage(m_entry.GetCountryList()->m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(m_entry.GetButton()->m_hWnd, WM_APP, 0, 0);
    EXPECT_EQ(controltest::TextOf(m_entry.GetEdit()->m_hWnd), "+31");
    EXPECT_EQ(m_entry.GetCountry(), 528);
}

TEST(NumberEntryLookTest, EntriesShowTheirFlagsAndAReadOnlyButtonOnlyItsFlag) {
    controltest::Sheet sheet(240, 112);
    CCountryCombo german, american, unknown;
    ASSERT_TRUE(german.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 230, 34}, sheet.host.m_hWnd, 1));
    ASSERT_TRUE(american.Create(WS_CHILD | WS_VISIBLE, RECT{10, 44, 230, 68}, sheet.host.m_hWnd, 2));
    ASSERT_TRUE(unknown.Create(WS_CHILD | WS_VISIBLE, RECT{10, 78, 230, 102}, sheet.host.m_hWnd, 3));
    german.SetCountry(276);
    controltest::SendText(german.GetEdit()->m_hWnd, WM_SETTEXT, 0, "+49 30 1234567");
    american.SetCountry(840);
    american.GetButton()->SetReadOnly(true);
    controltest::SendText(unknown.GetEdit()->m_hWnd, WM_SETTEXT, 0, "0800 123");
    // 0 means that no country was ever set, unlike -1 for a calling code without a country. Both
    // show the unknown flag.
    EXPECT_EQ(unknown.GetButton()->GetCountry(), 0);  // never set: the unknown flag
    EXPECT_TRUE(Matches(sheet.host.m_hWnd, "number_entries"));

    // A read-only button opens nothing.
    controltest::Click(american.GetButton()->m_hWnd, 8, 8);
    EXPECT_FALSE(IsWindowVisible(american.GetCountryList()->m_hWnd));
    german.DestroyWindow();
    american.DestroyWindow();
    unknown.DestroyWindow();
}

}  // namespace

namespace {

class NumberHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.emplace("talmo-number-history").Made());
        // The history is stored in the settings, so the configuration directory is moved below the
        // temporary home before an entry exists that could read or write there.
        m_home->Set("XDG_CONFIG_HOME", m_home->Path().string() + "/config");
        ASSERT_TRUE(m_entry.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 230, 34}, m_sheet.host.m_hWnd, 7));
    }
    void TearDown() override {
        m_entry.DestroyWindow();
        // The temporary home goes last, after the entry that stores its numbers in it.
        m_home.reset();
    }

    std::optional<testsupport::ScopedTalmoHome> m_home;
    controltest::Sheet m_sheet{240, 44};
    CCountryHistoryCombo m_entry;
};

TEST_F(NumberHistoryTest, AChosenEarlierNumberFillsTheEditWithTheCaretAtItsEnd) {
    m_entry.LoadHistory("CallHistory\\alice", "Call_");
    m_entry.AddToHistory("+31 20 555 0100");
    m_entry.AddToHistory("+49 30 1234567");
    // A number dialled again moves to the front and is not listed twice: three calls leave two
    // entries, with the repeated one first.
    m_entry.AddToHistory("+31 20 555 0100");
    EXPECT_EQ(m_entry.GetHistory(), (std::vector<std::string>{"+31 20 555 0100", "+49 30 1234567"}));

    CCountryHistoryCombo again;
    ASSERT_TRUE(again.Create(WS_CHILD, RECT{0, 0, 200, 24}, m_sheet.host.m_hWnd, 8));
    // A second control reading the same key and prefix sees both numbers while the first is still
    // open, so AddToHistory stores at once and not when the control is destroyed.
    again.LoadHistory("CallHistory\\alice", "Call_");
    EXPECT_EQ(again.GetHistory(), m_entry.GetHistory());
    again.DestroyWindow();

    m_entry.SetCountry(276);
    HWND list = m_entry.GetHistoryButton()->GetList()->m_hWnd;
    // Index 1 is the older number, "+49 30 1234567"; the message after it reports the choice as
    // the popup would.
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SendMessage(m_entry.GetHistoryButton()->m_hWnd, WM_APP, 0, 0);
    EXPECT_EQ(controltest::TextOf(m_entry.GetNumberEdit()->m_hWnd), "+49 30 1234567");
    EXPECT_EQ(m_entry.GetButton()->GetCountry(), 276);
    DWORD start = 0, end = 0;
    SendMessage(m_entry.GetNumberEdit()->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                reinterpret_cast<LPARAM>(&end));
    // "+49 30 1234567" has 3 + 1 + 2 + 1 + 7 = 14 characters, so the caret stands behind the last
    // digit with nothing selected.
    EXPECT_EQ(start, 14u);
    EXPECT_EQ(end, 14u);
    EXPECT_EQ(GetFocus(), m_entry.GetNumberEdit()->m_hWnd);

    // Choosing 840 on the flag writes +1; a country without a plan a lone +.
    m_entry.GetCountryListBox()->SelectCountry(840);
    SendMessage(m_entry.GetButton()->m_hWnd, WM_APP, 0, 0);
    EXPECT_EQ(controltest::TextOf(m_entry.GetNumberEdit()->m_hWnd), "+1");
    SetFocus(nullptr);  // no caret in the picture
    EXPECT_TRUE(Matches(m_sheet.host.m_hWnd, "number_entry_with_history"));

    // Signing off empties the list; the stored numbers stay for the next
    // logon, and nothing dialled meanwhile overwrites them.
    m_entry.ClearHistory();
    EXPECT_TRUE(m_entry.GetHistory().empty());
    m_entry.AddToHistory("+44 20 7946 0000");
    // Loading the same key again brings back the two stored numbers in their old order. "+44 20
    // 7946 0000" was added while the list was cleared and must not appear.
    m_entry.LoadHistory("CallHistory\\alice", "Call_");
    EXPECT_EQ(m_entry.GetHistory(), (std::vector<std::string>{"+31 20 555 0100", "+49 30 1234567"}));
}

}  // namespace
