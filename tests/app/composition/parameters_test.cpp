// The user's parameters file: read only when it is a private regular file,
// every line name=value, the configuration's key and vector of the right
// length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "app/composition/Parameters.h"
#include "tests/support/Home.h"

namespace {

namespace fs = std::filesystem;
using Talmo::App::CheckParameters;
using Talmo::App::ReadParameters;

class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.Made());
        m_dir = m_folder.Path();
        m_path = (m_dir / "parameters").string();
    }
    void Write(const std::string& text, mode_t mode = 0600) {
        std::ofstream(m_path) << text;
        ::chmod(m_path.c_str(), mode);
    }
    testsupport::TemporaryFolder m_folder{"talmo-parameters"};
    fs::path m_dir;
    std::string m_path;
};

TEST_F(ParametersTest, APrivateFileGivesItsParametersWithLowerCaseNames) {
    Write("# the configuration's key\nAesKey = 0123456789abcdef0123456789abcdef\n\naesiv=0123456789abcdef\r\nx=a=b\n");
    std::map<std::string, std::string> parameters{{"kept", "1"}};
    std::string error;
    ASSERT_TRUE(ReadParameters(m_path, parameters, error)) << error;
    EXPECT_EQ(parameters, (std::map<std::string, std::string>{{"aeskey", "0123456789abcdef0123456789abcdef"},
                                                              {"aesiv", "0123456789abcdef"},
                                                              {"x", "a=b"},
                                                              {"kept", "1"}}));
    EXPECT_TRUE(CheckParameters(parameters, error)) << error;
}

TEST_F(ParametersTest, AMissingFileGivesNone) {
    std::map<std::string, std::string> parameters;
    std::string error;
    EXPECT_TRUE(ReadParameters(m_path, parameters, error));
    EXPECT_TRUE(parameters.empty());
}

TEST_F(ParametersTest, AnythingButAPrivateWellFormedFileIsRefusedWithPathAndReason) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"readable by others", [&] { Write("aeskey=x\n", 0644); }, "mode 0644"},
        {"writable by the group", [&] { Write("aeskey=x\n", 0620); }, "mode 0620"},
        {"a symbolic link",
         [&] {
             std::ofstream(m_dir / "elsewhere") << "aeskey=x\n";
             ::chmod((m_dir / "elsewhere").c_str(), 0600);
             fs::create_symlink(m_dir / "elsewhere", m_path);
         },
         "symbolic link"},
        {"a folder", [&] { fs::create_directory(m_path); }, "not a regular file"},
        {"a FIFO (must not block)", [&] { ::mkfifo(m_path.c_str(), 0600); }, "not a regular file"},
        {"a line without =", [&] { Write("aeskey\n"); }, "line 1 is not name=value"},
        {"an empty name", [&] { Write("# fine\n = value\n"); }, "line 2 is not name=value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
        c.make();
        std::map<std::string, std::string> parameters;
        std::string error;
        EXPECT_FALSE(ReadParameters(m_path, parameters, error));
        EXPECT_TRUE(parameters.empty());
        EXPECT_EQ(error.rfind(m_path, 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(ParametersTest, TheKeyAndVectorMustHaveTheirLengthsAndNeverAppearInTheError) {
    const std::string secret = "short-secret-key";
    std::string error;
    EXPECT_FALSE(CheckParameters({{"aeskey", secret}}, error));
    EXPECT_NE(error.find("\"aeskey\" must be 32 characters long, not 16"), std::string::npos) << error;
    EXPECT_EQ(error.find(secret), std::string::npos);
    EXPECT_FALSE(CheckParameters({{"aesiv", "0123456789abcdef0"}}, error));
    EXPECT_NE(error.find("\"aesiv\" must be 16 characters"), std::string::npos) << error;
    EXPECT_TRUE(CheckParameters({{"other", "x"}}, error));
}

}  // namespace
