// Write batches: many writes, one replacement of the hive's file, and a
// process that dies inside a batch leaves the old file whole.
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

#include "RegistryFixture.h"

namespace registry_test {
namespace {

using reg::Error;
using reg::Hive;
using reg::Key;

// Counts the times a file is renamed into the watched folder under a name.
class RenameWatch {
public:
    RenameWatch(const std::string& folder, std::string name) : m_name(std::move(name)) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~RenameWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // The renames seen since the last call (the events are queued by then:
    // the rename returned before this is asked).
    int Count() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    std::string m_name;
    int m_fd = -1;
};

void WriteSettings(const Key& key) {
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(key.SetDword("Value" + std::to_string(i), static_cast<uint32_t>(i)), Error::Ok);
    ASSERT_EQ(key.SetString("Language", "English"), Error::Ok);
    ASSERT_EQ(key.DeleteValue("Value7"), Error::Ok);
}

std::string Body(const std::string& file) { return ReadFile(file).substr(reg::detail::kHeaderSize); }

TEST_F(RegistryTest, ABatchReplacesTheFileOnceWithWhatSeparateWritesWouldHaveWritten) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Talmo\\Settings", key), Error::Ok);
    WriteSettings(key);
    const std::string separate = Body(m_userFile);
    ASSERT_EQ(reg::DeleteKeyTree(Hive::CurrentUser, "Software"), Error::Ok);
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Talmo\\Settings", key), Error::Ok);
    const std::string before = ReadFile(m_userFile);

    RenameWatch watch(m_folder, "user.registry");
    ASSERT_TRUE(watch.Ok());
    {
        reg::WriteBatch batch(Hive::CurrentUser);
        WriteSettings(key);
        {
            reg::WriteBatch inner(Hive::CurrentUser);  // nested: the outer one writes
            ASSERT_EQ(key.SetString("Skin", "builtin"), Error::Ok);
        }
        // This process reads what the batch changed; the file is as it was.
        std::string text;
        ASSERT_EQ(key.QueryString("Skin", text), Error::Ok);
        EXPECT_EQ(text, "builtin");
        EXPECT_EQ(ReadFile(m_userFile), before);
        EXPECT_EQ(watch.Count(), 0);
        ASSERT_EQ(key.DeleteValue("Skin"), Error::Ok);
        EXPECT_EQ(batch.Commit(), Error::Ok);
        EXPECT_EQ(batch.Commit(), Error::Ok);  // once only
    }
    EXPECT_EQ(watch.Count(), 1);
    EXPECT_EQ(Body(m_userFile), separate);

    // A batch that changes nothing writes nothing.
    {
        reg::WriteBatch batch(Hive::CurrentUser);
        uint32_t value = 0;
        ASSERT_EQ(key.QueryDword("Value3", value), Error::Ok);
    }
    EXPECT_EQ(watch.Count(), 0);
}

TEST_F(RegistryTest, AProcessKilledInsideABatchLeavesTheOldFileWholeAndUnlocked) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Software\\Talmo", key), Error::Ok);
    ASSERT_EQ(key.SetDword("AwayMinutes", 5), Error::Ok);
    const std::string before = ReadFile(m_userFile);

    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(progress[0]);
        reg::WriteBatch batch(Hive::CurrentUser);
        Key k;
        if (Key::Open(Hive::CurrentUser, "Software\\Talmo", k) != Error::Ok) ::_exit(1);
        if (k.SetDword("AwayMinutes", 9) != Error::Ok || k.SetString("Half", "way") != Error::Ok) ::_exit(2);
        if (::write(progress[1], "w", 1) != 1) ::_exit(3);
        ::pause();  // killed here, inside the batch
        ::_exit(4);
    }
    ::close(progress[1]);
    char done = 0;
    const bool wrote = ::read(progress[0], &done, 1) == 1;
    ::close(progress[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(wrote && WIFSIGNALED(status)) << status;

    EXPECT_EQ(ReadFile(m_userFile), before);
    Error error = Error::Io;
    const reg::detail::Node tree = ReadFresh(m_userFile, &error);
    ASSERT_EQ(error, Error::Ok);
    const reg::detail::Node* talmo = tree.Find({"SOFTWARE", "TALMO"});
    ASSERT_NE(talmo, nullptr);
    EXPECT_EQ(talmo->FindValue("HALF"), nullptr);
    // The lock went with the process: this write goes through at once.
    ASSERT_EQ(key.SetDword("NotAvailableMinutes", 20), Error::Ok);
    uint32_t away = 0;
    ASSERT_EQ(key.QueryDword("AwayMinutes", away), Error::Ok);
    EXPECT_EQ(away, 5u);
}

}  // namespace
}  // namespace registry_test
