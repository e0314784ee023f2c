#pragma once
// How often a run of bytes lies in this process's writable private memory:
// the heap and the anonymous mappings (thread stacks among them), not the
// program's own files. Memory that was freed is searched too, so a secret
// that was let go without being overwritten is found. The bytes to look
// for should live in a file's mapping (a literal), or they find themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace testsupport {

namespace detail {

// Plain loads: the search reads freed and poisoned blocks on purpose.
__attribute__((no_sanitize("address"))) inline size_t CountIn(const unsigned char* from, const unsigned char* to,
                                                              const unsigned char* needle, size_t size) {
    size_t found = 0;
    for (const unsigned char* p = from; p + size <= to; ++p) {
        if (*p != needle[0]) continue;
        size_t i = 1;
        while (i < size && p[i] == needle[i]) ++i;
        if (i == size) ++found;
    }
    return found;
}

}  // namespace detail

inline size_t CountInPrivateMemory(const void* bytes, size_t size) {
    if (size == 0) return 0;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return 0;
    size_t found = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, end = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%llx-%llx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3) continue;
        const std::string_view path =
            std::string_view(line + pathAt).substr(0, std::string_view(line + pathAt).find('\n'));
        if (perms[0] != 'r' || perms[1] != 'w' || perms[3] != 'p') continue;
        if (!path.empty() && path != "[heap]" && path != "[stack]") continue;
        // The sanitizers' shadow reservations are terabytes of nothing.
        if (end - start > (1ull << 30)) continue;
        found += detail::CountIn(reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(start)),
                                 reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(end)),
                                 static_cast<const unsigned char*>(bytes), size);
    }
    std::fclose(maps);
    return found;
}

}  // namespace testsupport
