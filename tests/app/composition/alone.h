#pragma once
// What a case run alone in a child process (gtest's death-test machinery)
// shares: the parent shows only what the child wrote to its standard error,
// and gtest keeps the child's own failures to itself.
#include <gtest/gtest.h>

#include <cstdio>

namespace composition_test {

// Writes every failure of the running case so far to the standard error,
// with its place, so that the parent's report says why the child failed.
inline void TellFailuresToParent() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return;
    const ::testing::TestResult* result = info->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (!part.failed()) continue;
        std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?", part.line_number(),
                     part.message());
    }
    std::fflush(stderr);
}

}  // namespace composition_test
