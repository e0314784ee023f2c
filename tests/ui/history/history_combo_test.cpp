// The history combo on a test profile of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/platform/win/ControlTestSupport.h"
#include "tests/support/Home.h"
#include "ui/history/HistoryCombo.h"
#include "ui/shell/RegistryHelpers.h"

namespace {

using namespace platform::win;
using ui::history::CHistoryCombo;
using ui::shell::AppProfileReadDword;
using ui::shell::AppProfileReadString;
using ui::shell::AppProfileWriteDword;
using ui::shell::AppProfileWriteString;

constexpr const char* kSection = "CallHistory\\alice";

class HistoryComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.emplace("talmo-history").Made());
        m_home->Set("XDG_CONFIG_HOME", m_home->Path().string() + "/config");
        ASSERT_TRUE(
            m_combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 210, 200}, m_sheet.host.m_hWnd, 5));
    }
    void TearDown() override {
        m_combo.DestroyWindow();
        m_home.reset();
    }
    void Store(const std::vector<std::string>& entries) {
        AppProfileWriteDword(kSection, "Count", static_cast<uint32_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            AppProfileWriteString(kSection, ui::history::HistoryValueName("Call_", static_cast<int>(i)), entries[i]);
    }
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        const LRESULT count = SendMessage(m_combo.m_hWnd, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char text[256] = {};
            SendMessage(m_combo.m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    }
    static std::vector<std::string> Stored() {
        std::vector<std::string> out;
        const uint32_t count = AppProfileReadDword(kSection, "Count", 0);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(
                AppProfileReadString(kSection, ui::history::HistoryValueName("Call_", static_cast<int>(i)), "?"));
        return out;
    }
    static std::vector<std::string> Numbers(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i) out.push_back("+3120555" + std::to_string(1000 + i));
        return out;
    }

    std::optional<testsupport::ScopedTalmoHome> m_home;
    controltest::Sheet m_sheet{240, 220};
    CHistoryCombo m_combo;
};

TEST_F(HistoryComboTest, AnEntryInSecondPlaceMovesToTheTopAndAllAreStoredInOrder) {
    Store({"0031", "0049", "0044"});
    m_combo.LoadEntries(kSection, "Call_");
    m_combo.AddEntry("0049");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0049", "0031", "0044"}));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"0049", "0031", "0044"}));
    EXPECT_EQ(SendMessage(m_combo.m_hWnd, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(m_combo.GetFirstEntry(), "0049");
}

TEST_F(HistoryComboTest, ATextDifferingOnlyInLetterCaseReplacesTheListedOneInItsOwnCase) {
    Store({"alice", "Bob.Smith", "carol"});
    m_combo.LoadEntries(kSection, "Call_");
    EXPECT_EQ(m_combo.FindExact("BOB.SMITH"), 1);
    m_combo.AddEntry("bob.smith");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"bob.smith", "alice", "carol"}));
    EXPECT_EQ(Stored(), Listed());
}

TEST_F(HistoryComboTest, TheListKeepsTenAndDropsTheOldest) {
    m_combo.LoadEntries(kSection, "Call_");
    for (const std::string& number : Numbers(0, 11)) m_combo.AddEntry(number);
    const std::vector<std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed.front(), Numbers(10, 11)[0]);
    EXPECT_EQ(listed.back(), Numbers(1, 2)[0]);  // the first one added is gone
    EXPECT_EQ(AppProfileReadDword(kSection, "Count", 0), 10u);
    EXPECT_EQ(Stored(), listed);
}

TEST_F(HistoryComboTest, AProfileWithFifteenLoadsThemAllAndTheNextAdditionTrimsToTen) {
    Store(Numbers(0, 15));
    m_combo.LoadEntries(kSection, "Call_");
    EXPECT_EQ(Listed(), Numbers(0, 15));
    m_combo.AddEntry("112");
    std::vector<std::string> expected{"112"};
    for (const std::string& number : Numbers(0, 9)) expected.push_back(number);
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Stored(), expected);
    // The values beyond the count stay behind, ignored.
    EXPECT_EQ(AppProfileReadString(kSection, "Call_14", ""), Numbers(14, 15)[0]);
}

TEST_F(HistoryComboTest, MissingValuesAndRepeatsLoadAsTheStoredFormSays) {
    AppProfileWriteDword(kSection, "Count", 4);
    AppProfileWriteString(kSection, "Call_00", "0031");
    AppProfileWriteString(kSection, "Call_02", "0031");  // a repeat: listed once
    // Call_01 and Call_03 are missing: one empty entry.
    m_combo.LoadEntries(kSection, "Call_");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0031", ""}));
}

TEST_F(HistoryComboTest, EmptyTextsAreNeverAddedAndNothingIsStoredWithoutASection) {
    m_combo.AddEntry("0031");
    m_combo.AddEntry("");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0031"}));
    EXPECT_EQ(AppProfileReadDword(kSection, "Count", 99), 99u);  // no section given yet
}

TEST_F(HistoryComboTest, DeleteInTheDroppedListRemovesTheHighlightedEntryAndStoresTheRest) {
    Store({"0031", "0049", "0044"});
    m_combo.LoadEntries(kSection, "Call_");
    SendMessage(m_combo.m_hWnd, WM_KEYDOWN, VK_DELETE, 0);  // not dropped: an ordinary key
    EXPECT_EQ(Listed().size(), 3u);

    SendMessage(m_combo.m_hWnd, CB_SHOWDROPDOWN, 1, 0);
    SendMessage(m_combo.m_hWnd, CB_SETCURSEL, 1, 0);
    SendMessage(m_combo.m_hWnd, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0031", "0044"}));
    EXPECT_EQ(Stored(), Listed());
    EXPECT_EQ(AppProfileReadString(kSection, "Call_02", ""), "0044");  // the stale last value stays

    // Typed into the edit, the key is taken before it reaches the edit.
    MSG key;
    key.hwnd = m_combo.GetEditHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_DELETE;
    SendMessage(m_combo.m_hWnd, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(m_combo.PreTranslateMessage(key));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0044"}));
    SendMessage(m_combo.m_hWnd, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_FALSE(m_combo.PreTranslateMessage(key));  // closed: the edit's own Delete
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0044"}));
}

}  // namespace
