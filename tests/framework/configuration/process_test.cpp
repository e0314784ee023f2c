// The registry store between processes: a writer killed half-way leaves the
// old or the new tree, and another process reads what one wrote, through
// the configuration store and through talmo-tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "ConfigFixture.h"
#include "framework/configuration/Configuration.h"
#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/registry/PhysicalStoreReg.h"

// Runs code in separate processes and checks what they leave in the registry store or read from
// it. Spawn starts either this binary again, with ChildProcess.Body selected, or talmo-tool, and
// hands back the read end of a pipe. Environment variables tell a child of this binary its mode
// and pipe descriptor, and a reader also its key and name. Body passes on to WriteForever or
// ReadValue, and results come back as pipe bytes and an exit code. Where output matters, ReadAll
// runs before Wait, so a child cannot hang on a full pipe while its parent waits.
extern char** environ;

namespace config_test {
namespace {

using cfg::CConfiguration;
using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using cfg::CPushService;
using Tav::Ng::Synchronization::CFrameworkLock;

constexpr const char* kChildVariable = "TALMO_CONFIG_TEST_CHILD";
constexpr const char* kFdVariable = "TALMO_CONFIG_TEST_FD";

// The killed writer's rounds: a long text naming its round, then a counter.
std::string Blob(uint32_t round) {
    // Round 27 gives "27:" followed by 131072 times 'b', since 27 % 26 is 1. Neighbouring rounds
    // use different letters, so a text mixed from two of them does not match.
    return std::to_string(round) + ":" + std::string(128 * 1024, static_cast<char>('a' + round % 26));
}

// A configuration of the registry kind for computer pc1.
struct RegistryConfiguration {
    // The overrides are set before Init and Start, so that both run with the registry kind and
    // pc1.
    RegistryConfiguration() {
        cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
        cfg::FrameworkTestOverrides().computerName = "pc1";
        configuration.Init();
        configuration.Start();
    }
    // The order of the members matters: push takes the store, and configuration takes both, so the
    // store is built first and destroyed last.
    CConfigurationStore store;
    CPushService push{store};
    CConfiguration configuration{store, push};
};

// Writes rounds until killed, a byte to `fd` after each.
int WriteForever(int fd) {
    RegistryConfiguration config;
    RecordingOwner owner;
    uint32_t round = 0;
    {
        CFrameworkLock lock;
        CConfigurationValue counter;
        // A new writer goes on from the stored counter; without one, round stays 0 and the first
        // round written is 1.
        if (config.store.GetValue("\\crash", "counter", counter)) round = static_cast<uint32_t>(counter.GetInteger());
    }
    // The owner's results add up over the rounds, two for each: the first pass waits for 2
    // results, the second for 4.
    for (size_t done = 0;; done += 2) {
        ++round;
        {
            CFrameworkLock lock;
            config.store.WriteValue("\\crash", "blob", Str(Blob(round)), &owner, 1, false);
            // The counter goes after the blob, so a kill between the two can leave the counter one
            // round behind but not ahead.
            config.store.WriteValue("\\crash", "counter", Int(static_cast<int32_t>(round)), &owner, 2, true);
        }
        if (!owner.WaitFor(done + 2)) return 3;
        // The byte goes out only after both writes have reported back, so a parent that reads it
        // knows that one round is complete.
        if (::write(fd, "r", 1) != 1) return 4;
    }
}

// Writes the value of (key, name) to `fd`.
int ReadValue(int fd) {
    RegistryConfiguration config;
    // The exit codes tell the failures apart: 2 for a configuration that did not load, 3 for a
    // value not found, 4 for a short or failed write.
    if (!config.configuration.IsLoaded()) return 2;
    CFrameworkLock lock;
    CConfigurationValue value;
    if (!config.store.GetValue(std::getenv("TALMO_CONFIG_TEST_KEY"), std::getenv("TALMO_CONFIG_TEST_NAME"), value))
        return 3;
    const std::string text =
        value.GetType() == CConfigurationValue::vtInteger ? std::to_string(value.GetInteger()) : value.GetText();
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4;
}

// The body of the child processes that the tests below start: this test
// binary again, with this one test selected.
TEST(ChildProcess, Body) {
    const char* mode = std::getenv(kChildVariable);
    // In an ordinary run of the whole binary the variable is not set, and this test must not start
    // writing.
    if (mode == nullptr) GTEST_SKIP() << "runs only in a child process";
    const int fd = std::atoi(std::getenv(kFdVariable));
    // Any mode other than "writer" reads a value; the tests pass "reader".
    const int code = std::string(mode) == "writer" ? WriteForever(fd) : ReadValue(fd);
    // _exit does not flush the stdio buffers, so this is done by hand first.
    std::fflush(nullptr);
    ::_exit(code);
}

// Starts `program` with `args` and extra environment variables; its fd 3
// is the write end of a pipe whose read end comes back, and, with
// `capture`, its standard output goes there too.
pid_t Spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string> variables, int& readEnd,
            bool capture = false) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    variables.push_back(std::string(kFdVariable) + "=3");
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        // The child runs one named test: the parent's shard must not hide it.
        if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) == 0 || std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) == 0 ||
            std::strncmp(*e, "GTEST_SHARD_STATUS_FILE=", 24) == 0)
            continue;
        envp.push_back(*e);
    }
    // The pointers lead into the strings of the by-value parameters, which live until the spawn is
    // over. Nothing may be added to variables after this loop, as the strings could move.
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    // The program name becomes argv[0]; it goes in before the pointers are taken, because the
    // insertion moves the other strings.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first: when it is fd 3 itself, closing it after the
    // dup2 would close the write end just put there.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    if (capture) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than setting errno; a failure becomes pid -1, and
    // the caller still gets a read end.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    readEnd = pipeFds[0];
    return pid;
}

