#include "settings/SystemInfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace settings {

namespace {

// A value of an os-release file, its quotes taken off; empty when missing.
std::string OsReleaseValue(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "=", 0) != 0) continue;
        std::string value = line.substr(name.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string SystemName(const std::string& osRelease) {
    const std::vector<std::string> paths = osRelease.empty()
                                               ? std::vector<std::string>{"/etc/os-release", "/usr/lib/os-release"}
                                               : std::vector<std::string>{osRelease};
    for (const std::string& path : paths) {
        std::string name = OsReleaseValue(path, "PRETTY_NAME");
        if (name.empty()) name = OsReleaseValue(path, "NAME");
        if (!name.empty()) return name;
    }
    return {};
}

// The process's own virtual size in bytes; 0 when unknown.
uint64_t OwnVirtualSize() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0;
    if (!(in >> pages)) return 0;
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The user part of the address space: the limit when one is set, else what
// a 64-bit system gives a process (47 bits) or a 32-bit one (3 GiB).
uint64_t AddressSpace() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<uint64_t>(limit.rlim_cur);
    return sizeof(void*) == 8 ? (uint64_t{1} << 47) : (uint64_t{3} << 30);
}

}  // namespace

std::string CSystemInfo::GetOsVersionName(bool withBuild, const std::string& osRelease) {
    std::string name = SystemName(osRelease);
    if (name.empty()) return {};
    utsname system{};
    if (withBuild && ::uname(&system) == 0) name += std::string(" (Build ") + system.release + ")";
    bool x64 = false;
    if (IsX64System(x64) && x64) name += " (x64)";
    return name;
}

bool CSystemInfo::IsX64System(bool& x64) {
    utsname system{};
    if (::uname(&system) != 0) return false;
    x64 = std::string(system.machine) == "x86_64";
    return true;
}

int32_t CSystemInfo::GetCpuMhz(const std::string& cpuinfo) {
    std::ifstream info(cpuinfo);
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("cpu MHz", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return -1;
        char* end = nullptr;
        const double mhz = std::strtod(line.c_str() + colon + 1, &end);
        if (end == line.c_str() + colon + 1 || mhz < 0 || mhz > 1e6) return -1;
        return static_cast<int32_t>(mhz);
    }
    return -1;
}

double CSystemInfo::GetMemoryStatus(int quantity, int unit) {
    struct sysinfo info {};
    uint64_t figure = 0;
    if (::sysinfo(&info) == 0) {
        const uint64_t u = info.mem_unit;
        switch (quantity) {
            case 0:
                figure = info.totalram * u;
                break;
            case 1:
                figure = (info.freeram + info.bufferram) * u;
                break;
            case 2:
                figure = (info.totalram + info.totalswap) * u;
                break;
            case 3:
                figure = (info.freeram + info.bufferram + info.freeswap) * u;
                break;
            default:
                break;
        }
    }
    if (quantity == 4) figure = AddressSpace();
    if (quantity == 5) {
        const uint64_t total = AddressSpace(), used = OwnVirtualSize();
        figure = total > used ? total - used : 0;
    }
    static constexpr uint64_t kUnits[] = {1, 1024, 1024 * 1024, 1024 * 1024 * 1024};
    return static_cast<double>(figure / kUnits[unit >= 0 && unit <= 3 ? unit : 0]);
}

}  // namespace settings
