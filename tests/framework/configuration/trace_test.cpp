// The trace and storage elements, the memory trace's configuration and the
// log viewer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ConfigFixture.h"
#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/configuration/elements/TraceElements.h"
#include "framework/configuration/trace/OpenFile.h"

namespace config_test {
namespace {

using cfg::CConfigurationStore;
using cfg::CConfigurationValue;
using Tav::Ng::LogTrace::CActivityElement;
using Tav::Ng::LogTrace::CApplicationPartElement;
using Tav::Ng::Storage::CStorageElement;
using Tav::Ng::Synchronization::CFrameworkLock;

// Fills a store by hand and reads it back through configuration elements, with no configuration
// file or service in between.
class ElementTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        m_store.SetRootBase();
    }
    // Holds the framework lock for this one insertion only. The tests put their values first and
    // take their own lock afterwards for the enumeration.
    void Put(const std::string& key, const std::string& name, int32_t value) {
        CFrameworkLock lock;
        m_store.InsertLoaded(key, name, Int(value));
    }
    CConfigurationStore m_store;
};

TEST_F(ElementTest, StorageElementsTakeTheirDefaults) {
    struct Case {
        int32_t kind;
        bool file;
        int32_t maxFileSize;  // file elements only
    };
    // 52428800 is 50 * 1024 * 1024 and 262144000 is 250 * 1024 * 1024, so of the file elements
    // only the log kind has the smaller limit.
    const Case cases[] = {
        {CStorageElement::lkLog, true, 52428800},     {CStorageElement::lkTrace, true, 262144000},
        {CStorageElement::lkStatus, true, 262144000}, {CStorageElement::lkFunStatus, true, 262144000},
        {CStorageElement::lkLog, false, 0},
    };
    for (const Case& c : cases) {
        CStorageElement element(c.kind, c.file);
        EXPECT_EQ(element.IsFileElement(), c.file);
        EXPECT_EQ(element.m_enable, 0) << "disabled until configured";
        // The subkey must exist for the enumeration to find an element in it. A value that the
        // element does not know creates it and leaves the element's own values to their defaults.
        // The kind under test decides the default, not the key, which is the same in each pass.
        Put("\\storage\\log\\local", "unrelated", 1);
        // Released at the end of the pass, before the next Put takes the lock again.
        CFrameworkLock lock;
        ASSERT_TRUE(m_store.EnumerateSubKeysInScope("\\storage\\log", element, 0)) << c.kind;
        EXPECT_EQ(element.m_enable, 1);
        EXPECT_EQ(element.m_text, "");
        if (c.file) {
            EXPECT_EQ(element.m_maxFileSize, c.maxFileSize) << c.kind;
        }
    }
    // Configured values must win over both defaults: 1000 in place of 262144000, and 0 in place of
    // the 1 that enumeration gives an element without an "enable" value.
    CStorageElement file(CStorageElement::lkTrace, true);
    Put("\\storage\\trace\\local", "maxfilesize", 1000);
    Put("\\storage\\trace\\local", "enable", 0);
    CFrameworkLock lock;
    ASSERT_TRUE(m_store.EnumerateSubKeysInScope("\\storage\\trace", file, 0));
    EXPECT_EQ(file.m_maxFileSize, 1000);
    EXPECT_EQ(file.m_enable, 0);
}

// A subkey that lacks one of the needed values is passed over, not returned half filled. Each tree
// holds one complete subkey and one without "enable", so the first call finds an element and the
// continuation finds none.
TEST_F(ElementTest, ActivityElementsNeedEveryValue) {
    Put("\\act\\complete", "applicationpart", 1);
    Put("\\act\\complete", "activity", 2);
    Put("\\act\\complete", "enable", 1);
    Put("\\act\\noenable", "applicationpart", 1);
    Put("\\act\\noenable", "activity", 2);
    Put("\\part\\complete", "applicationpart", 3);
    // A 0 still counts as present: completeness depends on the value being there, not on what it
    // says.
    Put("\\part\\complete", "enable", 0);
    Put("\\part\\noenable", "applicationpart", 4);
    CFrameworkLock lock;
    CActivityElement activity;
    ASSERT_TRUE(m_store.EnumerateSubKeysInScope("\\act", activity, 0));
    EXPECT_EQ(activity.GetKey(), "\\act\\complete");
    EXPECT_EQ(activity.m_activity, 2);
    EXPECT_FALSE(m_store.ContinueEnumeration(activity));
    CApplicationPartElement part;
    ASSERT_TRUE(m_store.EnumerateSubKeysInScope("\\part", part, 0));
    EXPECT_EQ(part.GetKey(), "\\part\\complete");
    EXPECT_EQ(part.m_applicationPart, 3);
    EXPECT_FALSE(m_store.ContinueEnumeration(part));
}

