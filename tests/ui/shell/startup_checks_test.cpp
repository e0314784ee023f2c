// The start deletes a framework trace file only when it is above its limit.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/shell/ShellFixture.h"
#include "ui/shell/StartupChecks.h"

namespace {

using namespace ui::shell;

using StartupChecksTest = shell_test::TempHome;

TEST_F(StartupChecksTest, TraceFileAboveTheLimitIsDeleted) {
    const std::string path = m_home + "/talmo[0].trc";
    // The limit itself is still allowed: a file of exactly kMaxTraceFileSize bytes stays, one byte
    // more and it goes.
    struct Case {
        off_t size;
        bool deleted;
    } cases[] = {
        {0, false}, {static_cast<off_t>(kMaxTraceFileSize), false}, {static_cast<off_t>(kMaxTraceFileSize) + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Creates the file anew or empties it, so every case sets its size from zero.
        std::ofstream(path).close();
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);  // sparse: no disk space used
        EXPECT_EQ(DeleteOversizedFile(path), c.deleted);
        EXPECT_EQ(std::filesystem::exists(path), !c.deleted);
    }
    // A missing file and an empty path give the same false as a file that is kept.
    EXPECT_FALSE(DeleteOversizedFile(m_home + "/missing.trc"));
    EXPECT_FALSE(DeleteOversizedFile(""));
}

TEST_F(StartupChecksTest, LinkIsNotFollowed) {
    const std::string target = m_home + "/big";
    std::ofstream(target).close();
    // Ten bytes above the limit, so that the target would be deleted if the link were followed;
    // otherwise its survival would prove nothing.
    ASSERT_EQ(::truncate(target.c_str(), static_cast<off_t>(kMaxTraceFileSize) + 10), 0);
    ASSERT_EQ(::symlink(target.c_str(), (m_home + "/link.trc").c_str()), 0);
    EXPECT_FALSE(DeleteOversizedFile(m_home + "/link.trc"));
    EXPECT_TRUE(std::filesystem::exists(target));
}

}  // namespace
