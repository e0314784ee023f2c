#include "framework/memdbs/MemDbsAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALMO_MEMDBS_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TALMO_MEMDBS_LSAN)
#define TALMO_MEMDBS_LSAN 1
#endif
#ifdef TALMO_MEMDBS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uintptr_t kPageSpan = 65536;  // pages start on this boundary
constexpr uintptr_t kPageMask = ~(kPageSpan - 1);
constexpr uint32_t kPointer = sizeof(void*);

// Page header, at the start of every page: previous run tail, next run head,
// newer page, older page (pointers), then the 16-bit use count. Blocks may
// stand at any address, so headers and free-list links are read and written
// byte-wise.
constexpr uint32_t kPrevRunTail = 0;
constexpr uint32_t kNextRunHead = kPointer;
constexpr uint32_t kNewerPage = 2 * kPointer;
constexpr uint32_t kOlderPage = 3 * kPointer;
constexpr uint32_t kUseCount = 4 * kPointer;
constexpr uint32_t kHeaderBytes = 4 * kPointer + 2;

std::atomic<bool> g_pageLockingAllowed{false};

[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "CMemDbsAllocator: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

char* LoadPtr(const char* at) {
    char* p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void StorePtr(char* at, const char* p) { std::memcpy(at, &p, sizeof p); }

char* PageOf(const char* block) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & kPageMask); }

uint16_t UseCount(const char* page) {
    uint16_t n;
    std::memcpy(&n, page + kUseCount, sizeof n);
    return n;
}

void SetUseCount(char* page, uint16_t n) { std::memcpy(page + kUseCount, &n, sizeof n); }

char* PrevRunTail(const char* page) { return LoadPtr(page + kPrevRunTail); }
void SetPrevRunTail(char* page, const char* p) { StorePtr(page + kPrevRunTail, p); }
char* NextRunHead(const char* page) { return LoadPtr(page + kNextRunHead); }
void SetNextRunHead(char* page, const char* p) { StorePtr(page + kNextRunHead, p); }
char* NewerPage(const char* page) { return LoadPtr(page + kNewerPage); }
void SetNewerPage(char* page, const char* p) { StorePtr(page + kNewerPage, p); }
char* OlderPage(const char* page) { return LoadPtr(page + kOlderPage); }
void SetOlderPage(char* page, const char* p) { StorePtr(page + kOlderPage, p); }

uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

CMemDbsAllocator::~CMemDbsAllocator() {
    if (m_pCachedPage) UnmapPage(m_pCachedPage);
    UnmapVacated();
}

CMemDbsAllocator::CSystemInfo CMemDbsAllocator::GetSystemInfo() {
    CSystemInfo info;
    const long pageSize = sysconf(_SC_PAGESIZE);
    info.m_dwPageSize = pageSize > 0 ? static_cast<uint32_t>(pageSize) : 0;
    // mmap gives page-aligned regions only; TakePage trims a larger mapping
    // to the 64 KB boundary, so the pool's own granularity is 64 KB.
    info.m_dwAllocationGranularity = static_cast<uint32_t>(kPageSpan);
    return info;
}

void CMemDbsAllocator::SetPageLockingAllowed(bool allowed) { g_pageLockingAllowed.store(allowed); }

bool CMemDbsAllocator::IsPageLockingAllowed() { return g_pageLockingAllowed.load(); }

bool CMemDbsAllocator::Init(uint32_t elementSize, bool lockPages, bool alignTo8) {
    return Init(elementSize, lockPages, alignTo8, GetSystemInfo());
}

bool CMemDbsAllocator::Init(uint32_t elementSize, bool lockPages, bool alignTo8, const CSystemInfo& system) {
    static_assert(kPointer == 4 || kPointer == 8);
    if (system.m_dwPageSize != 4096 || system.m_dwAllocationGranularity != kPageSpan) return false;
    if (m_bConfigured) FreeAll();

    uint32_t size = elementSize < kPointer ? kPointer : elementSize;
    if (alignTo8) size = RoundUp(size, 8);
    m_dwElementSize = size;
    m_dwHeaderSize = alignTo8 ? RoundUp(kHeaderBytes, 8) : kHeaderBytes;
    m_bLockPages = lockPages;

    const uint32_t room = static_cast<uint32_t>(kPageSpan) - m_dwHeaderSize;
    const uint32_t perPage = room / size;
    if (perPage >= 2) {
        m_qwBlocksPerPage = perPage;
        m_dwPageBytes = RoundUp(m_dwHeaderSize + perPage * size, 4096);
    } else {
        // One block per page; such a page may be longer than 64 KB, but its
        // block starts within the first 64 KB, so the masking rule holds.
        m_qwBlocksPerPage = 1;
        m_dwPageBytes = RoundUp(m_dwHeaderSize + size, 4096);
    }
    m_dwMappedBytes = RoundUp(m_dwPageBytes, system.m_dwPageSize);
    // Free's boundary check without a division: with the size written as
    // an odd factor times 2^k, a multiple of it times the odd factor's
    // inverse (modulo 2^64), rotated right by k, is at most (2^64 - 1) / size.
    m_dwSizeShift = static_cast<uint32_t>(std::countr_zero(size));
    const uint64_t odd = size >> m_dwSizeShift;
    uint64_t inverse = odd;  // right in its low 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    m_qwOddInverse = inverse;
    m_qwMaxQuotient = UINT64_MAX / size;

    m_pNewestPage = nullptr;
    m_pFreeList = nullptr;
    m_pCarve = nullptr;
    m_qwBlocksToCarve = 0;
    m_pCachedPage = nullptr;
    m_qwBytesHeld = 0;
    m_qwFreeBlocks = 0;
    m_qwBlocksInUse = 0;
    m_bConfigured = true;
    return true;
}

