#pragma once
// A fresh TALMO_HOME (and XDG folders) for every test.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Home.h"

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
        ASSERT_TRUE(m_scopedHome.emplace("talmo-shell").Made());
        m_home = m_scopedHome->Path().string();
        m_scopedHome->Set("XDG_CONFIG_HOME", m_home + "/config");
        m_scopedHome->Set("XDG_DATA_HOME", m_home + "/data");
    }
    void TearDown() override { m_scopedHome.reset(); }
    std::string m_home;
    std::optional<testsupport::ScopedTalmoHome> m_scopedHome;
};

}  // namespace shell_test
