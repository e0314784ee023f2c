#pragma once
// A stand-in for the desktop's link handler: an "xdg-open" first on PATH
// that appends each argument it gets, one per line, to a file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Home.h"

namespace skinnedtest {

class LinkOpenerStub {
public:
    LinkOpenerStub()
        : m_folder(std::filesystem::temp_directory_path() / ("talmo-xdg-open-" + std::to_string(::getpid()))),
          m_path("PATH", (m_folder.string() + ":" + Path()).c_str()) {
        std::filesystem::create_directories(m_folder);
        m_record = (m_folder / "opened.txt").string();
        std::filesystem::remove(m_record);
        const std::string script = (m_folder / "xdg-open").string();
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_record
                              << ".part'; done\nmv '" << m_record << ".part' '" << m_record << "'\n";
        ::chmod(script.c_str(), 0700);
    }
    ~LinkOpenerStub() { std::filesystem::remove_all(m_folder); }

    // What the handler was given, once it has run (waits up to 10 s for it).
    std::string WaitForOpened() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(m_record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::ifstream in(m_record);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Opened() const { return std::filesystem::exists(m_record); }

private:
    static std::string Path() {
        const char* path = std::getenv("PATH");
        return path != nullptr ? path : "/usr/bin:/bin";
    }
    std::filesystem::path m_folder;
    testsupport::ScopedVariable m_path;
    std::string m_record;
};

}  // namespace skinnedtest
