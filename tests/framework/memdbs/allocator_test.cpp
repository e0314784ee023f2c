#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "framework/memdbs/MemDbsAllocator.h"

namespace {

constexpr uint32_t kPointerHeader = 4 * sizeof(void*) + 2;  // 34 with 8-byte pointers

uintptr_t PageOf(const void* block) { return reinterpret_cast<uintptr_t>(block) & ~uintptr_t{0xFFFF}; }

// What the system holds of the page at `page`: whether it is still mapped,
// and how many of its system pages are in memory.
struct PageResidence {
    bool mapped = false;
    size_t resident = 0;
};

PageResidence ResidenceOf(uintptr_t page, size_t bytes) {
    std::vector<unsigned char> pages((bytes + 4095) / 4096);
    PageResidence r;
    if (mincore(reinterpret_cast<void*>(page), bytes, pages.data()) != 0) {
        EXPECT_EQ(errno, ENOMEM);
        return r;
    }
    r.mapped = true;
    for (const unsigned char p : pages) r.resident += p & 1u;
    return r;
}

CMemDbsAllocator::CStatistics Stats(const CMemDbsAllocator& pool) {
    CMemDbsAllocator::CStatistics s;
    pool.GetStatistics(s);
    return s;
}

struct SizingCase {
    uint32_t element;
    bool align;
    uint32_t elementSize;
    uint32_t headerSize;
    uint64_t blocksPerPage;
    uint32_t pageBytes;
};

class AllocatorSizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(AllocatorSizing, FixesBlockAndPageSizesAtInit) {
    const SizingCase& c = GetParam();
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(c.element, false, c.align));
    EXPECT_EQ(pool.GetElementSize(), c.elementSize);
    EXPECT_EQ(pool.GetHeaderSize(), c.headerSize);
    EXPECT_EQ(pool.GetBlocksPerPage(), c.blocksPerPage);
    EXPECT_EQ(pool.GetPageBytes(), c.pageBytes);

    // Every block lies within its 64 KB-aligned page and can be written whole.
    std::vector<void*> blocks;
    for (uint64_t i = 0; i < c.blocksPerPage + 1; ++i) {
        void* b = pool.Alloc();
        const uintptr_t offset = reinterpret_cast<uintptr_t>(b) - PageOf(b);
        EXPECT_GE(offset, c.headerSize);
        EXPECT_EQ((offset - c.headerSize) % c.elementSize, 0u);
        if (c.align) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        }
        std::memset(b, 0xA5, c.elementSize);
        blocks.push_back(b);
    }
    for (void* b : blocks) pool.Free(b);
    pool.FreeAll();
}

INSTANTIATE_TEST_SUITE_P(Sizes, AllocatorSizing,
                         ::testing::Values(
                             // Raised to the pointer size; with alignment 20 becomes 24.
                             SizingCase{1, false, 8, kPointerHeader, (65536 - kPointerHeader) / 8, 65536},
                             SizingCase{20, true, 24, 40, (65536 - 40) / 24, 65536},
                             SizingCase{20, false, 20, kPointerHeader, 3275, 65536},
                             SizingCase{4160, true, 4160, 40, 15, 65536},
                             // Too large for two per page: one block on a page of 40960 bytes.
                             SizingCase{40000, false, 40000, kPointerHeader, 1, 40960},
                             // Larger than 64 KB: the page grows, the block still starts in its
                             // first 64 KB.
                             SizingCase{70000, true, 70000, 40, 1, 73728}));

TEST(Allocator, RefusesOtherPageSizes) {
    CMemDbsAllocator pool;
    EXPECT_FALSE(pool.Init(20, false, false, {8192, 65536}));
    EXPECT_FALSE(pool.Init(20, false, false, {4096, 4096}));
    EXPECT_TRUE(pool.Init(20, false, false, {4096, 65536}));
    const CMemDbsAllocator::CSystemInfo system = CMemDbsAllocator::GetSystemInfo();
    EXPECT_EQ(system.m_dwAllocationGranularity, 65536u);
}

