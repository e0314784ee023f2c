#include "platform/files/ProgramPages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::files {

namespace {

// Whether the loader wrote into the program's code (relocations in its
// text): those pages are the process's own, not the file's.
bool HasTextRelocations(const dl_phdr_info& info) {
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
        if (info.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0))
                return true;
    }
    return false;
}

// The program's read-only segments, whole pages only (a page a segment
// shares with a writable one is kept).
int ReleaseReadOnly(dl_phdr_info* info, size_t, void* data) {
    auto* released = static_cast<size_t*>(data);
    if (HasTextRelocations(*info)) return 1;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const uintptr_t from = (info->dlpi_addr + segment.p_vaddr + page - 1) & ~(page - 1);
        const uintptr_t to = (info->dlpi_addr + segment.p_vaddr + segment.p_filesz) & ~(page - 1);
        if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0)
            *released += to - from;
    }
    return 1;  // the program is the first object listed; the libraries are left
}

}  // namespace

size_t ReleaseProgramPages() {
    size_t released = 0;
    ::dl_iterate_phdr(ReleaseReadOnly, &released);
    return released;
}

}  // namespace platform::files
