// The adapter onto the program's call router before the router is started:
// no slots, no sending, nothing found.
#include "kernel/session/KernelRouterAdapter.h"
#include "kernel_test_support.h"

namespace kernel_test {
namespace {

TEST(KernelRouterAdapter, IdleRouterHasNothing) {
    CKernelRouterAdapter adapter;
    for (int32_t id : {-2, -1, 0, 63, 64}) EXPECT_EQ(adapter.GetSlot(id), nullptr) << id;
    EXPECT_EQ(adapter.GetCallIdsInUse(), 0);
    EXPECT_EQ(adapter.FindCallIdByServerCallId(5), -1);
    int32_t route = 1;
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(adapter.SendMessage(bytes, sizeof bytes, true, route, -1));
}

}  // namespace
}  // namespace kernel_test