TEST(Allocator, StatisticsAfterFirstBlock) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(20, false, false));
    void* b = pool.Alloc();
    CMemDbsAllocator::CStatistics s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesHeld, 65536u);
    EXPECT_EQ(s.m_dwBytesToCarve, 3274u * 20);
    EXPECT_EQ(s.m_dwBytesFree, 0u);
    EXPECT_EQ(s.m_dwBytesInUse, 20u);

    // Emptying the page caches it; reusing it from the cache takes nothing new.
    pool.Free(b);
    s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesHeld, 65536u);
    EXPECT_EQ(s.m_dwBytesInUse, 0u);
    EXPECT_EQ(s.m_dwBytesToCarve, 0u);
    void* again = pool.Alloc();
    EXPECT_EQ(again, b);
    EXPECT_EQ(Stats(pool).m_dwBytesHeld, 65536u);
    pool.FreeAll();
}

TEST(Allocator, EmptiedPagesAreCachedOneAtATime) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(20, false, false));
    const uint64_t perPage = pool.GetBlocksPerPage();
    std::vector<void*> blocks;
    for (uint64_t i = 0; i < perPage + 1; ++i) blocks.push_back(pool.Alloc());
    EXPECT_EQ(Stats(pool).m_dwBytesHeld, 2u * 65536);
    const uintptr_t older = PageOf(blocks.front());
    const uintptr_t newer = PageOf(blocks.back());
    ASSERT_NE(older, newer);
    for (uint64_t i = 0; i < perPage; ++i) EXPECT_EQ(PageOf(blocks[i]), older);

    // Freeing the older page's blocks caches it; the pool still holds it.
    for (uint64_t i = 0; i < perPage; ++i) pool.Free(blocks[i]);
    CMemDbsAllocator::CStatistics s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesHeld, 2u * 65536);
    EXPECT_EQ(s.m_dwBytesFree, 0u);
    EXPECT_EQ(s.m_dwBytesInUse, 20u);

    // Emptying the newer page returns the cached one to the system.
    pool.Free(blocks.back());
    s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesHeld, 65536u);
    EXPECT_EQ(s.m_dwBytesInUse, 0u);
    // The cached page is the newer one.
    EXPECT_EQ(PageOf(pool.Alloc()), newer);
    pool.FreeAll();
}

TEST(Allocator, FreedBlocksComeBackInReverseOrder) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(16, false, true));
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    void* keep = pool.Alloc();
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(Stats(pool).m_dwBytesFree, 32u);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(Stats(pool).m_dwBytesFree, 0u);
    pool.Free(a);
    pool.Free(b);
    pool.Free(keep);
    pool.FreeAll();
}

TEST(Allocator, FreeBlocksOfOnePageStandTogether) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(4000, false, true));
    const uint64_t perPage = pool.GetBlocksPerPage();
    std::vector<void*> pageA, pageB;
    for (uint64_t i = 0; i < perPage; ++i) pageA.push_back(pool.Alloc());
    for (uint64_t i = 0; i < perPage; ++i) pageB.push_back(pool.Alloc());
    ASSERT_NE(PageOf(pageA[0]), PageOf(pageB[0]));

    // A, then B, then A again: B's block first, then A's two, later freed first.
    pool.Free(pageA[0]);
    pool.Free(pageB[0]);
    pool.Free(pageA[1]);
    EXPECT_EQ(pool.Alloc(), pageB[0]);
    // A's run is the first run now.
    EXPECT_EQ(pool.Alloc(), pageA[1]);
    EXPECT_EQ(pool.Alloc(), pageA[0]);

    // B, A, B: A's block first (the last run put in front), then B's run.
    pool.Free(pageB[2]);
    pool.Free(pageA[2]);
    pool.Free(pageB[3]);
    EXPECT_EQ(pool.Alloc(), pageA[2]);
    EXPECT_EQ(pool.Alloc(), pageB[3]);
    EXPECT_EQ(pool.Alloc(), pageB[2]);
    pool.FreeAll();
}

TEST(Allocator, EmptiedCurrentPageIsReusedFromItsFirstBlock) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(64, false, true));
    void* first = pool.Alloc();
    void* second = pool.Alloc();
    pool.Free(second);
    pool.Free(first);  // the page is empty: its uncarved rest is dropped
    CMemDbsAllocator::CStatistics s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesToCarve, 0u);
    EXPECT_EQ(s.m_dwBytesFree, 0u);
    EXPECT_EQ(pool.Alloc(), first);
    EXPECT_EQ(pool.Alloc(), second);
    EXPECT_EQ(Stats(pool).m_dwBytesHeld, 65536u);
    pool.FreeAll();
}

