// Date and time values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/time/Clock.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;

// Local time in these tests is UTC.
class DateTimeTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_saved = tz != nullptr ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        platform::ReloadTimeZone();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        platform::ReloadTimeZone();
    }

    static constexpr int64_t kPoint = 1700000000;  // 2023-11-14 22:13:20 UTC

private:
    std::string m_saved;
    bool m_hadTz = false;
};

TEST_F(DateTimeTest, PointInTimeZeroGivesAllFieldsZero) {
    Msg::TDateTimeValue value{2001, 2, 3, 4, 5, 6};
    value.SetFromTime(0);
    EXPECT_EQ(value, Msg::TDateTimeValue{});
}

TEST_F(DateTimeTest, SetFromTimeTakesTheLocalFields) {
    Msg::TDateTimeValue value;
    value.SetFromTime(kPoint);
    EXPECT_EQ(value, (Msg::TDateTimeValue{2023, 11, 14, 22, 13, 20}));
    Msg::TDateValue date;
    date.SetFromTime(kPoint);
    EXPECT_EQ(date, (Msg::TDateValue{2023, 11, 14}));
    Msg::TTimeValue time;
    time.SetFromTime(kPoint);
    EXPECT_EQ(time, (Msg::TTimeValue{22, 13, 20}));
}

TEST_F(DateTimeTest, ComparesWithAPointInTimeMostSignificantFieldFirst) {
    const Msg::TDateValue date{2023, 11, 14};
    EXPECT_TRUE(date.IsEqual(kPoint));
    EXPECT_TRUE((Msg::TDateValue{2023, 10, 30}).IsLess(kPoint));
    EXPECT_TRUE((Msg::TDateValue{2024, 1, 1}).IsGreater(kPoint));

    EXPECT_TRUE((Msg::TTimeValue{22, 13, 20}).IsEqual(kPoint));
    EXPECT_TRUE((Msg::TTimeValue{21, 59, 59}).IsLess(kPoint));
    EXPECT_TRUE((Msg::TTimeValue{22, 14, 0}).IsGreater(kPoint));

    EXPECT_TRUE((Msg::TDateTimeValue{2023, 11, 14, 22, 13, 20}).IsEqual(kPoint));
    EXPECT_TRUE((Msg::TDateTimeValue{2023, 11, 14, 22, 13, 19}).IsLess(kPoint));
    EXPECT_TRUE((Msg::TDateTimeValue{2023, 11, 15, 0, 0, 0}).IsGreater(kPoint));
}

TEST_F(DateTimeTest, TimeValuesOrderFieldByField) {
    EXPECT_TRUE((Msg::TTimeValue{1, 59, 59}) < (Msg::TTimeValue{2, 0, 0}));
    EXPECT_TRUE((Msg::TTimeValue{2, 0, 1}) > (Msg::TTimeValue{2, 0, 0}));
    EXPECT_FALSE((Msg::TTimeValue{2, 0, 0}) < (Msg::TTimeValue{2, 0, 0}));
    EXPECT_TRUE((Msg::TTimeValue{2, 0, 0}) != (Msg::TTimeValue{2, 0, 1}));
}

TEST_F(DateTimeTest, ToTimeIsTheInverseAndRefusesBadFields) {
    int64_t time = 0;
    ASSERT_TRUE((Msg::TDateTimeValue{2023, 11, 14, 22, 13, 20}).ToTime(time));
    EXPECT_EQ(time, kPoint);
    for (const Msg::TDateTimeValue bad :
         {Msg::TDateTimeValue{1899, 1, 1, 0, 0, 0}, Msg::TDateTimeValue{2000, 0, 1, 0, 0, 0},
          Msg::TDateTimeValue{2000, 13, 1, 0, 0, 0}, Msg::TDateTimeValue{2000, 1, 0, 0, 0, 0},
          Msg::TDateTimeValue{2000, 1, 32, 0, 0, 0}, Msg::TDateTimeValue{2000, 1, 1, 24, 0, 0},
          Msg::TDateTimeValue{2000, 1, 1, 0, 60, 0}, Msg::TDateTimeValue{2000, 1, 1, 0, 0, 60}})
        EXPECT_FALSE(bad.ToTime(time)) << bad.Year << "-" << bad.Month << "-" << bad.Day;
}

}  // namespace
