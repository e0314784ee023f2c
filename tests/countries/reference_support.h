#pragma once
// Runs a small Python program over libphonenumber (the Debian package
// python3-phonenumbers) for the tests that compare the tables with it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Skips the test when libphonenumber is not there, fails it when its program failed.
#define TALMO_RUN_PHONENUMBERS(program, input, lines)                              \
    do {                                                                           \
        std::string error_;                                                        \
        const ERunResult result_ = RunPhonenumbers(program, input, lines, error_); \
        if (result_ == ERunResult::Missing) GTEST_SKIP() << error_;                \
        ASSERT_EQ(result_, ERunResult::Ok) << error_;                              \
    } while (false)

enum class ERunResult { Ok, Missing, Failed };

// Runs `program` with `input` on its standard input and returns its output
// lines; Missing (the caller skips) or Failed with `error` saying why.
inline ERunResult RunPhonenumbers(const std::string& program, const std::string& input, std::vector<std::string>& lines,
                                  std::string& error) {
    // Debian's own interpreter, where the package installs the module.
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    char folder[] = "/tmp/talmo-phonenumbers-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        error = "cannot make a temporary folder";
        return ERunResult::Failed;
    }
    const std::string dir = folder;
    std::ofstream(dir + "/program.py") << "try:\n    import phonenumbers\nexcept ImportError:\n"
                                          "    raise SystemExit(3)\n"
                                       << program;
    std::ofstream(dir + "/input.txt") << input;
    const std::string command = python + " " + dir + "/program.py < " + dir + "/input.txt 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    if (pipe != nullptr) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    }
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    std::remove((dir + "/program.py").c_str());
    std::remove((dir + "/input.txt").c_str());
    ::rmdir(folder);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        error = "python3 is missing: the comparison with libphonenumber needs it";
        return ERunResult::Missing;
    }
    if (WEXITSTATUS(status) == 3) {
        error = "libphonenumber for python3 is missing: install the Debian package python3-phonenumbers";
        return ERunResult::Missing;
    }
    if (WEXITSTATUS(status) != 0) {
        error = "the libphonenumber program failed: " + output;
        return ERunResult::Failed;
    }
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ERunResult::Ok;
}