TEST(Allocator, FreeAllLeavesThePoolUsable) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(100, false, false));
    for (int i = 0; i < 2000; ++i) pool.Alloc();
    pool.FreeAll();
    CMemDbsAllocator::CStatistics s = Stats(pool);
    EXPECT_EQ(s.m_dwBytesHeld, 0u);
    EXPECT_EQ(s.m_dwBytesInUse, 0u);
    EXPECT_EQ(s.m_dwBytesFree, 0u);
    EXPECT_EQ(s.m_dwBytesToCarve, 0u);
    void* b = pool.Alloc();
    std::memset(b, 1, 100);
    EXPECT_EQ(Stats(pool).m_dwBytesInUse, 100u);
    pool.FreeAll();
}

// Pages taken again where released ones were, over several rounds of
// filling and emptying the pool, small and large blocks: every block lies on
// a block boundary of its 64 KB-aligned page, and no two blocks overlap.
// Emptied pages leave the process's memory, not only its count of bytes
// held: every one but the cached page is no longer in memory at once, and
// FreeAll unmaps every page the pool ever took.
TEST(Allocator, EmptiedPagesLeaveTheProcessMemory) {
    CMemDbsAllocator pool;
    ASSERT_TRUE(pool.Init(64, false, true));
    const size_t pageBytes = pool.GetPageBytes();
    const size_t count = static_cast<size_t>(pool.GetBlocksPerPage()) * 5;
    std::vector<void*> blocks;
    std::set<uintptr_t> pages;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        blocks.clear();
        for (size_t i = 0; i < count; ++i) {
            blocks.push_back(pool.Alloc());
            std::memset(blocks.back(), 0x5A, 64);
            pages.insert(PageOf(blocks.back()));
        }
        for (const void* b : blocks) ASSERT_EQ(ResidenceOf(PageOf(b), pageBytes).resident, pageBytes / 4096);
        for (void* b : blocks) pool.Free(b);
        const uintptr_t cached = PageOf(blocks.back());
        EXPECT_EQ(Stats(pool).m_dwBytesHeld, pageBytes);
        for (const uintptr_t page : pages) {
            const PageResidence r = ResidenceOf(page, pageBytes);
            if (page == cached) {
                EXPECT_TRUE(r.mapped);
            } else {
                EXPECT_EQ(r.resident, 0u) << std::hex << page;
            }
        }
    }
    pool.FreeAll();
    for (const uintptr_t page : pages) EXPECT_FALSE(ResidenceOf(page, pageBytes).mapped) << std::hex << page;
}

TEST(Allocator, PagesTakenAgainStayOnTheBoundary) {
    for (uint32_t element : {1000u, 40000u, 70000u}) {
        SCOPED_TRACE(element);
        CMemDbsAllocator pool;
        ASSERT_TRUE(pool.Init(element, false, true));
        const size_t count = static_cast<size_t>(pool.GetBlocksPerPage()) * 5;
        for (int round = 0; round < 3; ++round) {
            std::vector<unsigned char*> blocks;
            for (size_t i = 0; i < count; ++i) {
                auto* b = static_cast<unsigned char*>(pool.Alloc());
                const uintptr_t offset = reinterpret_cast<uintptr_t>(b) - PageOf(b);
                ASSERT_EQ((offset - pool.GetHeaderSize()) % pool.GetElementSize(), 0u);
                std::memset(b, static_cast<int>(i & 0xFF), element);
                blocks.push_back(b);
            }
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(blocks[i][0], i & 0xFF);
                ASSERT_EQ(blocks[i][element - 1], i & 0xFF);
                pool.Free(blocks[i]);
            }
            EXPECT_EQ(Stats(pool).m_dwBytesInUse, 0u);
        }
        pool.FreeAll();
    }
}

TEST(Allocator, PageLockingIsOffUnlessAllowed) {
    EXPECT_FALSE(CMemDbsAllocator::IsPageLockingAllowed());
    CMemDbsAllocator::SetPageLockingAllowed(true);
    {
        // A refused lock (RLIMIT_MEMLOCK) leaves the page usable.
        CMemDbsAllocator pool;
        ASSERT_TRUE(pool.Init(40, true, true));
        void* b = pool.Alloc();
        std::memset(b, 7, 40);
        pool.Free(b);
    }
    CMemDbsAllocator::SetPageLockingAllowed(false);
}

