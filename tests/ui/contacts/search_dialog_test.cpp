// The search dialog against a recording kernel: gender and age only with
// another criterion, the age ranges sent, batches appended, a refusal, a
// time-out, the service's silence ended by the dialog's wait or by the
// user, its picture, and the form made in the current language.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "settings/Translator.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/support/Home.h"
#include "tests/ui/contacts/ContactDialogsTestSupport.h"
#include "ui/contacts/SearchDlg.h"
#include "ui/contacts/SkinForm.h"

namespace search_dialog_test {

using namespace contactdialogs;
using ui::contacts::CSearchDlg;
using ui::contacts::CSearchResultsDlg;
using ui::contacts::IsControlEnabled;
using ui::contacts::IsControlVisible;

void Type(win::HWND dialog, int id, const std::string& text) {
    win::SetDlgItemText(dialog, id, text);
    win::SendMessage(dialog, win::WM_COMMAND,
                     (static_cast<win::WPARAM>(win::EN_CHANGE) << 16) | static_cast<uint16_t>(id),
                     reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, id)));
}

std::unique_ptr<CVoipSignalingMessageV2> Batch(std::initializer_list<const char*> users) {
    auto m = Result(108, 1);
    m->UserInfoV2ListPresent = true;
    for (const char* user : users) {
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.ContactType = CVoipSignalingTypes::ctUser;
        info.Username = user;
        m->UserInfoV2List.push_back(info);
    }
    return m;
}

class SearchDialog : public ::testing::Test {
protected:
    SearchDialog() : dialog(host, results) {}
    void SetUp() override { dialog.Open(""); }
    FakeTicks ticks;
    FakeKernel kernel;
    MessageBoxes boxes;
    FakeResultsHost results;
    FakeSearchHost host;
    CSearchDlg dialog;
};

TEST_F(SearchDialog, GenderAndAgeOnlyWithAnotherCriterion) {
    EXPECT_FALSE(IsControlEnabled(dialog.m_hWnd, CSearchDlg::kGenderId));
    EXPECT_FALSE(IsControlEnabled(dialog.m_hWnd, CSearchDlg::kAgeId));
    dialog.OnSearch();  // nothing at all: the hints, no request
    EXPECT_EQ(kernel.Count("search"), 0U);
    EXPECT_NE(dialog.Results().GetMessage().find("Search failed."), std::string::npos);
    Type(dialog.m_hWnd, CSearchDlg::kCityId, "Berlin");
    EXPECT_TRUE(IsControlEnabled(dialog.m_hWnd, CSearchDlg::kGenderId));
    ui::contacts::SelectCombo(dialog.m_hWnd, CSearchDlg::kGenderId, 1);
    ui::contacts::SelectCombo(dialog.m_hWnd, CSearchDlg::kAgeId, 6);
    // Emptied again: gender and age go back to their first items.
    Type(dialog.m_hWnd, CSearchDlg::kCityId, "");
    EXPECT_FALSE(IsControlEnabled(dialog.m_hWnd, CSearchDlg::kGenderId));
    EXPECT_EQ(ui::contacts::ComboSelection(dialog.m_hWnd, CSearchDlg::kGenderId), 0);
    EXPECT_EQ(ui::contacts::ComboSelection(dialog.m_hWnd, CSearchDlg::kAgeId), 0);
}

TEST_F(SearchDialog, AgeRanges) {
    struct Case {
        int item;
        int32_t from, to;
    };
    for (const Case& c :
         {Case{0, 0, 0xFFFF}, Case{1, 20, 23}, Case{5, 40, 49}, Case{6, 50, 0xFFFF}, Case{9, 0, 0xFFFF}}) {
        int32_t from = -1, to = -1;
        CSearchDlg::AgeRange(c.item, from, to);
        EXPECT_EQ(from, c.from) << c.item;
        EXPECT_EQ(to, c.to) << c.item;
    }
    Type(dialog.m_hWnd, CSearchDlg::kNameId, "anna");
    ui::contacts::SelectCombo(dialog.m_hWnd, CSearchDlg::kAgeId, 6);
    dialog.OnSearch();
    ASSERT_NE(kernel.Last("search"), nullptr);
    EXPECT_EQ(kernel.Last("search")->search.MinimumAge, 50);
    EXPECT_EQ(kernel.Last("search")->search.MaximumAge, 0xFFFF);
}

