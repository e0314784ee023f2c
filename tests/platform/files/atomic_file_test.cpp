// Rewriting a per-user file whole: the new content or the old one, never a
// part; links and other things at the path refused; the user's file only.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/AtomicFile.h"

using platform::files::CAtomicFileWriter;
using platform::files::ReplaceFile;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "talmo-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/file";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WritePlain(const std::string& path, const std::string& text, mode_t mode) {
        { std::ofstream(path, std::ios::binary) << text; }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    }

    std::string m_folder;
    std::string m_path;
};

TEST_F(AtomicFile, ReplacesTheFileWholeAndPrivate) {
    const mode_t previous = ::umask(0);
    WritePlain(m_path, "old", 0644);
    const int error = ReplaceFile(m_path, "new content");
    ::umask(previous);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(Read(m_path), "new content");
    EXPECT_EQ(Mode(m_path), 0600u);
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));

    // A new file too; and content far larger than the writer's buffer.
    const std::string big(300000, 'x');
    ASSERT_EQ(ReplaceFile(m_folder + "/fresh", big), 0);
    EXPECT_EQ(Read(m_folder + "/fresh"), big);
    EXPECT_EQ(Mode(m_folder + "/fresh"), 0600u);
}

TEST_F(AtomicFile, ALinkAtThePathIsRefusedAndItsTargetUntouched) {
    const std::string target = m_folder + "/target";
    WritePlain(target, "target", 0644);
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(ReplaceFile(m_path, "new"), ELOOP);
    EXPECT_EQ(Read(target), "target");
    EXPECT_EQ(Mode(target), 0644u);
    struct stat st {};
    ASSERT_EQ(::lstat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A link that appears while the rewrite is under way is refused too.
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    CAtomicFileWriter writer;
    ASSERT_EQ(writer.Begin(m_path), 0);
    writer.Write("new");
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(writer.Commit(), ELOOP);
    EXPECT_EQ(Read(target), "target");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

TEST_F(AtomicFile, WhatIsNoPlainFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkdir(m_path.c_str(), 0700), 0);
    EXPECT_EQ(ReplaceFile(m_path, "x"), EINVAL);
    EXPECT_NE(ReplaceFile("/dev/null", "x"), 0);

    // A FIFO at the temporary path fails the open rather than waiting for
    // a reader; the file stays as it was.
    const std::string other = m_folder + "/other";
    WritePlain(other, "old", 0600);
    ASSERT_EQ(::mkfifo((other + ".tmp").c_str(), 0600), 0);
    EXPECT_NE(ReplaceFile(other, "new"), 0);
    EXPECT_EQ(Read(other), "old");

    // So does a hard link to another file at the temporary path: that file
    // is neither emptied nor put in place.
    const std::string third = m_folder + "/third";
    WritePlain(m_folder + "/keep", "keep", 0600);
    ASSERT_EQ(::link((m_folder + "/keep").c_str(), (third + ".tmp").c_str()), 0);
    EXPECT_EQ(ReplaceFile(third, "new"), EINVAL);
    EXPECT_EQ(Read(m_folder + "/keep"), "keep");
    EXPECT_FALSE(std::filesystem::exists(third));
}

TEST_F(AtomicFile, ADroppedRewriteLeavesTheOldFileAndNoTemporaryFile) {
    WritePlain(m_path, "old", 0600);
    {
        CAtomicFileWriter writer;
        ASSERT_EQ(writer.Begin(m_path), 0);
        writer.Write(std::string(200000, 'n'));
        EXPECT_EQ(Read(m_path), "old");
    }
    EXPECT_EQ(Read(m_path), "old");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));

    // What a killed writer left is taken over: its content and mode go.
    WritePlain(m_path + ".tmp", "left over by a writer that died", 0644);
    ASSERT_EQ(ReplaceFile(m_path, "new"), 0);
    EXPECT_EQ(Read(m_path), "new");
    EXPECT_EQ(Mode(m_path), 0600u);
}

// A write that fails for want of space is reported and leaves the old file.
TEST_F(AtomicFile, AFailedWriteIsReportedAndTheOldFileStays) {
    WritePlain(m_path, "old", 0600);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int error = ReplaceFile(m_path, std::string(100000, 'x'));
        ::_exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(m_path), "old");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

// Writers of one file take turns: one that starts while another is under
// way waits for its rename, then puts its own content in place whole.
TEST_F(AtomicFile, WritersOfOneFileTakeTurns) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Forked before the first writer opens anything, so that the child holds
    // no copy of its locked descriptor.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) ::_exit(2);
        ::_exit(ReplaceFile(m_path, "second") == 0 ? 0 : 1);
    }
    ::close(go[0]);
    CAtomicFileWriter first;
    ASSERT_EQ(first.Begin(m_path), 0);
    first.Write("first");
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    ASSERT_EQ(first.Commit(), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(m_path), "second");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
}

}  // namespace
