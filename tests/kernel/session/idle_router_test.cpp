// A kernel on the program's call router before the router is started: no
// slots, nothing found, no sending.
#include "kernel_test_support.h"
#include "p2p/CallRouter.h"

namespace kernel_test {
namespace {

TEST(IdleRouter, AKernelOnItHasNothing) {
    CKernel kernel(&CCallRouter::GetInstance());
    for (int32_t id : {-2, -1, 0, 63, 64}) EXPECT_EQ(kernel.GetSlotKind(id), 0) << id;
    for (int32_t id : {0, 63}) EXPECT_EQ(kernel.GetP2PSession(id), nullptr) << id;
    EXPECT_EQ(kernel.GetCallIdsInUse(), 0);
    EXPECT_EQ(CCallRouter::GetInstance().FindCallIdByServerCallId(5), -1);
    Msg m;
    m.HeaderV2.MessageType = 16;
    EXPECT_FALSE(kernel.SendSignalingMessage(m, 1, -1));
}

}  // namespace
}  // namespace kernel_test
