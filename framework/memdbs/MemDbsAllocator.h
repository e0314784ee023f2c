#pragma once
// A pool of fixed-size blocks carved from 64 KB-aligned pages.
//
// The page that holds a block is found by clearing the low 16 bits of the
// block's address. Free blocks are kept on one free list in which the free
// blocks of each page stand together as one run, so that a page whose blocks
// are all free again leaves the list in one step; one such empty page is kept
// for reuse and the previous one is returned to the system.
//
// The pool has no lock: its owner serialises every call.
#include <cstddef>
#include <cstdint>
#include <vector>

class CMemDbsAllocator {
public:
    // The pool's usage in bytes (each count truncated to 32 bits).
    struct CStatistics {
        uint32_t m_dwBytesHeld = 0;     // pages taken from the system, the cached empty page included
        uint32_t m_dwBytesToCarve = 0;  // never-used blocks of the current page
        uint32_t m_dwBytesFree = 0;     // blocks on the free list
        uint32_t m_dwBytesInUse = 0;    // blocks handed out and not yet freed
    };

    // What the pool needs to know of the system it runs on.
    struct CSystemInfo {
        uint32_t m_dwPageSize = 0;
        uint32_t m_dwAllocationGranularity = 0;
    };

    CMemDbsAllocator() = default;
    // Returns the cached empty page; pages still in use belong to the owner,
    // which calls FreeAll first.
    ~CMemDbsAllocator();
    CMemDbsAllocator(const CMemDbsAllocator&) = delete;
    CMemDbsAllocator& operator=(const CMemDbsAllocator&) = delete;

    // Configures the pool for blocks of `elementSize` bytes (raised to the size
    // of a pointer, and to a multiple of 8 when `alignTo8`). Pages of a pool
    // with `lockPages` are locked in memory when page locking is allowed for
    // the process. False on a system whose page size is not 4096 bytes.
    bool Init(uint32_t elementSize, bool lockPages, bool alignTo8);
    bool Init(uint32_t elementSize, bool lockPages, bool alignTo8, const CSystemInfo& system);

    // A block of element size bytes; never null (a refused page ends the
    // process with a message).
    void* Alloc();
    // Gives back a block that Alloc of this pool returned.
    void Free(void* block);
    // Returns every page to the system; the pool stays configured.
    void FreeAll();
    void GetStatistics(CStatistics& statistics) const;

    uint32_t GetElementSize() const { return m_dwElementSize; }
    uint32_t GetHeaderSize() const { return m_dwHeaderSize; }
    uint32_t GetPageBytes() const { return m_dwPageBytes; }
    uint64_t GetBlocksPerPage() const { return m_qwBlocksPerPage; }

    // The system this process runs on: its page size, and the 64 KB
    // granularity that the pool's own page mapping gives.
    static CSystemInfo GetSystemInfo();
    // Locking pages in memory needs RLIMIT_MEMLOCK room, so it is off unless
    // the process allows it; a refused lock leaves the page unlocked.
    static void SetPageLockingAllowed(bool allowed);
    static bool IsPageLockingAllowed();

private:
    char* TakePage();
    // A new 64 KB-aligned mapping of `length` bytes.
    char* MapPage(size_t length);
    // Gives an emptied page's memory back to the system.
    void ReleasePage(char* page);
    // Whether a block's distance from the first block of its page is a
    // multiple of the element size.
    bool IsBlockOffset(uint64_t offset) const;
    // Gives a page back to the system with its place (FreeAll, the end).
    void UnmapPage(char* page);
    // Unmaps the places of released pages.
    void UnmapVacated();

    uint32_t m_dwElementSize = 0;
    uint32_t m_dwHeaderSize = 0;
    uint32_t m_dwPageBytes = 0;
    bool m_bLockPages = false;
    bool m_bConfigured = false;
    char* m_pNewestPage = nullptr;
    char* m_pFreeList = nullptr;
    char* m_pCarve = nullptr;
    uint64_t m_qwBlocksToCarve = 0;
    uint64_t m_qwBlocksPerPage = 0;
    char* m_pCachedPage = nullptr;
    uint64_t m_qwBytesHeld = 0;
    uint64_t m_qwFreeBlocks = 0;
    uint64_t m_qwBlocksInUse = 0;
    uint64_t m_qwOddInverse = 1;  // of the element size's odd factor, modulo 2^64
    uint64_t m_qwMaxQuotient = 0;
    uint32_t m_dwSizeShift = 0;       // the element size's factor 2^k
    uint32_t m_dwMappedBytes = 0;     // page bytes rounded up to the system page size
    char* m_pLastReleased = nullptr;  // where the page unmapped last was, a place to ask for
    // Places of pages whose memory went back to the system, still mapped
    // and reserved for the pool's next pages; unmapped by FreeAll.
    std::vector<char*> m_vacated;
    bool m_bMayHoldLocked = false;  // a page of this pool was locked
};