// The loop ends at end of file, which comes once no process holds the write end any more. That is
// why Spawn closes the parent's copy. The descriptor is closed here, so callers must not close it
// again.
std::string ReadAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// Maps death by a signal to 128 plus its number, as shells do: SIGKILL is 9 and gives 137, which
// differs from the child's own codes 2, 3 and 4.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::string kSelf = "/proc/self/exe";
const std::string kChildTest = "--gtest_filter=ChildProcess.Body";

class ProcessTest : public ConfigTest {};

TEST_F(ProcessTest, AWriterKilledAtAnyPointLeavesTheOldOrTheNewTree) {
    // The fixed seed repeats the same delays in each run, though the point the writer has reached
    // still depends on timing.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    uint32_t lastRound = 0;
    for (int attempt = 0; attempt < 15; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        int progress = -1;
        const pid_t pid = Spawn(kSelf, {kChildTest}, {std::string(kChildVariable) + "=writer"}, progress);
        ASSERT_GT(pid, 0);
        char byte;
        // Blocks until a round is complete, so the keys exist when the kill comes. The result is
        // asserted only after the child is killed and reaped, so that a failure leaves no writer
        // running.
        const bool wrote = ::read(progress, &byte, 1) == 1;                       // a round is done
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));  // a random point to kill at
        ::kill(pid, SIGKILL);
        ::close(progress);
        ASSERT_EQ(Wait(pid), 128 + SIGKILL) << "the writer stopped by itself";
        ASSERT_TRUE(wrote);

        // A fresh store of this process loads what the file holds.
        CConfigurationStore store;
        store.SetMachineBase("pc1");
        cfg::CPhysicalStoreReg registry;
        store.SetPhysicalStore(&registry);
        RecordingOwner owner;
        {
            // Load only starts the work and reports through the owner; the lock is released before
            // the wait below.
            CFrameworkLock lock;
            ASSERT_EQ(store.Load(&owner, 0), cfg::kStorePending);
        }
        ASSERT_TRUE(owner.WaitFor(1));
        ASSERT_TRUE(owner.Results()[0].success);
        CFrameworkLock lock;
        CConfigurationValue blob, counter;
        ASSERT_TRUE(store.GetValue("\\crash", "blob", blob));
        ASSERT_TRUE(store.GetValue("\\crash", "counter", counter));
        // stoul stops at the colon, so "27:bbb..." gives 27.
        const uint32_t round = static_cast<uint32_t>(std::stoul(blob.GetText()));
        EXPECT_EQ(blob.GetText(), Blob(round)) << "a whole value of one round";
        const uint32_t count = static_cast<uint32_t>(counter.GetInteger());
        // With blob 8, a counter of 8 or 7 passes; 9 or 6 would fail.
        EXPECT_TRUE(count == round || count + 1 == round) << count << " " << round;
        // Equal rounds are allowed: after blob 8 with counter 7, the next writer starts by writing
        // round 8 again.
        EXPECT_GE(round, lastRound);
        lastRound = round;
    }
    for (const auto& entry : std::filesystem::directory_iterator(RegistryFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
}

TEST_F(ProcessTest, AnotherProcessReadsWhatOneWroteThroughTheStore) {
    {
        // This configuration is gone before the children start, so they read what was stored and
        // not this process's memory.
        RegistryConfiguration config;
        RecordingOwner owner;
        {
            CFrameworkLock lock;
            config.store.WriteValue("\\shared", "Greeting", Str("hello from the first process"), &owner, 1, false);
            config.store.WriteValue("\\machines\\pc1\\system\\net", "port", Int(5060), &owner, 2, true);
        }
        ASSERT_TRUE(owner.WaitFor(2));
    }
    // The readers spell key and name in another case than the writer, and "net" without a leading
    // backslash must be found below \machines\pc1\system.
    const std::pair<std::vector<std::string>, std::string> reads[] = {
        {{"TALMO_CONFIG_TEST_KEY=\\Shared", "TALMO_CONFIG_TEST_NAME=greeting"}, "hello from the first process"},
        {{"TALMO_CONFIG_TEST_KEY=net", "TALMO_CONFIG_TEST_NAME=Port"}, "5060"},
    };
    for (const auto& [variables, expected] : reads) {
        std::vector<std::string> env = variables;
        env.push_back(std::string(kChildVariable) + "=reader");
        int out = -1;
        const pid_t pid = Spawn(kSelf, {kChildTest}, env, out);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ReadAll(out), expected);
        EXPECT_EQ(Wait(pid), 0);
    }
}

