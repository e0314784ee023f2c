// The computer's hardware address on a fake /sys/class/net: its texts, a
// short buffer, the cache and its reset, no adapter at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "account/MacAddress.h"
#include "tests/support/Home.h"

namespace {

using account::CMacAddress;

void WriteInterface(const std::filesystem::path& sysfs, const std::string& name, const std::string& address) {
    const auto folder = sysfs / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ifindex") << "2\n";
    std::ofstream(folder / "type") << "1\n";
    std::ofstream(folder / "addr_len") << "6\n";
    std::ofstream(folder / "address") << address << "\n";
    std::ofstream(folder / "operstate") << "up\n";
}

TEST(MacAddress, TextsShortBuffersAndTheCache) {
    testsupport::TemporaryFolder sysfs("talmo-sysfs");
    ASSERT_TRUE(sysfs.Made());
    WriteInterface(sysfs.Path(), "eth0", "00:1a:2b:3c:4d:5e");
    CMacAddress mac(sysfs.Path().string());
    EXPECT_EQ(mac.GetString(), "001A2B3C4D5E");
    EXPECT_EQ(mac.GetString('-'), "00-1A-2B-3C-4D-5E");
    uint8_t four[4] = {};
    ASSERT_TRUE(mac.Get(four, sizeof four));
    EXPECT_EQ(four[0], 0x00);
    EXPECT_EQ(four[3], 0x3C);

    // Another adapter: the cache serves the old one until a reset.
    WriteInterface(sysfs.Path(), "eth0", "ac:de:48:00:11:22");
    EXPECT_EQ(mac.GetString(), "001A2B3C4D5E");
    mac.Reset();
    EXPECT_EQ(mac.GetString(':'), "AC:DE:48:00:11:22");
}

TEST(MacAddress, NoAdapterGivesZerosAndNoTextAndIsAskedAgain) {
    testsupport::TemporaryFolder sysfs("talmo-sysfs");
    ASSERT_TRUE(sysfs.Made());
    CMacAddress mac(sysfs.Path().string());
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(mac.Get(bytes, sizeof bytes));
    for (uint8_t b : bytes) EXPECT_EQ(b, 0);
    EXPECT_EQ(mac.GetString('-'), "");
    // A failed look-up is not kept.
    WriteInterface(sysfs.Path(), "eth0", "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(mac.GetString('-'), "00-1A-2B-3C-4D-5E");
}

}  // namespace
