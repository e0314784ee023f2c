#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/files/WorkingSet.h"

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

// How many of the pages at `at` the process maps now (the kernel's page
// map; reading it maps nothing).
size_t MappedPages(int pagemap, const void* at, size_t length) {
    const auto first = reinterpret_cast<uintptr_t>(at) / kPage;
    size_t mapped = 0;
    for (size_t i = 0; i < length / kPage; ++i) {
        uint64_t entry = 0;
        if (::pread(pagemap, &entry, sizeof entry, static_cast<off_t>((first + i) * sizeof entry)) != sizeof entry)
            return SIZE_MAX;
        if (entry >> 63 != 0) ++mapped;
    }
    return mapped;
}

TEST(WorkingSet, UnchangedFilePagesAreLetGoAndComeBackWithTheirBytesChangedOnesAreKept) {
    ASSERT_EQ(::sysconf(_SC_PAGESIZE), static_cast<long>(kPage));
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(pagemap, 0);
    // A file mapped privately, changed by the process, then made read-only
    // again: its changed page is the process's own.
    char path[] = "/tmp/talmo-working-set-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    ASSERT_EQ(::ftruncate(file, 2 * kPage), 0);
    auto* mapped = static_cast<uint8_t*>(::mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, 0));
    ASSERT_NE(mapped, MAP_FAILED);
    mapped[0] = 42;
    ASSERT_EQ(::mprotect(mapped, 2 * kPage, PROT_READ), 0);
    static int written = 41;
    ++written;
    const uint64_t before = Sum(kTable);
    ASSERT_EQ(MappedPages(pagemap, kTable.data(), kTable.size()), kPages);

    const size_t trimmed = platform::files::TrimFilePages();
    // Read before anything else reads the constants.
    const size_t tableMapped = MappedPages(pagemap, kTable.data(), kTable.size());
    EXPECT_GE(trimmed, kTable.size());
    EXPECT_EQ(tableMapped, 0u);
    // The code runs on and the constants read as they were; what the
    // process wrote is kept.
    EXPECT_EQ(Sum(kTable), before);
    EXPECT_EQ(mapped[0], 42);
    EXPECT_EQ(written, 42);
    ::munmap(mapped, 2 * kPage);
    ::close(file);
    ::close(pagemap);
}

}  // namespace
