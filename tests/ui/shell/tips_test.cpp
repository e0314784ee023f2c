/*
 * Checks which tip is offered as the first unread one, and how read marks survive a new sign-on.
 * The list is one object for the whole process, so every test starts by naming a user and the
 * fixture empties the list afterwards. Marks that are to last go to the registry under the user's
 * name, and adding the tips again brings them back.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Tips.h"

namespace {

using namespace ui::shell;

class TipsTest : public shell_test::TempHome {
protected:
    void TearDown() override {
        // Without this, tips and user name would reach the next test through the shared list.
        CTipList::GetInstance().RemoveAll();
        CTipList::GetInstance().SetUserName("");
        TempHome::TearDown();
    }
    // The list as the start page builds it after a sign-on.
    CTipList& SignOn(const char* user) {
        CTipList& list = CTipList::GetInstance();
        list.RemoveAll();
        // The name is set before the tips are added, so that they meet the marks of the right
        // account.
        list.SetUserName(user);
        list.Add(1, "<a href=\"import\">Import your contacts</a>");
        list.Add(2, "second");
        return list;
    }
};

TEST_F(TipsTest, ReadMarksArePerUserAndOnlyPersistedWhenAsked) {
    CTipList& list = SignOn("alice");
    // Id 9 isn't in the list, so a result of 1 or 2 must have been written by the call.
    CTip tip(9, "", "");
    ASSERT_TRUE(list.GetFirstUnread(tip));
    EXPECT_EQ(tip.Id(), 1u);

    list.MarkRead(1, true);
    list.MarkRead(2, false);
    EXPECT_FALSE(list.GetFirstUnread(tip));
    EXPECT_EQ(AppProfileReadDword("alice\\Tips\\Read", "1", 0), 1u);

    SignOn("alice");  // the unpersisted mark is gone, the persisted one stays
    ASSERT_TRUE(list.GetFirstUnread(tip));
    EXPECT_EQ(tip.Id(), 2u);

    SignOn("bob");  // another account: unread again
    ASSERT_TRUE(list.GetFirstUnread(tip));
    EXPECT_EQ(tip.Id(), 1u);

    list.MarkRead(77, true);  // no such tip: nothing happens
    EXPECT_EQ(AppProfileReadDword("bob\\Tips\\Read", "77", 0), 0u);
    ASSERT_TRUE(list.Find(2, tip));
    EXPECT_EQ(tip.Text(), "second");
    EXPECT_FALSE(list.Find(3, tip));
}

TEST_F(TipsTest, IdZeroIsReadFromTheStartAndAnEmptyListHasNone) {
    CTipList& list = CTipList::GetInstance();
    list.SetUserName("carol");
    CTip tip(9, "", "");
    EXPECT_FALSE(list.GetFirstUnread(tip));
    list.Add(0, "zero");
    // The list isn't empty now, but its one tip has id 0 and counts as read without any mark.
    EXPECT_FALSE(list.GetFirstUnread(tip));
    ASSERT_TRUE(list.Find(0, tip));
    EXPECT_TRUE(tip.IsRead());
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
