#pragma once
// A private language folder for a test, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/LanguageFiles.h"

class LanguageFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/talmo-lang-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = std::string(pattern) + "/";
        settings::SetLanguageFolder(m_folder);
    }
    void TearDown() override {
        settings::SetLanguageFolder("");
        std::filesystem::remove_all(m_folder);
    }
    // Writes the bytes as they stand (line ends included).
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string m_folder;
};
