// The channel between two processes: the two sides find each other, carry
// messages both ways, tell when the peer goes and comes back, refuse a
// third side and messages longer than the pool.
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"
#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/InterProcessCom.h"

namespace {

using namespace ui::shell;

// What one side's callback saw.
class CSideLog {
public:
    static void Callback(void* userData, int32_t event, const void* data, uint32_t length) {
        auto* self = static_cast<CSideLog*>(userData);
        std::string entry = std::to_string(event);
        if (event == CInterProcessCom::kMessage) entry += ":" + std::string(static_cast<const char*>(data), length);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_events.push_back(entry);
        }
        self->m_changed.Set();
    }
    // Waits (generously) until `count` events were seen; their list.
    std::vector<std::string> WaitFor(size_t count) {
        for (int i = 0; i < 600; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_events.size() >= count) return m_events;
            }
            m_changed.Wait(100);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
    platform::Event m_changed{platform::Event::Reset::Auto, false};
};

using InterProcessComTest = shell_test::TempHome;

TEST_F(InterProcessComTest, TwoSidesTalkAndSeeEachOtherGoAndCome) {
    CSideLog logA, logB, logA2;
    CInterProcessCom a, b;
    EXPECT_FALSE(a.Send("x", 1));  // not open
    ASSERT_TRUE(a.Open("talmo test channel", 64, &CSideLog::Callback, &logA));
    EXPECT_EQ(a.GetSide(), 'A');
    EXPECT_FALSE(a.Send("x", 1));  // no peer yet
    ASSERT_TRUE(b.Open("talmo test channel", 64, &CSideLog::Callback, &logB));
    EXPECT_EQ(b.GetSide(), 'B');
    EXPECT_EQ(logA.WaitFor(1), std::vector<std::string>{"0"});
    EXPECT_EQ(logB.WaitFor(1), std::vector<std::string>{"0"});

    // A third side has no place.
    CInterProcessCom third;
    EXPECT_FALSE(third.Open("talmo test channel", 64, &CSideLog::Callback, &logA2));
    EXPECT_EQ(third.GetState(), CInterProcessCom::kClosed);

    ASSERT_TRUE(a.Send("hello", 5));
    ASSERT_TRUE(a.Send("", 0));
    ASSERT_TRUE(b.Send("back", 4));
    const std::string big(64, 'b');
    ASSERT_TRUE(b.Send(big.data(), 64));
    EXPECT_FALSE(b.Send(std::string(65, 'c').data(), 65));  // longer than the pool
    EXPECT_EQ(logB.WaitFor(3), (std::vector<std::string>{"0", "2:hello", "2:"}));
    EXPECT_EQ(logA.WaitFor(3), (std::vector<std::string>{"0", "2:back", "2:" + big}));

    // A goes: B is told and waits for the next side A.
    a.Close();
    EXPECT_EQ(a.GetState(), CInterProcessCom::kClosed);
    EXPECT_EQ(logB.WaitFor(4).back(), "1");
    EXPECT_FALSE(b.Send("lost", 4));
    CInterProcessCom a2;
    ASSERT_TRUE(a2.Open("talmo test channel", 64, &CSideLog::Callback, &logA2));
    EXPECT_EQ(a2.GetSide(), 'A');
    EXPECT_EQ(logA2.WaitFor(1), std::vector<std::string>{"0"});
    EXPECT_EQ(logB.WaitFor(5).back(), "0");
    ASSERT_TRUE(b.Send("again", 5));
    EXPECT_EQ(logA2.WaitFor(2).back(), "2:again");
}

TEST_F(InterProcessComTest, PeerThatBreaksThePoolSizeIsDropped) {
    CSideLog logA, logB;
    CInterProcessCom a, b;
    ASSERT_TRUE(a.Open("pool", 4, &CSideLog::Callback, &logA));
    ASSERT_TRUE(b.Open("pool", 1024, &CSideLog::Callback, &logB));
    logA.WaitFor(1);
    logB.WaitFor(1);
    ASSERT_TRUE(b.Send("far too long", 12));
    EXPECT_EQ(logA.WaitFor(2), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(logB.WaitFor(2).back(), "1");
}

TEST_F(InterProcessComTest, SocketIsPrivate) {
    CSideLog log;
    CInterProcessCom a;
    ASSERT_TRUE(a.Open("private", 16, &CSideLog::Callback, &log));
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_home + "/.runtime/talmo")) {
        if (entry.path().filename().string().rfind("ipc-", 0) != 0) continue;
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        found = true;
    }
    EXPECT_TRUE(found);
}

}  // namespace
