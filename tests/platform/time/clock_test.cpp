#include <gtest/gtest.h>

#include "platform/time/Clock.h"

TEST(Clock, ScopedTickSourceReplacesAndRestores) {
    platform::FakeTickSource fake(0xFFFFFFF0u);
    {
        platform::ScopedTickSource scope(fake);
        EXPECT_EQ(platform::GetTickCount(), 0xFFFFFFF0u);
        fake.Advance(0x20);
        EXPECT_EQ(platform::GetTickCount(), 0x10u) << "32-bit wrap";
    }
    EXPECT_NE(&platform::GetTickSource(), static_cast<platform::TickSource*>(&fake));
}

TEST(Clock, TimesPast2038Convert) {
    std::tm tm{};
    const int64_t y2040 = 2208988800LL;  // 2040-01-01 00:00:00 UTC
    ASSERT_TRUE(platform::GmTime(y2040, tm));
    EXPECT_EQ(tm.tm_year + 1900, 2040);
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(platform::FormatTime("%Y%m%d%H%M%S", tm), "20400101000000");
}

TEST(Clock, MonotonicNeverRunsBackwards) {
    uint64_t last = platform::MonotonicMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = platform::MonotonicMilliseconds();
        ASSERT_GE(now, last);
        last = now;
    }
    EXPECT_GT(platform::WallClockSeconds(), 1700000000);
}
