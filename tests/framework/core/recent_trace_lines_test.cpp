#include "framework/core/logtrace/RecentTraceLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(RecentTraceLines, TheRingWrapsAfter500AndCutsLongLines) {
    auto ring = std::make_unique<CRecentTraceLines>();
    EXPECT_EQ(ring->GetWriteIndex(), 0u);
    EXPECT_EQ(ring->GetEntry(0), (std::pair<std::string, std::string>{"", ""}));
    for (int i = 1; i <= 501; ++i) ring->Add("tag" + std::to_string(i), "line" + std::to_string(i));
    EXPECT_EQ(ring->GetEntry(0), (std::pair<std::string, std::string>{"tag501", "line501"}));
    EXPECT_EQ(ring->GetEntry(1).second, "line2");
    EXPECT_EQ(ring->GetWriteIndex(), 1u);
    EXPECT_EQ(ring->GetLastWrittenIndex(), 0u);

    ring->Add("long", std::string(9000, 'x'));
    EXPECT_EQ(ring->GetEntry(1).second, std::string(8192, 'x'));
    EXPECT_EQ(ring->GetLastWrittenIndex(), 1u);
}
