#pragma once
// A test's peer program (the test service, a server of a standard protocol)
// run as a child process: its standard output into a file, lines to its
// standard input through a pipe, nothing else of the test process with it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The whole text of a file (empty when it cannot be read).
std::string ReadFileText(const std::filesystem::path& path);

// The first whole line a program writes to `output`, once it is there;
// empty when none came within `bound` (another process: polled until then).
std::string FirstLineOf(const std::filesystem::path& output,
                        std::chrono::milliseconds bound = std::chrono::seconds(20));

// Starts `argv` (the program, found on PATH when its name has no slash,
// first) as a child that ends with this test: it gets SIGTERM as soon as the
// thread that started it ends, however it ends (a crash, a death test's
// child leaving with _Exit, a time-out's kill), so no peer outlives its test.
// Start peers from the thread that stays for their life (the test's own).
// `streams` are (descriptor of this process, descriptor in the child) pairs
// set up in the child; every other descriptor is closed there. `environment`
// null: this process's own. The child's id, -1 when it could not be started.
pid_t SpawnTied(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& streams = {},
                char* const* environment = nullptr);

class SpawnedProgram {
public:
    SpawnedProgram() = default;
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;
    // Stops it (SIGTERM) when it still runs.
    ~SpawnedProgram();

    // Starts `argv` (as SpawnTied does: it ends with the test at the latest)
    // with its standard output written to `output` (made 0600), and
    // its standard error too with `errorsToo`. Its standard input stays open
    // until it is stopped (some servers end at its end). False when it could
    // not be started.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& output, bool errorsToo = false);
    // Writes all of `text` to its standard input.
    bool Write(const std::string& text);
    // True once it has ended (and is reaped).
    bool Ended();
    // Ends it with SIGTERM; its exit status (-1 when it did not exit).
    int Stop();
    // Waits until it ends by itself; its exit status (-1 when it did not exit).
    int Wait();
    bool Running() const { return m_pid > 0; }
    // Its process id while it runs (-1 before and after).
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

}  // namespace testsupport
