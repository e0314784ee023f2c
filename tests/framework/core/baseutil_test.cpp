#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/base/TavBase.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

// ---------------------------------------------------------------- error names

TEST(Win32ErrorName, NamesAndExceptions) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "NO_ERROR"},
        {2, "ERROR_FILE_NOT_FOUND"},
        {3, "The system cannot find the path specified"},
        {5, "ERROR_ACCESS_DENIED"},
        {34, "ERROR_WRONG_DISK"},
        {35, "Unspecified error"},
        {37, "Unspecified error"},
        {87, "ERROR_INVALID_PARAMETER"},
        {183, "ERROR_ALREADY_EXISTS"},
        {194, "ERROR_ITERATED_DATA_EXCEEDS_64k"},
        {199, "ERROR_AUTODATASEG_EXCEEDS_64k"},
        {995, "ERROR_OPERATION_ABORTED"},
        {997, "ERROR_IO_PENDING"},
        {1000, "Unspecified error"},
        {1250, "ERROR_DOMAIN_CONTROLLER_EXISTS"},
        {1251, "Unspecified error"},
        {2202, "ERROR_BAD_USERNAME"},
        {2250, "ERROR_NOT_CONNECTED"},
        {2401, "ERROR_OPEN_FILES"},
        {2402, "ERROR_ACTIVE_CONNECTIONS"},
        {2403, "Unspecified error"},
        {2404, "ERROR_DEVICE_IN_USE"},
        {8200, "ERROR_DS_NOT_INSTALLED"},
        {0xFFFFFFFEu, "Unspecified error"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(CTavBase::GetWin32ErrorName(code), name) << code;
}

TEST(Win32ErrorName, TableHoldsExactlyTheKnownCodes) {
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {0, 34},      {36, 36},     {38, 39},     {50, 72},     {80, 80},     {82, 89},     {100, 114},   {117, 162},
        {164, 164},   {167, 167},   {170, 170},   {173, 174},   {180, 180},   {182, 183},   {186, 203},   {205, 210},
        {212, 212},   {214, 216},   {230, 234},   {240, 240},   {254, 255},   {259, 259},   {266, 267},   {275, 278},
        {282, 282},   {288, 288},   {298, 301},   {317, 317},   {487, 487},   {534, 536},   {994, 999},   {1001, 1022},
        {1051, 1082}, {1100, 1132}, {1140, 1142}, {1150, 1173}, {1200, 1250}, {2108, 2108}, {2202, 2202}, {2250, 2250},
        {2401, 2402}, {2404, 2404}, {8200, 8200}};
    std::set<uint32_t> expected;
    for (const auto& [first, last] : ranges)
        for (uint32_t code = first; code <= last; ++code) expected.insert(code);
    ASSERT_EQ(expected.size(), 371u);

    std::set<uint32_t> named;
    std::set<std::string> names;
    for (uint32_t code = 0; code < 20000; ++code) {
        const std::string name = CTavBase::GetWin32ErrorName(code);
        if (name == "Unspecified error") continue;
        named.insert(code);
        names.insert(name);
        if (code != 0 && code != 3) {
            EXPECT_EQ(name.rfind("ERROR_", 0), 0u) << code << " " << name;
        }
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(names.size(), 371u);  // no name twice
}

TEST(Win32ErrorName, LastErrorNamesTheFailedCall) {
    EXPECT_EQ(::open("/nonexistent-talmo-dir/file", O_RDONLY), -1);
    EXPECT_STREQ(CTavBase::GetWin32ErrorName(0xFFFFFFFFu), "ERROR_FILE_NOT_FOUND");
    EXPECT_EQ(errno, ENOENT);  // naming it leaves the last error alone

    EXPECT_EQ(::close(-1), -1);
    EXPECT_STREQ(CTavBase::GetWin32ErrorName(0xFFFFFFFFu), "ERROR_INVALID_HANDLE");

    EXPECT_EQ(::open("/dev/null/file", O_RDONLY), -1);  // a path through a non-directory
    EXPECT_STREQ(CTavBase::GetWin32ErrorName(0xFFFFFFFFu), "The system cannot find the path specified");

    // An error without a Win32 counterpart is not given an unrelated name.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    int value = 0;
    socklen_t length = sizeof value;
    EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length), -1);
    EXPECT_EQ(errno, ENOTSOCK);
    EXPECT_STREQ(CTavBase::GetWin32ErrorName(0xFFFFFFFFu), "Unspecified error");
    ::close(fd);

    errno = 0;
    EXPECT_STREQ(CTavBase::GetWin32ErrorName(0xFFFFFFFFu), "NO_ERROR");
}

// ----------------------------------------------------------------- severities

