// What the client tells of the computer: the system's name from an
// os-release file, the processor clock from a cpuinfo file, the memory
// figures and their units.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cmath>
#include <fstream>
#include <string>

#include "settings/SystemInfo.h"
#include "tests/support/Home.h"

namespace {

using settings::CSystemInfo;

std::string Suffix() {
    bool x64 = false;
    return CSystemInfo::IsX64System(x64) && x64 ? " (x64)" : "";
}

TEST(SystemInfo, TheSystemsNameComesFromOsRelease) {
    testsupport::TemporaryFolder folder("talmo-osrelease");
    ASSERT_TRUE(folder.Made());
    struct Case {
        const char* what;
        const char* file;  // nullptr: no file
        std::string name;
    } cases[] = {
        {"the pretty name, its quotes taken off",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes", "PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39"},
        {"only a name", "NAME=Alpine\nVERSION_ID=3.19\n", "Alpine"},
        {"neither", "ID=unknown\n", ""},
        {"no file", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder.Path() / "os-release").string();
        std::remove(path.c_str());
        if (c.file != nullptr) std::ofstream(path) << c.file;
        EXPECT_EQ(CSystemInfo::GetOsVersionName(false, path), c.name.empty() ? "" : c.name + Suffix());
        utsname system{};
        ASSERT_EQ(::uname(&system), 0);
        EXPECT_EQ(CSystemInfo::GetOsVersionName(true, path),
                  c.name.empty() ? "" : c.name + " (Build " + system.release + ")" + Suffix());
    }
}

TEST(SystemInfo, TheProcessorClockComesFromCpuinfo) {
    testsupport::TemporaryFolder folder("talmo-cpuinfo");
    ASSERT_TRUE(folder.Made());
    struct Case {
        const char* what;
        const char* file;
        int32_t mhz;
    } cases[] = {
        {"the first processor's", "processor\t: 0\ncpu MHz\t\t: 2399.998\n\nprocessor\t: 1\ncpu MHz\t\t: 800.000\n",
         2399},
        {"none given (an ARM system)", "processor\t: 0\nBogoMIPS\t: 48.00\n", -1},
        {"not a number", "cpu MHz\t\t: fast\n", -1},
        {"no colon", "cpu MHz 2000\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder.Path() / "cpuinfo").string();
        std::ofstream(path) << c.file;
        EXPECT_EQ(CSystemInfo::GetCpuMhz(path), c.mhz);
    }
    EXPECT_EQ(CSystemInfo::GetCpuMhz((folder.Path() / "missing").string()), -1);
}

TEST(SystemInfo, MemoryFiguresComeInWholeUnits) {
    for (int quantity = 0; quantity <= 5; quantity += 2) {
        SCOPED_TRACE(quantity);
        const double total = CSystemInfo::GetMemoryStatus(quantity, 0);
        const double available = CSystemInfo::GetMemoryStatus(quantity + 1, 0);
        EXPECT_GT(total, 0);
        EXPECT_LE(available, total);
        // Whole units: the fraction is dropped.
        const double mib = CSystemInfo::GetMemoryStatus(quantity, 2);
        EXPECT_EQ(mib, std::floor(mib));
        EXPECT_EQ(mib, std::floor(CSystemInfo::GetMemoryStatus(quantity, 1) / 1024));
    }
}

}  // namespace
