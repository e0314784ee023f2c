// Registered window messages: one number per name for every process of the
// user, kept in a locked table file in the runtime folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/RuntimeDirectory.h"
#include "platform/win/WindowMessages.h"
#include "tests/support/Home.h"

namespace {

namespace fs = std::filesystem;
using platform::win::kFirstRegisteredMessage;
using platform::win::RegisterWindowMessage;

using CScopedEnv = testsupport::ScopedVariable;

// Fixture that points TALMO_HOME at a fresh temporary folder for each test. The table file lies
// below that folder, so every test begins without one and can expect the first new name to get
// kFirstRegisteredMessage.
class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/talmo-win-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_home.emplace("TALMO_HOME", m_dir.c_str());
    }
    void TearDown() override {
        // The environment is put back before the folder it names is deleted. The error_code
        // overload keeps a failed cleanup from throwing out of TearDown.
        m_home.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path RuntimeDir() const { return m_dir / ".runtime" / "talmo"; }

    // Runs `body` in `count` child processes at once; each writes one number
    // to its pipe. Returns the numbers in child order.
    template <typename Body>
    static std::vector<uint32_t> InChildren(int count, Body body) {
        std::vector<int> pipes;
        std::vector<pid_t> children;
        // All children are started before any pipe is read, so their calls can overlap. Reading
        // inside this loop would run them one after the other.
        for (int i = 0; i < count; ++i) {
            int fds[2];
            if (::pipe(fds) != 0) return {};
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                // The child leaves through _exit, which skips exit handlers and destructors.
                // Otherwise it would go on running the test, or tear down the folder that its
                // parent still uses.
                const uint32_t number = body(i);
                const ssize_t written = ::write(fds[1], &number, sizeof number);
                ::_exit(written == sizeof number ? 0 : 1);
            }
            ::close(fds[1]);
            pipes.push_back(fds[0]);
            children.push_back(pid);
        }
        std::vector<uint32_t> numbers;
        for (int i = 0; i < count; ++i) {
            uint32_t number = 0;
            // A child that dies before writing gives end of file here and counts as 0, which is
            // also the result for a refused name, so it can't pass for a registered number.
            if (::read(pipes[i], &number, sizeof number) != sizeof number) number = 0;
            ::close(pipes[i]);
            int status = 0;
            ::waitpid(children[i], &status, 0);
            numbers.push_back(number);
        }
        return numbers;
    }

    fs::path m_dir;
    std::optional<CScopedEnv> m_home;
};

TEST_F(WindowMessagesTest, NumbersStartAtC000AndStayWithTheirNames) {
    const uint32_t first = RegisterWindowMessage("TaskbarCreated");
    const uint32_t second = RegisterWindowMessage("quennix protocol");
    EXPECT_EQ(first, kFirstRegisteredMessage);
    EXPECT_EQ(second, kFirstRegisteredMessage + 1);
    EXPECT_EQ(RegisterWindowMessage("TaskbarCreated"), first);
    EXPECT_EQ(RegisterWindowMessage("quennix protocol"), second);
    // Names compare without regard to case, as the system's atoms do.
    EXPECT_EQ(RegisterWindowMessage("QUENNIX PROTOCOL"), second);
    // A longer name that starts with a known one is a name of its own. Getting the third number
    // also shows that the repeated and upper-case calls above used none up.
    EXPECT_EQ(RegisterWindowMessage("quennix protocol v2"), kFirstRegisteredMessage + 2);
}

TEST_F(WindowMessagesTest, RefusedNames) {
    struct Case {
        const char* what;
        std::string name;
    };
    // The table holds one name per line, so a name with a line break in it would read back as two
    // entries and shift each later number. The NUL case passes its length, 7 + 1 + 8 = 16, because
    // the plain constructor would stop at the NUL.
    const Case cases[] = {
        {"empty", ""},
        {"too long", std::string(platform::win::kMaxRegisteredMessageName + 1, 'x')},
        {"line break", "quennix\nprotocol"},
        {"carriage return", "quennix\rprotocol"},
        {"NUL", std::string("quennix\0protocol", 16)},
    };
    for (const Case& c : cases) EXPECT_EQ(RegisterWindowMessage(c.name), 0u) << c.what;
    // The longest allowed name works, and nothing refused took a number.
    EXPECT_EQ(RegisterWindowMessage(std::string(platform::win::kMaxRegisteredMessageName, 'x')),
              kFirstRegisteredMessage);
}

TEST_F(WindowMessagesTest, TwoProcessesGetTheSameNumberForOneName) {
    // Registered by the parent first, so the children get the second number only if they read the
    // table that is already there.
    RegisterWindowMessage("TaskbarCreated");
    const std::vector<uint32_t> numbers = InChildren(2, [](int) { return RegisterWindowMessage("quennix protocol"); });
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0], kFirstRegisteredMessage + 1);
    EXPECT_EQ(numbers[1], numbers[0]);
    // The parent has not asked for this name before, so it has to find the entry a child added.
    EXPECT_EQ(RegisterWindowMessage("quennix protocol"), numbers[0]);
}

