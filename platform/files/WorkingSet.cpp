#include "platform/files/WorkingSet.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::files {

namespace {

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

// The pages are reclaimed as the kernel would under memory pressure, never
// thrown away: another thread may unmap the range after the list was read
// and map something else there (the heap, a thread's stack, a library being
// loaded), and a reclaimed page of that keeps its bytes where dropping it
// would lose them.
size_t Trim(const TMapping& mapping) {
    if (!mapping.file || mapping.writable || mapping.changed || mapping.to <= mapping.from) return 0;
    const size_t length = mapping.to - mapping.from;
    return ::madvise(reinterpret_cast<void*>(mapping.from), length, MADV_PAGEOUT) == 0 ? length : 0;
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
    size_t trimmed = 0;
    for (const TMapping& mapping : mappings) trimmed += Trim(mapping);
    return trimmed;
}

}  // namespace platform::files
