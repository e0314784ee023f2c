#pragma once
// A fresh TALMO_HOME for every test, and helpers that look at the hive
// files from outside the process's cached trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/Store.h"
#include "platform/registry/Tree.h"
#include "tests/support/Home.h"

namespace registry_test {

namespace reg = platform::registry;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts a new file in place the way another program would (not in place:
// a file changed in place within one clock tick keeps its size and times).
inline void ReplaceFile(const std::string& path, const std::string& bytes) {
    WriteFile(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

// Runs `child` in a forked process and returns its exit code (or 128 +
// the signal that ended it).
inline int RunInChild(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scopedHome.emplace("talmo-registry").Made());
        m_home = m_scopedHome->Path().string();
        m_folder = m_home + "/.config/talmo";
        m_userFile = m_folder + "/user.registry";
    }

    void TearDown() override { m_scopedHome.reset(); }

    // The hive as a store of its own would see it: straight from the file.
    reg::detail::Node ReadFresh(const std::string& file, reg::Error* error = nullptr) {
        reg::Store store(file);
        reg::detail::Node copy;
        const reg::Error e = store.Read([&](const reg::detail::Node& root) {
            copy = root;
            return reg::Error::Ok;
        });
        if (error) *error = e;
        return copy;
    }

    std::vector<std::string> FilesContaining(const std::string& part) const {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.find(part) != std::string::npos) found.push_back(entry.path().string());
        }
        return found;
    }

    static unsigned Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
    }

    std::string m_home;
    std::string m_folder;
    std::string m_userFile;
    std::optional<testsupport::ScopedTalmoHome> m_scopedHome;
};

}  // namespace registry_test
