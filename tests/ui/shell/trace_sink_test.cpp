#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "ui/shell/TraceSink.h"

namespace {

using ui::shell::CTraceInterfaceImplementer;
namespace lt = Tav::Ng::LogTrace;

// Whatever the trace might write stays in a temporary folder.
class TraceSinkTest : public shell_test::TempHome {};

TEST_F(TraceSinkTest, EveryLayersIndentationShiftsTheTrace) {
    CTraceInterfaceImplementer& sink = CTraceInterfaceImplementer::GetInstance();
    lt::CTraceIndent& indent = lt::CTraceIndent::GetInstance();
    indent.Reset();
    sink.ZupIndent();
    sink.WebIndent();
    sink.AudioIndent();
    EXPECT_EQ(indent.GetIndentText(), std::string(6, ' '));
    sink.AudioOutdent();
    EXPECT_EQ(indent.GetIndentLength(), 4u);
    sink.WebOutdent();
    sink.ZupOutdent();
    EXPECT_EQ(indent.GetIndentLength(), 0u);
}

TEST_F(TraceSinkTest, SuspendReportsAndResumeEnables) {
    CTraceInterfaceImplementer& sink = CTraceInterfaceImplementer::GetInstance();
    sink.ZupResumeTrace();
    ASSERT_TRUE(lt::CTrace::GetInstance().IsEnabled());
    bool wasEnabled = false;
    sink.ZupSuspendTrace(wasEnabled);
    EXPECT_TRUE(wasEnabled);
    EXPECT_FALSE(lt::CTrace::GetInstance().IsEnabled());
    sink.ZupSuspendTrace(wasEnabled);  // already disabled: reports so, changes nothing
    EXPECT_FALSE(wasEnabled);
    EXPECT_FALSE(lt::CTrace::GetInstance().IsEnabled());
    sink.ZupResumeTrace();
    EXPECT_TRUE(lt::CTrace::GetInstance().IsEnabled());
}

// What the transport is given: the same sink behind the transport's own
// trace interface.
TEST_F(TraceSinkTest, TheTransportsInterfaceIsTheSameSink) {
    Zup::IZupTrace& transport = CTraceInterfaceImplementer::GetInstance().Transport();
    lt::CTraceIndent& indent = lt::CTraceIndent::GetInstance();
    indent.Reset();
    transport.Indent();
    EXPECT_EQ(indent.GetIndentLength(), 2u);
    transport.Outdent();
    EXPECT_EQ(indent.GetIndentLength(), 0u);
    transport.Resume();
    bool wasEnabled = false;
    transport.Suspend(wasEnabled);
    EXPECT_TRUE(wasEnabled);
    EXPECT_FALSE(lt::CTrace::GetInstance().IsEnabled());
    transport.Suspend(wasEnabled);
    EXPECT_FALSE(wasEnabled);
    transport.Resume();
    EXPECT_TRUE(lt::CTrace::GetInstance().IsEnabled());
}

}  // namespace