TEST_F(SearchDialog, RepliesBatchesErrorsAndSilence) {
    Type(dialog.m_hWnd, CSearchDlg::kNameId, "ann");
    dialog.OnSearch();
    const FakeKernel::TRequest search = *kernel.Last("search");
    EXPECT_TRUE(IsControlVisible(dialog.m_hWnd, CSearchDlg::kStopId));
    kernel.Reply(search, Batch({"anna", "zoe"}));
    kernel.Reply(search, Batch({"bert"}));
    kernel.Reply(search, Result(108, 1));
    ASSERT_EQ(dialog.Results().GetCount(), 3);
    EXPECT_EQ(dialog.Results().CellText(2, 0), "bert");
    EXPECT_FALSE(dialog.IsSearching());
    EXPECT_TRUE(IsControlVisible(dialog.m_hWnd, CSearchDlg::kSearchId));

    dialog.OnSearch();
    kernel.Reply(*kernel.Last("search"), Result(108, 4));
    EXPECT_EQ(boxes.Last(), "Sorry, the search failed, please try again.");
    dialog.OnSearch();
    kernel.Reply(*kernel.Last("search"), nullptr, 1);
    EXPECT_EQ(boxes.Last(), "Sorry, the search timed out. Please try to refine your search criteria and try again.");

    // The service's silence: the dialog's own wait ends the search with the
    // time-out's message; every batch of users starts the wait again.
    boxes.shown.clear();
    dialog.OnSearch();
    const FakeKernel::TRequest silent = *kernel.Last("search");
    ticks.Advance(CSearchDlg::kSearchTimeoutMs - 10);
    kernel.Reply(silent, Batch({"anna"}));
    ticks.Advance(CSearchDlg::kSearchTimeoutMs - 10);
    EXPECT_TRUE(dialog.IsSearching());
    EXPECT_TRUE(boxes.shown.empty());
    ticks.Advance(10);
    EXPECT_FALSE(dialog.IsSearching());
    EXPECT_FALSE(kernel.IsRequestPending(silent.id));
    EXPECT_EQ(boxes.Last(), "Sorry, the search timed out. Please try to refine your search criteria and try again.");
    EXPECT_TRUE(IsControlVisible(dialog.m_hWnd, CSearchDlg::kSearchId));
    boxes.shown.clear();
    ticks.Advance(CSearchDlg::kSearchTimeoutMs);
    EXPECT_TRUE(boxes.shown.empty());

    boxes.shown.clear();
    dialog.OnSearch();
    EXPECT_TRUE(dialog.IsSearching());
    dialog.OnStop();
    EXPECT_FALSE(dialog.IsSearching());
    EXPECT_FALSE(kernel.IsRequestPending(kernel.Last("search")->id));
    kernel.Reply(*kernel.Last("search"), Batch({"late"}));
    EXPECT_EQ(dialog.Results().GetCount(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// A found user's row: its buttons and its menu's commands reach the host for
// the selected row only; without a selection nothing is asked.
TEST_F(SearchDialog, TheRowsCommandsReachTheHostForTheSelectedRow) {
    Type(dialog.m_hWnd, CSearchDlg::kNameId, "ann");
    dialog.OnSearch();
    const FakeKernel::TRequest search = *kernel.Last("search");
    kernel.Reply(search, Batch({"anna", "zoe"}));
    kernel.Reply(search, Result(108, 1));
    CSearchResultsDlg& found = dialog.Results();
    auto command = [&](int id) { win::SendMessage(found.m_hWnd, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0); };
    command(CSearchResultsDlg::kCmdCallContact);
    EXPECT_TRUE(results.asked.empty()) << "no row selected";
    found.SelectRow(1);
    for (const int id :
         {CSearchResultsDlg::kCmdViewProfile, CSearchResultsDlg::kCmdAddToContacts, CSearchResultsDlg::kCmdCallContact,
          CSearchResultsDlg::kViewProfileId, CSearchResultsDlg::kAddSelectedId})
        command(id);
    EXPECT_EQ(results.asked,
              (std::vector<std::string>{"profile zoe", "add zoe", "call zoe", "profile zoe", "add zoe"}));
}

TEST_F(SearchDialog, Picture) {
    Type(dialog.m_hWnd, CSearchDlg::kNameId, "ann");
    dialog.OnSearch();
    kernel.Reply(*kernel.Last("search"), Batch({"anna", "annette"}));
    kernel.Reply(*kernel.Last("search"), Result(108, 1));
    Pump();
    platform::gdi::HBITMAP picture = win::RenderWindow(dialog.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/contacts/golden", "search_dialog", 48, 60));
    platform::gdi::DeleteObject(picture);
}

// A language in force when the form is made: its caption and controls
// are in it, the texts it does not translate stay.
class SearchDialogInGerman : public SearchDialog {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Made());
        const std::string path = folder.Path().string() + "/Deutsch.lang";
        std::ofstream(path, std::ios::binary) << "FILEVERSION=2\r\nLANGUAGE=Deutsch\r\n"
                                                 "ORIGINAL=Search for contacts\r\nTRANSLATION=Kontakte suchen\r\n"
                                                 "ORIGINAL=Stop Search\r\nTRANSLATION=Suche anhalten\r\n";
        ASSERT_TRUE(theTranslator().ReadLangFile(path));
        SearchDialog::SetUp();
    }
    void TearDown() override { theTranslator().Unload(); }
    testsupport::TemporaryFolder folder;
};

TEST_F(SearchDialogInGerman, TheFormIsMadeInTheCurrentLanguage) {
    EXPECT_EQ(win::GetWindowText(dialog.m_hWnd), "Kontakte suchen");
    EXPECT_EQ(ui::contacts::ControlText(dialog.m_hWnd, CSearchDlg::kStopId), "Suche anhalten");
    EXPECT_EQ(ui::contacts::ControlText(dialog.m_hWnd, CSearchDlg::kSearchId), "Search");
}

}  // namespace search_dialog_test