// A set listener of application parts that keeps what it is told.
class Parts final : public cfg::IPushServiceSet {
public:
    // The element is created here and deleted in DestroyElement; between the two calls the push
    // service holds it.
    cfg::CConfigurationBindings* CreateElement(void*, const std::string&) override {
        return new CApplicationPartElement;
    }
    void IPushServiceSetChange(void*, const std::string& key, const cfg::CConfigurationBindings*,
                               const cfg::CConfigurationBindings* element) override {
        // The cast relies on CreateElement, which makes nothing but CApplicationPartElement
        // objects.
        heard.push_back("change " + key +
                        " enable=" + std::to_string(static_cast<const CApplicationPartElement*>(element)->m_enable));
    }
    void IPushServiceSetDelete(void*, const std::string& key, const cfg::CConfigurationBindings*) override {
        heard.push_back("delete " + key);
    }
    void OnSetChangesApplied(void*) override {}
    void DestroyElement(void*, const std::string&, cfg::CConfigurationBindings* element) override { delete element; }
    std::vector<std::string> heard;
};

TEST_F(ElementTest, AnApplicationPartWithoutEnableIsNoElement) {
    cfg::CPushService push(m_store);
    Parts parts;
    push.RegisterSet("\\part", &parts, &parts);
    // Plays one configuration change: reads the old value, alters the store, then tells the push
    // service. The old value must be read first because the store no longer has it afterwards, and
    // the service is called with the store already in its new state.
    const auto apply = [&](const char* key, const char* name, std::optional<int32_t> value) {
        // Held over all the steps, so that the store and the service change together.
        CFrameworkLock lock;
        CConfigurationValue old;
        const bool hasOld = m_store.GetValue(key, name, old);
        if (value) {
            m_store.InsertLoaded(key, name, Int(*value));
        } else {
            m_store.RemoveValue(key, name);
        }
        // A removal has no new value, so the old one fills that argument and !value marks the
        // change as a removal.
        push.ApplyChange(key, name, hasOld, old, value ? Int(*value) : old, !value, true, true);
    };
    apply("\\part\\p", "applicationpart", 1);    // incomplete: nothing
    apply("\\part\\p", "enable", 1);             // complete now
    apply("\\part\\p", "enable", std::nullopt);  // incomplete again: deleted
    // Three changes give two entries. Had the incomplete element been reported, or the removal of
    // "enable" been told as a change, the list would differ.
    EXPECT_EQ(parts.heard, (std::vector<std::string>{"change \\part\\p enable=1", "delete \\part\\p"}));
    // The service holds a pointer to parts, which is destroyed before push because it was declared
    // later, so it has to be unregistered first.
    push.UnregisterSet(&parts, false, "");
}

// ------------------------------------------------------------- the viewer

class Windows final : public cfg::IDesktopWindows {
public:
    // The test fills the list of windows; the handles that the code under test brings forward are
    // collected in restored.
    std::vector<cfg::CDesktopWindow> ListVisibleWindows() override { return windows; }
    void MinimizeAndRestore(uintptr_t handle) override { restored.push_back(handle); }
    std::vector<cfg::CDesktopWindow> windows;
    std::vector<uintptr_t> restored;
};

