#include <gtest/gtest.h>

#include <cstdint>

#include "framework/core/time/Milliseconds.h"
#include "platform/time/Clock.h"

using Tav::Ng::GetMilliseconds64;

namespace {

class Milliseconds64 : public ::testing::Test {
protected:
    Milliseconds64() : m_scoped(m_ticks) { Tav::Ng::ResetMilliseconds64ForTests(); }
    ~Milliseconds64() override { Tav::Ng::ResetMilliseconds64ForTests(); }

    platform::FakeTickSource m_ticks{0xFFFFFF00u};
    platform::ScopedTickSource m_scoped;
};

}  // namespace

TEST_F(Milliseconds64, FirstCallIsZeroAndLaterCallsCountTicks) {
    EXPECT_EQ(GetMilliseconds64(), 0u);
    EXPECT_EQ(GetMilliseconds64(), 0u);
    m_ticks.Advance(100);
    EXPECT_EQ(GetMilliseconds64(), 100u);
    m_ticks.Advance(1);
    EXPECT_EQ(GetMilliseconds64(), 101u);
}

TEST_F(Milliseconds64, AbsorbsTheWrapOfTheTickCount) {
    EXPECT_EQ(GetMilliseconds64(), 0u);
    m_ticks.Advance(0x100);  // 0xFFFFFF00 -> 0x00000000
    EXPECT_EQ(m_ticks.GetTickCount(), 0u);
    EXPECT_EQ(GetMilliseconds64(), 0x100u);
    m_ticks.Advance(0x50);
    EXPECT_EQ(GetMilliseconds64(), 0x150u);

    // Many wraps, read often enough: the total passes 2^32 and goes on.
    uint64_t expected = 0x150;
    for (int i = 0; i < 10; ++i) {
        m_ticks.Advance(0x40000000u);
        expected += 0x40000000u;
        EXPECT_EQ(GetMilliseconds64(), expected);
    }
    EXPECT_GT(expected, 0x100000000ull);
}

TEST_F(Milliseconds64, IgnoresABackwardStepAndCountsOnFromThere) {
    EXPECT_EQ(GetMilliseconds64(), 0u);
    m_ticks.Advance(500);
    EXPECT_EQ(GetMilliseconds64(), 500u);
    m_ticks.Set(m_ticks.GetTickCount() - 200);  // the tick count steps back
    EXPECT_EQ(GetMilliseconds64(), 500u);
    m_ticks.Advance(30);  // counted from the value read at the step
    EXPECT_EQ(GetMilliseconds64(), 530u);
}

TEST_F(Milliseconds64, AGapOfTwoToTheThirtyFirstIsNotCounted) {
    EXPECT_EQ(GetMilliseconds64(), 0u);
    m_ticks.Advance(0x7FFFFFFFu);
    EXPECT_EQ(GetMilliseconds64(), 0x7FFFFFFFu);
    m_ticks.Advance(0x80000000u);
    EXPECT_EQ(GetMilliseconds64(), 0x7FFFFFFFu);
    m_ticks.Advance(7);
    EXPECT_EQ(GetMilliseconds64(), 0x7FFFFFFFu + 7);
}

TEST_F(Milliseconds64, JustBeforeTheWrapToJustAfterIt) {
    m_ticks.Set(0xFFFFFFF0u);
    EXPECT_EQ(GetMilliseconds64(), 0u);
    m_ticks.Set(0x00000010u);
    EXPECT_EQ(GetMilliseconds64(), 0x20u);
    m_ticks.Set(0x0000000Bu);  // 5 ms back
    EXPECT_EQ(GetMilliseconds64(), 0x20u);
    m_ticks.Set(0x0000000Cu);
    EXPECT_EQ(GetMilliseconds64(), 0x21u);
}
