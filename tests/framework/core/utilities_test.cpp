// Framework utilities: enumeration names, the key-path order, the
// per-thread random numbers and the host byte order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/core/utilities/Utilities.h"
#include "platform/time/Clock.h"

namespace {

using Tav::Ng::Configuration::KeyPathLess;
using Pair = std::pair<std::string, std::string>;

TEST(UtilitiesTest, FormatUnknown) {
    EXPECT_EQ(Tav::Ng::FormatUnknown(42), "Unknown (42)");
    EXPECT_EQ(Tav::Ng::FormatUnknown(-1), "Unknown (-1)");
    EXPECT_EQ(Tav::Ng::FormatUnknown(INT32_MIN), "Unknown (-2147483648)");
}

TEST(UtilitiesTest, KeyPathOrder) {
    const KeyPathLess less;
    struct Case {
        Pair a;
        Pair b;
    };
    // Each a before b.
    const Case cases[] = {
        {{"a\\b", ""}, {"a0", ""}},
        {{"a\\b", ""}, {"ab", ""}},
        {{"a", ""}, {"a\\b", ""}},
        {{"a", "x"}, {"a", "y"}},
        {{"a", "Y"}, {"a", "x"}},         // value names in plain byte order
        {{"\\", ""}, {"!", ""}},          // the backslash before even the lowest character
        {{"a\xC3\xA4", ""}, {"ab", ""}},  // bytes compare as signed characters
        {{"storage\\log", "z"}, {"storage\\log\\local", "a"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(less(c.a, c.b)) << c.a.first << " " << c.a.second;
        EXPECT_FALSE(less(c.b, c.a)) << c.b.first << " " << c.b.second;
    }
    EXPECT_FALSE(less({"a\\b", "v"}, {"a\\b", "v"}));

    std::vector<Pair> keys = {{"ab", ""}, {"a0", ""}, {"a\\b", ""}, {"a", ""}, {"a\\b\\c", ""}};
    std::sort(keys.begin(), keys.end(), less);
    EXPECT_EQ(keys, (std::vector<Pair>{{"a", ""}, {"a\\b", ""}, {"a\\b\\c", ""}, {"a0", ""}, {"ab", ""}}));
}

std::vector<int32_t> FirstNumbersOnANewThread(size_t count) {
    std::vector<int32_t> numbers;
    std::thread([&] {
        for (size_t i = 0; i < count; ++i) numbers.push_back(Tav::Ng::GetRandom());
    }).join();
    return numbers;
}

TEST(UtilitiesTest, RandomNumbersArePerThreadAndSeededWithTheTickCount) {
    platform::FakeTickSource ticks(1);
    platform::ScopedTickSource scoped(ticks);
    // The run-time library's generator seeded with 1.
    const std::vector<int32_t> expected = {41, 18467, 6334, 26500, 19169};
    EXPECT_EQ(FirstNumbersOnANewThread(5), expected);
    // Every thread has its own generator, seeded on its first call.
    EXPECT_EQ(FirstNumbersOnANewThread(5), expected);
    ticks.Set(2);
    EXPECT_NE(FirstNumbersOnANewThread(5), expected);

    std::vector<int32_t> many;
    std::thread([&] {
        for (int i = 0; i < 10000; ++i) many.push_back(Tav::Ng::GetRandom());
    }).join();
    EXPECT_GE(*std::min_element(many.begin(), many.end()), 0);
    EXPECT_LE(*std::max_element(many.begin(), many.end()), Tav::Ng::kRandomMax);
}

TEST(UtilitiesTest, HostByteOrder) {
    // Store 1 and look at the first byte.
    const uint32_t one = 1;
    unsigned char first = 0;
    std::memcpy(&first, &one, 1);
    EXPECT_EQ(Tav::Ng::Messaging::g_bHostByteOrder, first == 1);
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    EXPECT_TRUE(Tav::Ng::Messaging::g_bHostByteOrder);
    EXPECT_EQ(Tav::Ng::Messaging::SwapBytes32(0x11223344u), 0x44332211u);
#endif
    EXPECT_EQ(Tav::Ng::Messaging::SwapBytes32(Tav::Ng::Messaging::SwapBytes32(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

TEST(Utilities, IpAddressTexts) {
    uint32_t address = 0;
    EXPECT_EQ(ParseIpAddress("10.1.2.3", &address), 1);
    EXPECT_EQ(address, 0x0A010203u);
    EXPECT_EQ(ParseIpAddress("10.1.2.3", nullptr), 1);
    address = 7;
    EXPECT_EQ(ParseIpAddress("1.2.3.256", &address), 0);
    EXPECT_EQ(address, 7u);  // untouched on failure
    EXPECT_EQ(ParseIpAddress(nullptr, &address), 0);

    // Network order: the first octet in the lowest byte; no address and the
    // broadcast address give the same value.
    EXPECT_EQ(Tav::Ng::Messaging::ParseNetworkAddress("1.2.3.4") & 0xFFu, 1u);
    EXPECT_EQ(Tav::Ng::Messaging::ParseNetworkAddress("no address"), 0xFFFFFFFFu);
    EXPECT_EQ(Tav::Ng::Messaging::ParseNetworkAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_STREQ(FormatIpAddress(Tav::Ng::Messaging::ParseNetworkAddress("1.2.3.4")), "1.2.3.4");

    // Each thread has its own buffer: another thread's call leaves it alone.
    const char* mine = FormatIpAddress(0x0100007Fu);
    std::thread other([] { EXPECT_STREQ(FormatIpAddress(0x04030201u), "1.2.3.4"); });
    other.join();
    EXPECT_STREQ(mine, "127.0.0.1");
}

TEST(Utilities, NoProcessNumbersAreRegistered) {
    for (const char* name : {"talmo", "", "anything"}) EXPECT_EQ(Tav::Ng::ProcessNumberFromName(name), 0) << name;
}

}  // namespace