char* CMemDbsAllocator::MapPage(size_t length) {
    const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* page = nullptr;
    // The place of the page unmapped last is mostly free again and on the
    // boundary: asked for first, it takes one call instead of three.
    if (m_pLastReleased != nullptr) {
        void* at = mmap(m_pLastReleased, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pLastReleased = nullptr;
        if (at == MAP_FAILED) Fatal("the system refused a page");
        if ((reinterpret_cast<uintptr_t>(at) & ~kPageMask) == 0)
            page = static_cast<char*>(at);
        else
            munmap(at, length);
    }
    if (page == nullptr) {
        const size_t reserve = length + kPageSpan - pageSize;
        void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) Fatal("the system refused a page");
        char* const base = static_cast<char*>(raw);
        page = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kPageSpan - 1) & kPageMask);
        const size_t head = static_cast<size_t>(page - base);
        const size_t tail = reserve - head - length;
        if (head != 0) munmap(base, head);
        if (tail != 0) munmap(page + length, tail);
    }
    return page;
}

char* CMemDbsAllocator::TakePage() {
    const size_t length = m_dwMappedBytes;
    char* page = nullptr;
    if (!m_vacated.empty()) {
        // A place whose memory went back to the system: its next touch is
        // given fresh zeroed memory, without a new mapping.
        page = m_vacated.back();
        m_vacated.pop_back();
    } else {
        page = MapPage(length);
    }
    // A refused lock leaves the page unlocked.
    const bool locked = m_bLockPages && g_pageLockingAllowed.load() && mlock(page, length) == 0;
    if (locked) m_bMayHoldLocked = true;
    if (!locked && m_pNewestPage != nullptr) {
#ifdef MADV_POPULATE_WRITE
        // A pool that has filled a page fills the next one too: it is
        // faulted in at once rather than a system page at a time.
        madvise(page, length, MADV_POPULATE_WRITE);
#endif
    }
#ifdef TALMO_MEMDBS_LSAN
    // The leak checker scans the heap, not mappings: the records' own heap
    // blocks (their texts) would look lost while the records hold them.
    __lsan_register_root_region(page, length);
#endif
    m_qwBytesHeld += m_dwPageBytes;
    return page;
}

void CMemDbsAllocator::ReleasePage(char* page) {
#ifdef TALMO_MEMDBS_LSAN
    __lsan_unregister_root_region(page, m_dwMappedBytes);
#endif
    // The memory goes back to the system at once (the process's resident
    // size falls by the page); the place stays reserved for the next page
    // the pool takes, which spares the system a new mapping. A place the
    // system will not empty in place is unmapped.
    if (m_bMayHoldLocked) munlock(page, m_dwMappedBytes);
    if (madvise(page, m_dwMappedBytes, MADV_DONTNEED) == 0) {
        m_vacated.push_back(page);
        return;
    }
    munmap(page, m_dwMappedBytes);
    m_pLastReleased = page;
}

void CMemDbsAllocator::UnmapPage(char* page) {
#ifdef TALMO_MEMDBS_LSAN
    __lsan_unregister_root_region(page, m_dwMappedBytes);
#endif
    munmap(page, m_dwMappedBytes);
    m_pLastReleased = page;
}

void CMemDbsAllocator::UnmapVacated() {
    for (char* place : m_vacated) munmap(place, m_dwMappedBytes);
    m_vacated.clear();
}

bool CMemDbsAllocator::IsBlockOffset(uint64_t offset) const {
    return std::rotr(offset * m_qwOddInverse, static_cast<int>(m_dwSizeShift)) <= m_qwMaxQuotient;
}

