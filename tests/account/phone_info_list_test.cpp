// The user's phone list: filled from his own contact record, numbers
// compared without their "+", verified marks and removals by number.
#include <gtest/gtest.h>

#include "account/profile/PhoneInfoList.h"
#include "contacts/Contact.h"

namespace {

using account::CPhoneInfoList;

CContact Own() {
    CContact own;
    own.m_InNumber = "3185000111";
    own.m_Numbers = {"+31201234567", "", "+31612345678", "", "31612345678"};
    own.m_NumberVerified = {true, false, false, false, false};
    return own;
}

TEST(PhoneInfoList, FillsVoipInThenTheNumbersBySlotThenNoCallerId) {
    CPhoneInfoList list;
    list.Fill(Own(), "+31201234567");
    const auto entries = list.GetEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].m_csNumber, "+3185000111");
    EXPECT_EQ(entries[0].m_eKind, CPhoneInfoList::pikVoipIn);
    EXPECT_EQ(entries[1].m_iSlot, 0);
    EXPECT_TRUE(entries[1].m_bVerified);
    EXPECT_EQ(entries[2].m_iSlot, 2);
    EXPECT_EQ(entries[2].m_iType, 3);  // the record's type of slot 2, mobile
    EXPECT_EQ(entries[3].m_iSlot, 4);
    EXPECT_EQ(entries[4].m_eKind, CPhoneInfoList::pikNoCallerId);
    EXPECT_EQ(list.GetCallerId(), "+31201234567");
    EXPECT_EQ(list.GetAt(9).m_csNumber, "");  // out of range: an empty entry
}

TEST(PhoneInfoList, NumbersCompareWithoutPlusButNotWithoutTheirAccessPrefix) {
    CPhoneInfoList list;
    list.Fill(Own(), "");
    struct Case {
        const char* number;
        int32_t index;
    };
    for (const Case& c : {Case{"31201234567", 1}, Case{"+31201234567+", 1}, Case{"+31612345678", 2},
                          Case{"0031201234567", -1}, Case{"", -1}})
        EXPECT_EQ(list.FindNumber(c.number), c.index) << c.number;
    // Slots 2 and 4 hold the same number: both are marked and both go.
    list.SetVerified("31612345678", true);
    EXPECT_TRUE(list.GetAt(2).m_bVerified);
    EXPECT_TRUE(list.GetAt(3).m_bVerified);
    EXPECT_EQ(list.RemoveNumber("+31612345678"), 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.FindNumber("31612345678"), -1);
}

}  // namespace