TEST_F(WindowMessagesTest, ProcessesRegisteringAtOnceAgree) {
    // Eight processes register the same eight names in different orders.
    constexpr int kProcesses = 8;
    // Child 3 registers names 3, 4, 5, 6, 7, 0, 1, 2. InChildren carries one number per child, so
    // each returns the sum, which does not depend on the order.
    const std::vector<uint32_t> sums = InChildren(kProcesses, [](int child) {
        uint32_t sum = 0;
        for (int i = 0; i < kProcesses; ++i)
            sum += RegisterWindowMessage("name " + std::to_string((child + i) % kProcesses));
        return sum;
    });
    std::set<uint32_t> numbers;
    for (int i = 0; i < kProcesses; ++i) numbers.insert(RegisterWindowMessage("name " + std::to_string(i)));
    // Eight distinct numbers whose lowest is the first and whose highest is the first plus 7 leave
    // no room for a gap or a double. With 0xC000 as the first, the expected sum is 8 * 49152 + 28
    // = 393244.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kProcesses));
    EXPECT_EQ(*numbers.begin(), kFirstRegisteredMessage);
    EXPECT_EQ(*numbers.rbegin(), kFirstRegisteredMessage + kProcesses - 1);
    uint32_t expectedSum = 0;
    for (const uint32_t n : numbers) expectedSum += n;
    for (const uint32_t sum : sums) EXPECT_EQ(sum, expectedSum);
}

TEST_F(WindowMessagesTest, ThreadsRegisteringOneNameAgree) {
    // Sized before the threads start, so each thread writes only its own element and nothing
    // reallocates under them. The results are read after the joins.
    std::vector<uint32_t> numbers(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < numbers.size(); ++i)
        threads.emplace_back([&numbers, i] { numbers[i] = RegisterWindowMessage("SecondApplicationStart"); });
    for (std::thread& t : threads) t.join();
    for (const uint32_t n : numbers) EXPECT_EQ(n, kFirstRegisteredMessage);
}

TEST_F(WindowMessagesTest, ACutShortLineKeepsItsNumber) {
    fs::create_directories(RuntimeDir());
    ::chmod(RuntimeDir().c_str(), 0700);
    {
        // The inner scope closes the stream, so the text is in the file before the first
        // registration reads it.
        std::ofstream table(RuntimeDir() / "window-messages", std::ios::binary);
        table << "first\nsecond";  // a registration that was cut short
    }
    EXPECT_EQ(RegisterWindowMessage("third"), kFirstRegisteredMessage + 2);
    EXPECT_EQ(RegisterWindowMessage("second"), kFirstRegisteredMessage + 1);
    EXPECT_EQ(RegisterWindowMessage("third"), kFirstRegisteredMessage + 2);
}

TEST_F(WindowMessagesTest, AFullTableRefusesNewNames) {
    fs::create_directories(RuntimeDir());
    ::chmod(RuntimeDir().c_str(), 0700);
    {
        std::ofstream table(RuntimeDir() / "window-messages", std::ios::binary);
        // Fills every number from 0xC000 to 0xFFFF, 16384 lines, with each name spelling out its
        // own number.
        for (uint32_t i = kFirstRegisteredMessage; i <= platform::win::kLastRegisteredMessage; ++i)
            table << "m" << i << "\n";
    }
    EXPECT_EQ(RegisterWindowMessage("one more"), 0u);
    // A full table still answers for names it holds. The last line, index 16383, gives 49152 +
    // 16383 = 65535.
    EXPECT_EQ(RegisterWindowMessage("m65535"), 0xFFFFu);
}

TEST_F(WindowMessagesTest, RuntimeFolderIsPrivate) {
    // This one call has to create both the folder and the table whose modes are checked below.
    ASSERT_NE(RegisterWindowMessage("x"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(RuntimeDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((RuntimeDir() / "window-messages").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder of ours that others may read is narrowed before use.
    ASSERT_EQ(::chmod(RuntimeDir().c_str(), 0755), 0);
    EXPECT_EQ(platform::win::EnsureRuntimeDirectory(), RuntimeDir().string());
    ASSERT_EQ(::stat(RuntimeDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WindowMessagesTest, ALinkInPlaceOfTheFolderOrTheTableIsRefused) {
    fs::create_directories(m_dir / ".runtime");
    fs::create_directories(m_dir / "elsewhere");
    // The link leads to a real folder of the same user, so following it would work; the refusal
    // must come from its being a link.
    fs::create_directory_symlink(m_dir / "elsewhere", RuntimeDir());
    EXPECT_EQ(platform::win::EnsureRuntimeDirectory(), "");
    EXPECT_EQ(RegisterWindowMessage("x"), 0u);

    // Removes the link itself and not the folder it points to, which makes room for a real folder
    // at the same path.
    fs::remove(RuntimeDir());
    fs::create_directories(RuntimeDir());
    ::chmod(RuntimeDir().c_str(), 0700);
    // The target does not exist. An open that follows links and creates files would make it, which
    // is what the last check looks for.
    fs::create_symlink(m_dir / "elsewhere" / "table", RuntimeDir() / "window-messages");
    EXPECT_EQ(RegisterWindowMessage("x"), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "table"));
}

// The order of choice is TALMO_HOME, then XDG_RUNTIME_DIR if it is an absolute path, then a folder
// in /tmp that carries the effective user id, so that users don't share one.
TEST(RuntimeDirectoryTest, PathFollowsTheEnvironment) {
    {
        CScopedEnv home("TALMO_HOME", "/h");
        CScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1");
        EXPECT_EQ(platform::win::RuntimeDirectoryPath(), "/h/.runtime/talmo");
    }
    {
        CScopedEnv home("TALMO_HOME", nullptr);
        CScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1");
        EXPECT_EQ(platform::win::RuntimeDirectoryPath(), "/run/user/1/talmo");
    }
    {
        CScopedEnv home("TALMO_HOME", nullptr);
        CScopedEnv runtime("XDG_RUNTIME_DIR", "relative");
        EXPECT_EQ(platform::win::RuntimeDirectoryPath(), "/tmp/talmo-" + std::to_string(::geteuid()));
    }
}

}  // namespace
