#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/WorkingSet.h"

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kPages = 16;

uint8_t Expected(size_t i) { return static_cast<uint8_t>(i * 7 + 3); }

uint64_t Sum(const uint8_t* table) {
    const volatile uint8_t* bytes = table;  // read from memory, not folded
    uint64_t sum = 0;
    for (size_t i = 0; i < kPage * kPages; ++i) sum += bytes[i];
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

TEST(WorkingSet, UnchangedFilePagesAreLetGoAndComeBackOneByOneWithTheirBytesChangedOnesAreKept) {
    ASSERT_EQ(::sysconf(_SC_PAGESIZE), static_cast<long>(kPage));
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(pagemap, 0);
    char path[] = "/tmp/talmo-working-set-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ::unlink(path);
    struct statfs where {};
    ASSERT_EQ(::fstatfs(file, &where), 0);
    if (where.f_type == TMPFS_MAGIC) {
        ::close(file);
        ::close(pagemap);
        GTEST_SKIP() << "/tmp is in memory: its pages are never reclaimed";
    }
    // Constants read through a mapping only this process has (on disk: a
    // page not yet written back is not reclaimed), and a page of the same
    // file mapped privately, changed by the process, then made read-only
    // again: that page is the process's own.
    std::vector<uint8_t> bytes(kPage * (kPages + 1));
    for (size_t i = 0; i < kPage * kPages; ++i) bytes[i] = Expected(i);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::fdatasync(file), 0);
    auto* table = static_cast<const uint8_t*>(::mmap(nullptr, kPage * kPages, PROT_READ, MAP_PRIVATE, file, 0));
    ASSERT_NE(table, MAP_FAILED);
    auto* mapped = static_cast<uint8_t*>(
        ::mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, static_cast<off_t>(kPage * kPages)));
    ASSERT_NE(mapped, MAP_FAILED);
    mapped[0] = 42;
    ASSERT_EQ(::mprotect(mapped, kPage, PROT_READ), 0);
    static int written = 41;
    ++written;
    const uint64_t before = Sum(table);
    ASSERT_EQ(MappedPages(pagemap, table, kPage * kPages), kPages);

    const size_t trimmed = platform::files::TrimFilePages();
    const size_t tableMapped = MappedPages(pagemap, table, kPage * kPages);
    EXPECT_GE(trimmed, kPage * kPages);
    EXPECT_EQ(tableMapped, 0u);
    // A page read again comes back alone, not with its neighbours.
    EXPECT_EQ(static_cast<const volatile uint8_t*>(table)[5 * kPage], Expected(5 * kPage));
    EXPECT_EQ(MappedPages(pagemap, table, kPage * kPages), 1u);
    // The code runs on and the constants read as they were; what the
    // process wrote is kept.
    EXPECT_EQ(Sum(table), before);
    EXPECT_EQ(mapped[0], 42);
    EXPECT_EQ(written, 42);
    ::munmap(mapped, kPage);
    ::munmap(const_cast<uint8_t*>(table), kPage * kPages);
    ::close(file);
    ::close(pagemap);
}

// The pages the process maps of a library's code (its first mapping that
// runs), the library named by `name` ("/libm.so").
size_t MappedCodePages(int pagemap, const char* name) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return SIZE_MAX;
    char line[512];
    size_t mapped = SIZE_MAX;
    while (mapped == SIZE_MAX && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &from, &to, perms) == 3 && std::strcmp(perms, "r-xp") == 0 &&
            std::strstr(line, name) != nullptr)
            mapped = MappedPages(pagemap, reinterpret_cast<const void*>(from), to - from);
    }
    std::fclose(maps);
    return mapped;
}

double CubeRoot(double x) {
    volatile double in = x;  // computed by the library, not folded
    return ::cbrt(in);
}

// A library the program links stays in memory for another process that runs
// the same code, but this process lets go of it too.
TEST(WorkingSet, LinkedLibraryCodeAnotherProcessRunsIsLetGoToo) {
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(pagemap, 0);
    EXPECT_NEAR(CubeRoot(27), 3, 1e-9);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child runs the library's code too, and keeps it until told.
        ::close(ready[0]);
        ::close(done[1]);
        const char ran = std::abs(CubeRoot(8) - 2) < 1e-9 ? 'y' : 'n';
        (void)!::write(ready[1], &ran, 1);
        char end = 0;
        (void)!::read(done[0], &end, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char ran = 0;
    EXPECT_EQ(::read(ready[0], &ran, 1), 1);
    EXPECT_EQ(ran, 'y');
    const size_t before = MappedCodePages(pagemap, "/libm.so");
    platform::files::TrimFilePages();
    const size_t after = MappedCodePages(pagemap, "/libm.so");
    ::close(done[1]);
    ::close(ready[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    ::close(pagemap);
    EXPECT_GT(before, 0u);
    EXPECT_NE(before, SIZE_MAX);
    EXPECT_EQ(after, 0u);
    EXPECT_NEAR(CubeRoot(64), 4, 1e-9);  // and it runs on
}

}  // namespace
