#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "platform/files/ProgramPages.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kPages = 16;

// Constants of the program's file, on pages of their own.
constexpr std::array<uint8_t, kPage * kPages> MakeTable() {
    std::array<uint8_t, kPage * kPages> table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7 + 3);
    return table;
}
alignas(kPage) const std::array<uint8_t, kPage* kPages> kTable = MakeTable();

uint64_t Sum(const std::array<uint8_t, kPage * kPages>& table) {
    const volatile uint8_t* bytes = table.data();  // read from memory, not folded
    uint64_t sum = 0;
    for (size_t i = 0; i < table.size(); ++i) sum += bytes[i];
    return sum;
}

// How many of the table's pages the process maps now (the kernel's page
// map; reading it maps nothing).
size_t MappedPages(int pagemap) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(kTable.data()) / page;
    size_t mapped = 0;
    for (size_t i = 0; i < kTable.size() / page; ++i) {
        uint64_t entry = 0;
        if (::pread(pagemap, &entry, sizeof entry, static_cast<off_t>((first + i) * sizeof entry)) != sizeof entry)
            return SIZE_MAX;
        if (entry >> 63 != 0) ++mapped;
    }
    return mapped;
}

TEST(ProgramPages, ReadOnlyPagesAreLetGoAndComeBackWithTheirBytes) {
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(pagemap, 0);
    const uint64_t before = Sum(kTable);
    ASSERT_EQ(MappedPages(pagemap), kTable.size() / static_cast<size_t>(::sysconf(_SC_PAGESIZE)));

    const size_t released = platform::files::ReleaseProgramPages();
    const size_t mapped = MappedPages(pagemap);  // before anything else reads constants
    EXPECT_GE(released, kTable.size());
    EXPECT_EQ(mapped, 0u);
    // The code runs on and the constants read as they were; the program's
    // writable data is the process's own and kept.
    EXPECT_EQ(Sum(kTable), before);
    static int written = 41;
    ++written;
    platform::files::ReleaseProgramPages();
    EXPECT_EQ(written, 42);
    EXPECT_EQ(Sum(kTable), before);
    ::close(pagemap);
}

}  // namespace