TEST(SeverityName, ShortAndLongForms) {
    const struct {
        int severity;
        const char* shortName;
        const char* longName;
    } cases[] = {
        {-2, "UNKNOWN", "SEVERITY_UNKNOWN"},
        {-1, "UNSPECIFIED", "SEVERITY_UNSPECIFIED"},
        {0, "INFO", "SEVERITY_INFO"},
        {1, "MINOR", "SEVERITY_MINOR"},
        {2, "MAJOR", "SEVERITY_MAJOR"},
        {3, "CRITICAL", "SEVERITY_CRITICAL"},
        {4, "DEAD", "SEVERITY_DEAD"},
        {5, "UNKNOWN", "SEVERITY_UNKNOWN"},
        {7, "UNKNOWN", "SEVERITY_UNKNOWN"},
        {INT_MIN, "UNKNOWN", "SEVERITY_UNKNOWN"},
        {INT_MAX, "UNKNOWN", "SEVERITY_UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CTavBase::GetSeverityName(c.severity, true), c.shortName) << c.severity;
        EXPECT_STREQ(CTavBase::GetSeverityName(c.severity, false), c.longName) << c.severity;
    }
}

// -------------------------------------------------------------------- threads

namespace {

struct ThreadArgument {
    platform::Event release{platform::Event::Reset::Manual};
    std::atomic<int> ran{0};
};

unsigned RunUntilReleased(void* argument) {
    auto* arg = static_cast<ThreadArgument*>(argument);
    arg->release.Wait();
    ++arg->ran;
    return 0;
}

}  // namespace

TEST(BaseThreads, WaitWithTimeOutZeroKeepsTheHandleOfARunningThread) {
    ThreadArgument arg;
    CTavBase::ThreadHandle handle = CTavBase::StartThread(&RunUntilReleased, &arg, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(CTavBase::WaitForThread(&handle, 0));
    EXPECT_NE(handle, nullptr);

    arg.release.Set();
    EXPECT_TRUE(CTavBase::WaitForThread(&handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(arg.ran.load(), 1);
    EXPECT_FALSE(CTavBase::WaitForThread(&handle));  // null handle
    EXPECT_FALSE(CTavBase::WaitForThread(&handle, 0));
    EXPECT_FALSE(CTavBase::WaitForThread(nullptr, 0));
}

TEST(BaseThreads, GivenStackSizeAndEndedThread) {
    ThreadArgument arg;
    arg.release.Set();
    CTavBase::ThreadHandle handle = CTavBase::StartThread(&RunUntilReleased, &arg, 256 * 1024);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(CTavBase::WaitForThread(&handle, 0xFFFFFFFFu));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(arg.ran.load(), 1);
}

TEST(BaseThreads, FailedStartGivesNoHandle) {
    ThreadArgument arg;
    arg.release.Set();
    platform::ScopedThreadStartFailure failure(1);
    EXPECT_EQ(CTavBase::StartThread(&RunUntilReleased, &arg, 0), nullptr);
    EXPECT_EQ(arg.ran.load(), 0);
}

// ---------------------------------------------------------------------- times

namespace {

// Runs a test in a fixed time zone and on clocks that move only when told to.
class BaseTime : public ::testing::Test {
protected:
    static std::atomic<int64_t> s_counter;  // microseconds
    static std::atomic<int64_t> s_wall;     // seconds since 1970

    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (m_hadTz) m_tz = tz;
        UseTimeZone("UTC0");
        s_counter = 0;
        s_wall = 0;
        static const CTavBase::CClockSource source{[] { return s_counter.load(); }, 1000000,
                                                   [] { return s_wall.load(); }};
        CTavBase::SetClockSourceForTests(&source);
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        CTavBase::SetClockSourceForTests(nullptr);
        CTavBase::CalibrateClock();
    }
    static void UseTimeZone(const char* tz) {
        setenv("TZ", tz, 1);
        CTavBase::CalibrateClock();  // re-reads the time-zone settings
    }

private:
    bool m_hadTz = false;
    std::string m_tz;
};

std::atomic<int64_t> BaseTime::s_counter{0};
std::atomic<int64_t> BaseTime::s_wall{0};

constexpr int64_t k2100 = 4102444800;  // 2100-01-01 00:00:00 UTC

}  // namespace

TEST_F(BaseTime, GmTimeAcrossTheYear2038) {
    const struct {
        int64_t seconds;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59},
        {2147483647, 2038, 1, 19, 3, 14, 7},
        {2147483648, 2038, 1, 19, 3, 14, 8},
        {4294967296, 2106, 2, 7, 6, 28, 16},
        {k2100, 2100, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::tm tm{};
        ASSERT_TRUE(CTavBase::GmTime(c.seconds, tm)) << c.seconds;
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.seconds;
        EXPECT_EQ(tm.tm_mon + 1, c.month) << c.seconds;
        EXPECT_EQ(tm.tm_mday, c.day) << c.seconds;
        EXPECT_EQ(tm.tm_hour, c.hour) << c.seconds;
        EXPECT_EQ(tm.tm_min, c.minute) << c.seconds;
        EXPECT_EQ(tm.tm_sec, c.second) << c.seconds;
    }
}

TEST_F(BaseTime, LocalTimeFollowsTheTimeZone) {
    UseTimeZone("XST-3");  // three hours east of UTC
    std::tm tm{};
    ASSERT_TRUE(CTavBase::LocalTime(0, tm));
    EXPECT_EQ(tm.tm_year + 1900, 1970);
    EXPECT_EQ(tm.tm_hour, 3);
    ASSERT_TRUE(CTavBase::LocalTime(2147483648, tm));
    EXPECT_EQ(tm.tm_year + 1900, 2038);
    EXPECT_EQ(tm.tm_hour, 6);
}

TEST_F(BaseTime, FailedConversionLeavesTheOutputUntouched) {
    std::tm tm{};
    tm.tm_year = 123;
    tm.tm_mday = 17;
    EXPECT_FALSE(CTavBase::GmTime(INT64_MAX, tm));
    EXPECT_FALSE(CTavBase::LocalTime(INT64_MAX, tm));
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mday, 17);
}

TEST_F(BaseTime, CalibrationOffsetIsWallMinusCounterSeconds) {
    s_wall = k2100;
    s_counter = 5250000;  // 5.25 s
    EXPECT_EQ(CTavBase::CalibrateClock(), k2100 - 5);
}

TEST_F(BaseTime, TimestampsPast2038KeepSixtyFourBitSeconds) {
    s_wall = k2100 + 12 * 3600 + 5;
    s_counter = 5250000;
    CTavBase::CalibrateClock();
    CTavBase::CTimestamp stamp;
    CTavBase::GetTimestamp(stamp);
    EXPECT_EQ(stamp.GetSeconds(), k2100 + 12 * 3600 + 5);
    EXPECT_EQ(stamp.GetMilliseconds(), 250);
    EXPECT_EQ(stamp.GetYear(), 2100);
    EXPECT_EQ(stamp.GetMonth(), 1);
    EXPECT_EQ(stamp.GetDay(), 1);
    EXPECT_EQ(stamp.GetHour(), 12);
    EXPECT_EQ(stamp.GetMinute(), 0);
    EXPECT_EQ(stamp.GetSecond(), 5);
}

TEST_F(BaseTime, StampsOneAndAHalfSecondsApartFollowTheCounter) {
    const struct {
        int64_t startMicros;
        int64_t secondsApart;
        int firstMillis, secondMillis;
    } cases[] = {
        {10250000, 1, 250, 750},
        {10600000, 2, 600, 100},
        {10000999, 1, 0, 500},
    };
    for (const auto& c : cases) {
        s_wall = 1700000000;
        s_counter = c.startMicros;
        CTavBase::CalibrateClock();
        CTavBase::CTimestamp first, second;
        CTavBase::GetTimestamp(first);
        s_counter += 1500000;
        CTavBase::GetTimestamp(second);
        EXPECT_EQ(second.GetSeconds() - first.GetSeconds(), c.secondsApart) << c.startMicros;
        EXPECT_EQ(first.GetMilliseconds(), c.firstMillis) << c.startMicros;
        EXPECT_EQ(second.GetMilliseconds(), c.secondMillis) << c.startMicros;
    }
}

TEST_F(BaseTime, WallClockChangesCountOnlyAfterADay) {
    s_wall = 1700000000;
    s_counter = 0;
    CTavBase::CalibrateClock();
    CTavBase::CTimestamp stamp;

    // The wall clock is set forward by an hour: within a day the stamps keep
    // following the counter.
    s_wall = 1700000000 + 3600;
    s_counter = 20 * 1000000;
    CTavBase::GetTimestamp(stamp);
    EXPECT_EQ(stamp.GetSeconds(), 1700000000 + 20);

    // Exactly a day after the calibration: still no recalibration.
    s_wall = 1700000000 + 86400;
    CTavBase::GetTimestamp(stamp);
    EXPECT_EQ(stamp.GetSeconds(), 1700000000 + 20);

    // More than a day: calibrated again against the wall clock.
    s_wall = 1700000000 + 86401;
    CTavBase::GetTimestamp(stamp);
    EXPECT_EQ(stamp.GetSeconds(), 1700000000 + 86401);
    s_counter += 2000000;
    s_wall += 3600;
    CTavBase::GetTimestamp(stamp);
    EXPECT_EQ(stamp.GetSeconds(), 1700000000 + 86403);
}
