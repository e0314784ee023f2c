#include "platform/files/WorkingSet.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::files {

namespace {

// The objects the dynamic loader loaded before the program's own code ran:
// the program and the libraries it links, which no one unloads (a library
// opened later may be closed and something else mapped where it was). Their
// load addresses, noted before main.
struct TStartObjects {
    std::array<uintptr_t, 512> bases{};
    size_t count = 0;

    bool Has(uintptr_t base) const {
        for (size_t i = 0; i < count; ++i)
            if (bases[i] == base) return true;
        return false;
    }
};
TStartObjects g_startObjects;

int NoteStartObject(dl_phdr_info* info, size_t, void*) {
    if (g_startObjects.count < g_startObjects.bases.size())
        g_startObjects.bases[g_startObjects.count++] = info->dlpi_addr;
    return 0;
}

[[gnu::constructor]] void NoteStartObjects() { ::dl_iterate_phdr(NoteStartObject, nullptr); }

// The pages of the start objects' code and constants (their segments the
// process cannot write).
struct TRange {
    uintptr_t from = 0;
    uintptr_t to = 0;
};

int NoteReadOnlySegments(dl_phdr_info* info, size_t, void* out) {
    if (!g_startObjects.Has(info->dlpi_addr)) return 0;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
        static_cast<std::vector<TRange>*>(out)->push_back(
            TRange{from & ~(page - 1), (from + segment.p_memsz + page - 1) & ~(page - 1)});
    }
    return 0;
}

std::vector<TRange> StartObjectsReadOnlyPages() {
    std::vector<TRange> ranges;
    ::dl_iterate_phdr(NoteReadOnlySegments, &ranges);
    return ranges;
}

// One mapping of /proc/self/smaps: a file's, never written (by the process
// or, for a private one, by the loader: an "Anonymous" page is a copy).
struct TMapping {
    uintptr_t from = 0;
    uintptr_t to = 0;
    bool file = false;
    bool writable = false;
    bool changed = false;
};

// A mapping's first line: its addresses, access, offset, device, inode
// and path. A device's mapping is not a file's pages.
bool ParseHeader(const char* line, TMapping& mapping) {
    unsigned long from = 0, to = 0, inode = 0;
    char perms[5] = {};
    int end = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu %n", &from, &to, perms, &inode, &end) != 4) return false;
    const bool device = std::strncmp(line + end, "/dev/", 5) == 0;
    mapping = TMapping{from, to, inode != 0 && !device, perms[1] == 'w', false};
    return true;
}

bool Within(const TMapping& mapping, const std::vector<TRange>& ranges) {
    for (const TRange& range : ranges)
        if (mapping.from >= range.from && mapping.to <= range.to) return true;
    return false;
}

// The pages are reclaimed as the kernel would under memory pressure, never
// thrown away: another thread may unmap the range after the list was read
// and map something else there (the heap, a thread's stack, a library being
// loaded), and a reclaimed page of that keeps its bytes where dropping it
// would lose them. From then on a page comes back alone: read-ahead around
// a fault (as much as the device reads ahead, megabytes on some) would bring
// back whole stretches of what only the start ran. Reclaiming leaves a page
// that other processes map too (a library's); the start objects' code and
// constants are never unmapped, so the process lets go of those pages
// as well (they stay in memory for the others, and come back from there).
size_t Trim(const TMapping& mapping, const std::vector<TRange>& kept) {
    if (!mapping.file || mapping.writable || mapping.changed || mapping.to <= mapping.from) return 0;
    void* const from = reinterpret_cast<void*>(mapping.from);
    const size_t length = mapping.to - mapping.from;
    ::madvise(from, length, MADV_RANDOM);
    if (::madvise(from, length, MADV_PAGEOUT) != 0) return 0;
    if (Within(mapping, kept)) ::madvise(from, length, MADV_DONTNEED);
    return length;
}

}  // namespace

size_t TrimFilePages() {
    // The list is read whole before any mapping is trimmed: reading it
    // after a trim would map the pages again that it reads.
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (smaps == nullptr) return 0;
    std::vector<TMapping> mappings;
    mappings.reserve(1024);
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, smaps) > 0) {
        TMapping mapping;
        if (ParseHeader(line, mapping))
            mappings.push_back(mapping);
        else if (!mappings.empty() && std::strncmp(line, "Anonymous:", 10) == 0)
            mappings.back().changed = std::strtoul(line + 10, nullptr, 10) != 0;
    }
    std::free(line);
    std::fclose(smaps);
    const std::vector<TRange> kept = StartObjectsReadOnlyPages();
    size_t trimmed = 0;
    for (const TMapping& mapping : mappings) trimmed += Trim(mapping, kept);
    return trimmed;
}

}  // namespace platform::files