// Replaces the desktop by two things a test can inspect: a list of fake windows and a script that
// stands in for xdg-open.
class ViewerTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        m_logs = m_home + "/logs";
        m_bin = m_home + "/bin";
        std::filesystem::create_directories(m_logs);
        std::filesystem::create_directories(m_bin);
        // A viewer that writes its arguments, one a line, and whether a
        // shell ran it (a shell would have run the file's name too).
        m_record = m_home + "/opened";
        // The script appends, so a second start would show as extra lines. printf with %s writes
        // each argument unchanged, whatever characters it has.
        std::ofstream(m_bin + "/xdg-open")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << m_record << "'\n";
        ::chmod((m_bin + "/xdg-open").c_str(), 0755);
        // The old PATH is kept for TearDown. The script's folder goes in front of it, so that the
        // script is found before an installed xdg-open.
        if (const char* path = std::getenv("PATH")) m_path = path;
        ::setenv("PATH", (m_bin + ":" + m_path).c_str(), 1);
        cfg::FrameworkHooks().logFolder = m_logs;
        cfg::FrameworkHooks().windows = &m_windows;
    }
    void TearDown() override {
        ::setenv("PATH", m_path.c_str(), 1);
        ConfigTest::TearDown();
    }
    // What the viewer was given, once it has written it.
    std::string Opened() {
        std::string text;
        // The number of tries is bounded: if no viewer writes, the text read so far is returned
        // and the caller's comparison fails instead of hanging.
        for (int i = 0; i < 4000; ++i) {
            std::ifstream in(m_record);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The script ends each argument with a newline, so a text without one at its end is
            // still being written.
            if (!text.empty() && text.back() == '\n') break;
            platform::Event().Wait(5);  // the viewer runs on its own
        }
        return text;
    }
    std::string LogFile(const std::string& name) {
        const std::string path = m_logs + "/" + name;
        std::ofstream(path) << "log\n";
        return path;
    }

    Windows m_windows;
    std::string m_logs, m_bin, m_record, m_path;
};

TEST_F(ViewerTest, AViewerThatShowsTheFileIsBroughtToTheFront) {
    // The name asked for below differs from this one in letter case and has no folder, so only a
    // window title can satisfy the request.
    const std::string file = LogFile("App[0].log");
    // Window 3 matches in spite of other letter case and 300 characters in front of the name.
    // Window 4 would match too, so the single restored handle shows that the first match ends the
    // search.
    m_windows.windows = {
        {1, "Terminal"}, {2, ""}, {3, std::string(300, 'x') + " - " + "APP[0].LOG"}, {4, "app[0].log"}};
    EXPECT_TRUE(Tav::Ng::LogTrace::OpenFileOrActivateWindow("app[0].log"));
    EXPECT_EQ(m_windows.restored, (std::vector<uintptr_t>{3}));
    EXPECT_FALSE(std::filesystem::exists(m_record)) << "no second viewer";
}

TEST_F(ViewerTest, OtherwiseTheDesktopViewerOpensTheFileWithoutAShell) {
    // In a shell the semicolon would end the command and "touch pwned" would run as the next one,
    // leaving a file behind.
    const std::string file = LogFile("odd name; touch pwned $(id).log");
    ASSERT_TRUE(Tav::Ng::LogTrace::OpenFileOrActivateWindow(file));
    // The viewer is given the resolved path, so the expected text is resolved as well in case the
    // test folder lies behind a symbolic link.
    EXPECT_EQ(Opened(), std::filesystem::canonical(file).string() + "\n") << "one argument, as it is";
    EXPECT_FALSE(std::filesystem::exists(m_logs + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ViewerTest, OnlyFilesOfTheLogFolderAreOpened) {
    const std::string outside = m_home + "/outside.log";
    std::ofstream(outside) << "secret\n";
    std::filesystem::create_symlink(outside, m_logs + "/link.log");
    std::filesystem::create_directories(m_logs + "/sub");
    // The second and third paths begin with the log folder but lead out of it, so comparing the
    // start of the text would not refuse them. The folders exist but are not regular files.
    const std::string refused[] = {
        outside,
        m_logs + "/../outside.log",
        m_logs + "/link.log",
        m_logs + "/sub",
        m_logs,
        m_logs + "/missing.log",
        "",
        "relative.log",
    };
    for (const std::string& file : refused) EXPECT_FALSE(Tav::Ng::LogTrace::OpenFileOrActivateWindow(file)) << file;
    // Without a configured folder even a file that really lies there is refused.
    cfg::FrameworkHooks().logFolder.clear();
    EXPECT_FALSE(Tav::Ng::LogTrace::OpenFileOrActivateWindow(LogFile("a.log"))) << "no log folder, no viewer";
    EXPECT_FALSE(std::filesystem::exists(m_record));
}

}  // namespace
}  // namespace config_test