void* CMemDbsAllocator::Alloc() {
    if (!m_bConfigured) Fatal("Alloc on a pool that was not initialised");
    ++m_qwBlocksInUse;

    if (m_pFreeList) {
        char* const block = m_pFreeList;
        char* const page = PageOf(block);
        SetUseCount(page, static_cast<uint16_t>(UseCount(page) + 1));
        char* const nextRun = NextRunHead(page);
        if (nextRun && PrevRunTail(PageOf(nextRun)) == block) {
            // The block was the last of the first run: the next run is first now.
            SetPrevRunTail(PageOf(nextRun), nullptr);
            SetNextRunHead(page, nullptr);
        }
        m_pFreeList = LoadPtr(block);
        --m_qwFreeBlocks;
        return block;
    }

    if (m_qwBlocksToCarve > 0) {
        char* const page = PageOf(m_pCarve);
        SetUseCount(page, static_cast<uint16_t>(UseCount(page) + 1));
        --m_qwBlocksToCarve;
        // The carve position never leaves its page.
        if (m_qwBlocksToCarve == 0) return m_pCarve;
        char* const block = m_pCarve;
        m_pCarve += m_dwElementSize;
        return block;
    }

    char* page;
    if (m_pCachedPage) {
        page = m_pCachedPage;
        m_pCachedPage = nullptr;
    } else {
        page = TakePage();
    }
    SetPrevRunTail(page, nullptr);
    SetNextRunHead(page, nullptr);
    SetNewerPage(page, nullptr);
    SetOlderPage(page, m_pNewestPage);
    if (m_pNewestPage) SetNewerPage(m_pNewestPage, page);
    SetUseCount(page, 1);
    m_pNewestPage = page;
    char* const first = page + m_dwHeaderSize;
    m_pCarve = first + m_dwElementSize;
    m_qwBlocksToCarve = m_qwBlocksPerPage - 1;
    return first;
}

void CMemDbsAllocator::Free(void* p) {
    char* const block = static_cast<char*>(p);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(block) & (kPageSpan - 1);
    if (block == nullptr || !m_bConfigured || offset < m_dwHeaderSize || !IsBlockOffset(offset - m_dwHeaderSize))
        Fatal("Free of an address that is not a block of this pool");
    char* const page = PageOf(block);

    if (UseCount(page) == 1) {
        // The page is empty now: cut its run out of the free list.
        char* const prevTail = PrevRunTail(page);
        char* const nextHead = NextRunHead(page);
        if (prevTail) {
            StorePtr(prevTail, nextHead);
            SetNextRunHead(PageOf(prevTail), nextHead);
        } else if (m_pFreeList && PageOf(m_pFreeList) == page) {
            m_pFreeList = nextHead;
        }
        if (nextHead) SetPrevRunTail(PageOf(nextHead), prevTail);

        char* const newer = NewerPage(page);
        char* const older = OlderPage(page);
        if (newer)
            SetOlderPage(newer, older);
        else
            m_pNewestPage = older;
        if (older) SetNewerPage(older, newer);

        if (m_pCarve && PageOf(m_pCarve) == page) {
            m_qwFreeBlocks -= m_qwBlocksPerPage - m_qwBlocksToCarve - 1;
            m_qwBlocksToCarve = 0;  // the never-used rest of the page is dropped
            m_pCarve = nullptr;
        } else {
            m_qwFreeBlocks -= m_qwBlocksPerPage - 1;
        }

        if (m_pCachedPage) {
            ReleasePage(m_pCachedPage);
            m_qwBytesHeld -= m_dwPageBytes;
        }
        m_pCachedPage = page;
    } else {
        SetUseCount(page, static_cast<uint16_t>(UseCount(page) - 1));
        ++m_qwFreeBlocks;
        char* const prevTail = PrevRunTail(page);
        if (prevTail) {
            // Put the block at the front of this page's run, after the tail
            // of the run before it.
            StorePtr(block, LoadPtr(prevTail));
            StorePtr(prevTail, block);
            SetNextRunHead(PageOf(prevTail), block);
        } else {
            char* const oldFirst = m_pFreeList;
            StorePtr(block, oldFirst);
            m_pFreeList = block;
            if (!NextRunHead(page) && oldFirst && PageOf(oldFirst) != page) {
                // The page had no run: its new run stands before the old first run.
                SetPrevRunTail(PageOf(oldFirst), block);
                SetNextRunHead(page, oldFirst);
            }
        }
    }
    --m_qwBlocksInUse;
}

void CMemDbsAllocator::FreeAll() {
    char* page = m_pNewestPage;
    while (page) {
        char* const older = OlderPage(page);
        UnmapPage(page);
        page = older;
    }
    if (m_pCachedPage) UnmapPage(m_pCachedPage);
    UnmapVacated();
    m_pNewestPage = nullptr;
    m_pFreeList = nullptr;
    m_pCarve = nullptr;
    m_qwBlocksToCarve = 0;
    m_pCachedPage = nullptr;
    m_qwBytesHeld = 0;
    m_qwFreeBlocks = 0;
    m_qwBlocksInUse = 0;
}

void CMemDbsAllocator::GetStatistics(CStatistics& statistics) const {
    statistics.m_dwBytesHeld = static_cast<uint32_t>(m_qwBytesHeld);
    statistics.m_dwBytesToCarve = static_cast<uint32_t>(m_qwBlocksToCarve * m_dwElementSize);
    statistics.m_dwBytesFree = static_cast<uint32_t>(m_qwFreeBlocks * m_dwElementSize);
    statistics.m_dwBytesInUse = static_cast<uint32_t>(m_qwBlocksInUse * m_dwElementSize);
}