TEST(AllocatorDeathTest, FreeOfAnAddressOffABlockBoundaryStops) {
    // Sizes with and without a factor of two, and one block per page.
    for (const auto& [element, align] : {std::pair{24u, true}, std::pair{20u, false}, std::pair{33u, false},
                                         std::pair{4160u, true}, std::pair{40000u, false}}) {
        SCOPED_TRACE(element);
        CMemDbsAllocator pool;
        ASSERT_TRUE(pool.Init(element, false, align));
        char* b = static_cast<char*>(pool.Alloc());
        char* c = static_cast<char*>(pool.Alloc());
        EXPECT_DEATH(pool.Free(b + 4), "not a block");
        EXPECT_DEATH(pool.Free(c - 1), "not a block");
        EXPECT_DEATH(pool.Free(reinterpret_cast<void*>(PageOf(b))), "not a block");
        // A byte past the start of the page's last block.
        char* const last = reinterpret_cast<char*>(PageOf(b)) + pool.GetHeaderSize() +
                           (pool.GetBlocksPerPage() - 1) * pool.GetElementSize();
        if (pool.GetBlocksPerPage() > 2) {
            EXPECT_DEATH(pool.Free(last + 1), "not a block");
        }
        pool.Free(c);
        pool.Free(b);
        pool.FreeAll();
    }
}

TEST(AllocatorDeathTest, AllocBeforeInitStops) {
    CMemDbsAllocator pool;
    EXPECT_DEATH(pool.Alloc(), "not initialised");
}

// Random allocation and release against a set of live blocks: blocks never
// overlap, their contents survive, and the statistics add up.
TEST(Allocator, RandomUseKeepsBlocksApartAndCountsRight) {
    for (uint32_t element : {8u, 20u, 100u, 3000u, 33000u}) {
        SCOPED_TRACE(element);
        CMemDbsAllocator pool;
        ASSERT_TRUE(pool.Init(element, false, element % 8 == 0));
        const uint32_t size = pool.GetElementSize();
        std::mt19937 rng(element);
        std::map<char*, uint8_t> live;  // block -> fill byte
        std::set<uintptr_t> pages;
        for (int step = 0; step < 20000; ++step) {
            const bool grow = live.size() < 50 || rng() % 100 < 52;
            if (grow) {
                char* b = static_cast<char*>(pool.Alloc());
                ASSERT_EQ(live.count(b), 0u);
                const uint8_t fill = static_cast<uint8_t>(rng());
                std::memset(b, fill, size);
                live[b] = fill;
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                for (uint32_t i = 0; i < size; i += 7) ASSERT_EQ(static_cast<uint8_t>(it->first[i]), it->second);
                pool.Free(it->first);
                live.erase(it);
            }
            const CMemDbsAllocator::CStatistics s = Stats(pool);
            ASSERT_EQ(s.m_dwBytesInUse, live.size() * size);
            if (step % 256 != 0) continue;
            // Neighbouring blocks do not overlap.
            char* previous = nullptr;
            for (auto& [block, fill] : live) {
                if (previous && PageOf(previous) == PageOf(block)) {
                    ASSERT_GE(block - previous, size);
                }
                previous = block;
            }
            pages.clear();
            for (auto& [block, fill] : live) pages.insert(PageOf(block));
            // Pages with blocks in use, plus at most the cached one; their
            // blocks are in use, free or not carved yet.
            ASSERT_GE(s.m_dwBytesHeld, pages.size() * pool.GetPageBytes());
            ASSERT_LE(s.m_dwBytesHeld, (pages.size() + 1) * pool.GetPageBytes());
            ASSERT_EQ(uint64_t(s.m_dwBytesInUse) + s.m_dwBytesFree + s.m_dwBytesToCarve,
                      pages.size() * pool.GetBlocksPerPage() * size);
        }
        for (auto& [block, fill] : live) pool.Free(block);
        EXPECT_EQ(Stats(pool).m_dwBytesHeld, pool.GetPageBytes());  // the cached page
        pool.FreeAll();
    }
}

}  // namespace
