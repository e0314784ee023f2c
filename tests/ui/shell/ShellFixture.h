#pragma once
// A fresh TALMO_HOME (and XDG folders) for every test.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell_test {

// The programs that use the shell ignore SIGPIPE before anything else (a
// TLS write through libcurl, an SFTP upload or a second start's signal to a
// detector that just went can raise it); so does this test program.
inline const bool kSigpipeIgnored = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}();

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/talmo-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        for (const char* name : {"TALMO_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* previous = std::getenv(name);
            m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        }
        ::setenv("TALMO_HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    std::string m_home;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace shell_test