TEST_F(ProcessTest, TalmoToolReadsTheTreeThroughTheStore) {
    const std::string tool = std::string(TALMO_BINARY_DIR) + "/tools/talmo-tool";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "talmo-tool is not built";
    // The override exists only in this process, so it is cleared before the name is asked for;
    // otherwise the value for "rel" would land under a computer the tool does not look at.
    cfg::FrameworkTestOverrides().computerName.clear();  // the tool goes by the host name too
    const std::string host = cfg::GetComputerName();
    {
        cfg::FrameworkTestOverrides().storeKind = cfg::cskRegistry;
        CConfigurationStore store;
        CPushService push(store);
        CConfiguration configuration(store, push);
        configuration.Init();
        configuration.Start();
        RecordingOwner owner;
        {
            CFrameworkLock lock;
            store.WriteValue("\\tool\\a", "text", Str("line\tone"), &owner, 1, false);
            store.WriteValue("\\tool\\a\\b", "number", Int(-7), &owner, 2, false);
            store.WriteValue("\\tool\\a", "secret", Str("00ff", true), &owner, 3, false);
            store.WriteValue("\\machines\\" + host + "\\system\\rel", "v", Int(1), &owner, 4, true);
        }
        ASSERT_TRUE(owner.WaitFor(4));
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // A tab inside a value is printed as a backslash and a t, while real tabs separate the columns
    // of a list. An unknown value exits with 1, a get without a value name with 2, both with empty
    // output.
    const Case cases[] = {
        {{"config", "get", "\\TOOL\\A", "Text"}, 0, "line\\tone\n"},
        {{"config", "get", "\\tool\\a\\b", "number"}, 0, "-7\n"},
        {{"config", "get", "\\tool\\a", "secret"}, 0, "(encrypted)\n"},
        {{"config", "get", "rel", "v"}, 0, "1\n"},
        {{"config", "get", "\\tool\\a", "missing"}, 1, ""},
        {{"config", "list", "\\tool"},
         0,
         "\\tool\\a\tsecret\t(encrypted)\n\\tool\\a\ttext\tline\\tone\n\\tool\\a\\b\tnumber\t-7\n"},
        {{"config", "get", "\\tool"}, 2, ""},
    };
    for (const Case& c : cases) {
        int out = -1;
        const pid_t pid = Spawn(tool, c.args, {}, out, true);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ReadAll(out), c.out) << c.args[1] << " " << c.args[2];
        EXPECT_EQ(Wait(pid), c.code) << c.args[1] << " " << c.args[2];
    }
}

}  // namespace
}  // namespace config_test
