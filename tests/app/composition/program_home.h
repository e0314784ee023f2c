#pragma once
// The base of tests that start the real composition: each test runs in a
// home folder of its own (TALMO_HOME), with the framework options the
// program's tests start from (no splash, no management link, no status
// reports, no version server, no duplicate-instance protection); the
// framework is shut down and everything is put back afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/composition/Composition.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"

class ComposedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/talmo-program-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_home = pattern;
        if (const char* previous = std::getenv("TALMO_HOME")) m_previousHome = previous;
        ::setenv("TALMO_HOME", m_home.c_str(), 1);
        m_savedOptions = CTav::GetOptions();
        CTav::COptions& options = CTav::GetOptions();
        options.m_bFrameworkSplash = false;
        options.m_bManagementServiceLink = false;
        options.m_bStatusMessages = false;
        options.m_bVersionServerOff = true;
        options.m_bDuplicateInstanceProtectionOff = true;
        CTav::GetSystem()->PublishApplicationInfo();
    }
    void TearDown() override {
        CTav::GetInstance()->ShutdownTavFramework();
        m_composition.reset();
        Tav::Ng::Startup::CModuleHooks::GetInstance().RestoreDefaults();
        CTav::GetOptions() = m_savedOptions;
        if (m_previousHome.empty()) {
            ::unsetenv("TALMO_HOME");
        } else {
            ::setenv("TALMO_HOME", m_previousHome.c_str(), 1);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    std::string m_home;
    std::string m_previousHome;
    CTav::COptions m_savedOptions;
    std::unique_ptr<Talmo::App::CComposition> m_composition;
};
